// The dispatcher routines. Host code enters compiled VU code only through
// the entry routine, an ordinary Windows x64 function; compiled code leaves
// only by jumping to the exit routine, which returns through the entry
// routine's own frame. Register conventions set up by the entry routine and
// kept by all generated code:
//   rbx        the emitter's base address (loaded by the frame prologue)
//   r12d-r15d  status flag instances 0-3
//   xmm15      Q, pending Q, P, pending P (VU1) or P again (VU0)
//   rax        at the jump into compiled code: the block's address
// The MAC and clip instances live in the unit's record while a program runs.
#include "vu/microvu/mvu_dispatcher.h"

#include "common/emitter/x86_emitter.h"
#include "common/empty_hook.h"
#include "vu/cpu_probe.h"
#include "vu/microvu/mvu_emit_operands.h"
#include "vu/microvu/mvu_run_state.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/vu_context.h"

namespace {

using namespace x86Emitter;

// The wait routine's callee: the shared empty hook in the convention of
// generated code.
ZORVU_HOSTCALL void waitHook() noexcept { emptyHook(); }

// Entry: find the block, load the run state, jump into it. Exit: the exit
// bookkeeping, then the entry's epilogue returns to Execute.
void emitEntryAndExit(microVU& unit) {
  unit.startFunc = reinterpret_cast<mVUstartRoutine>(GetEmitPtr());
  {
    ScopedStackFrame frame(false, true, 0);
    // The start address and budget are already in the argument registers.
    if (unit.index == 0) {
      EmitCallWithRegArgs64(mVUenterProgramVU0, rcx, rdx);
    } else {
      EmitCallWithRegArgs64(mVUenterProgramVU1, rcx, rdx);
    }
    mVUemitLoadRunState(unit);
    EmitJumpOrCallReg(kJump, rax);

    unit.exitFunc = GetEmitPtr();
    if (unit.index == 0) {
      EmitCallWithRegArgs64(mVUleaveProgramVU0, NoRegister, NoRegister);
    } else {
      EmitCallWithRegArgs64(mVUleaveProgramVU1, NoRegister, NoRegister);
    }
  }
  EmitRet();
}

// Nothing sets resumeXG and nothing enters this pair (the provider slot
// refuses to while resumeXG is null); it is emitted for the routine layout.
void emitXgkickResume(microVU& unit) {
  VUContext& vu = mVUcontext(unit);
  unit.startFuncXG = GetEmitPtr();
  {
    ScopedStackFrame frame(false, true, 0);
    EmitLoadXmm(kMovapsSet, xmm15, absolute(unit.xmmSaveSlots[15], 16));
    for (int i = 0; i < 4; ++i) {
      EmitMovRegMem(statusRegister(i), absolute(&vu.microStatusFlags[i], 4));
    }
    EmitJumpOrCallMem(kJump, absolute(&unit.resumeXG, 8));
    unit.exitFuncXG = GetEmitPtr();
    for (int i = 0; i < 4; ++i) {
      EmitMovMemReg(absolute(&vu.microStatusFlags[i], 4), statusRegister(i));
    }
  }
  EmitRet();
}

// Keeps the registers the host convention lets a callee change around a
// call of the empty hook. Nothing calls it.
void emitWaitRoutine() {
  const Register saved[] = {rax, rcx, rdx, r8, r9, r10, r11};
  for (const Register& r : saved) EmitPush(r);  // rsp is now 16-byte aligned
  constexpr s32 kXmmBytes = 6 * 16;
  constexpr s32 kShadow = 32;
  EmitAluRegImm(SUB, rsp, kXmmBytes + kShadow);
  for (int n = 0; n < 6; ++n) {
    EmitStoreXmm(kMovapsSet, Mem(16, rsp, kShadow + 16 * n), XmmRegisterList[n]);
  }
  EmitCallWithRegArgs64(waitHook, NoRegister, NoRegister);
  for (int n = 0; n < 6; ++n) {
    EmitLoadXmm(kMovapsSet, XmmRegisterList[n], Mem(16, rsp, kShadow + 16 * n));
  }
  EmitAluRegImm(ADD, rsp, kXmmBytes + kShadow);
  for (int i = 6; i >= 0; --i) EmitPop(saved[i]);
  EmitRet();
}

}  // namespace

u8* mVUemitCopyStateRoutine(mVUpipeState* destination, int avxLevel) {
  u8* const start = GetEmitPtr();
  EmitLoadPointer(rdx, destination);
  if (avxLevel >= 1) {
    for (int k = 0; k < 3; ++k) EmitLoadXmm(kMovupsSet, Register{32, k}, Mem(32, rax, 32 * k));
    for (int k = 0; k < 3; ++k) EmitStoreXmm(kMovupsSet, Mem(32, rdx, 32 * k), Register{32, k});
    EmitVzeroupper();
  } else {
    for (int k = 0; k < 6; ++k) EmitLoadXmm(kMovupsSet, XmmRegisterList[k], Mem(16, rax, 16 * k));
    for (int k = 0; k < 6; ++k) EmitStoreXmm(kMovupsSet, Mem(16, rdx, 16 * k), XmmRegisterList[k]);
  }
  EmitRet();
  return start;
}

// 0 in eax exactly when the 96 bytes at rcx and rdx are equal; the first 32
// bytes decide alone when they differ.
u8* mVUemitCompareStateRoutine(int avxLevel) {
  u8* const start = GetEmitPtr();
  if (avxLevel >= 2) {
    EmitLoadXmm(kMovupsSet, ymm0, Mem(32, rcx));
    EmitSIMD3Mem(PCMPEQD, ymm0, ymm0, Mem(32, rdx));
    EmitPmovmskb(eax, ymm0);
    EmitAluRegImm(XOR, eax, -1);
    const ForwardJump differs(1, kCondNE);
    EmitLoadXmm(kMovupsSet, ymm0, Mem(32, rcx, 32));
    EmitSIMD3Mem(PCMPEQD, ymm0, ymm0, Mem(32, rdx, 32));
    EmitLoadXmm(kMovupsSet, ymm1, Mem(32, rcx, 64));
    EmitSIMD3Mem(PCMPEQD, ymm1, ymm1, Mem(32, rdx, 64));
    EmitSIMD3(PAND, ymm0, ymm0, ymm1);
    EmitPmovmskb(eax, ymm0);
    EmitUnaryReg(NOT, eax);
    differs.SetTarget(1);
    EmitVzeroupper();
  } else {
    // Legacy memory operands need 16-byte alignment: the block is 32-byte
    // aligned, and the state is loaded with unaligned moves.
    EmitLoadXmm(kMovupsSet, xmm0, Mem(16, rcx));
    EmitSIMD3Mem(PCMPEQD, xmm0, xmm0, Mem(16, rdx));
    EmitLoadXmm(kMovupsSet, xmm1, Mem(16, rcx, 16));
    EmitSIMD3Mem(PCMPEQD, xmm1, xmm1, Mem(16, rdx, 16));
    EmitSIMD3(PAND, xmm0, xmm0, xmm1);
    EmitMovmskps(eax, xmm0);
    EmitAluRegImm(XOR, eax, 0xF);
    const ForwardJump differs(1, kCondNE);
    for (int k = 0; k < 4; ++k) {
      EmitLoadXmm(kMovupsSet, XmmRegisterList[k], Mem(16, rcx, 32 + 16 * k));
      EmitSIMD3Mem(PCMPEQD, XmmRegisterList[k], XmmRegisterList[k], Mem(16, rdx, 32 + 16 * k));
    }
    EmitSIMD3(PAND, xmm0, xmm0, xmm1);
    EmitSIMD3(PAND, xmm2, xmm2, xmm3);
    EmitSIMD3(PAND, xmm0, xmm0, xmm2);
    EmitMovmskps(eax, xmm0);
    EmitAluRegImm(XOR, eax, 0xF);
    differs.SetTarget(1);
  }
  EmitRet();
  return start;
}

void mVUgenerateRoutines(microVU& unit) {
  // 256-bit forms exist only as VEX encodings.
  const int avxLevel = UseAvx ? hostCpuInfo.avxLevel : 0;
  emitEntryAndExit(unit);
  emitXgkickResume(unit);
  emitWaitRoutine();
  unit.copyPLState = mVUemitCopyStateRoutine(&unit.lastState, avxLevel);
  unit.compareState = reinterpret_cast<mVUcompareRoutine>(mVUemitCompareStateRoutine(avxLevel));
  unit.leaveForRoom = GetEmitPtr();
  mVUemitStoreRunState(unit);
  EmitJccKnownTarget(kAlways, unit.exitFunc);
}
