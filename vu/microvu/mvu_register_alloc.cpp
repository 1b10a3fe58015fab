#include "vu/microvu/mvu_register_alloc.h"

#include "common/assertion.h"
#include "common/assertion_platform.h"
#include "common/emitter/emit_buffer.h"
#include "common/emitter/simd_forms.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_ee_recompiler.h"
#include "vu/microvu/mvu_lane_moves.h"
#include "vu/vu_context.h"
#include "vu/vu_thread_state.h"

using namespace x86Emitter;

namespace {

Register XmmAt(s32 index) { return XmmRegisterList[index]; }
Register Gpr32(s32 index) { return {4, index}; }

bool IsAllocatableXmm(const Register& reg) { return reg.number >= 0 && reg.number < kAllocXmmCount; }

void EmptyXmm(mVUxmmEntry& e) { e = {-1, 0, 0, 0, 0}; }
void EmptyGpr(mVUgprEntry& e) {
  e.heldVI = -1;
  e.lastUse = 0;
  e.needed = 0;
  e.unsaved = 0;
  e.upperZero = 0;
}

IndirectOperand At(const void* p) { return IndirectOperand::Absolute(p); }

// A victim of -1 would index past the tables and emit with register -1.
// Continuing after the report would do exactly that, so the process ends.
[[noreturn]] void NoVictim(const char* function, const char* message) {
  reportAssertionFailure(__FILE__, __LINE__, function, message);
  terminateProcessNow(kAssertionAbortExitCode);
}

// A register bound for a write of no lanes (an instruction whose mask is
// empty) holds nothing of writeVF: as a clean entry of writeVF it would pass
// for a cached copy of it, and later reads of writeVF (or of VF0) would get
// the source's value. It is a temporary instead.
s32 WrittenAs(s32 writeVF, s32 lanes) { return lanes == 0 ? kVfTemporary : writeVF; }

// The general registers a Windows x64 call may change.
constexpr s32 kCallerSavedGprs[] = {0, 1, 2, 8, 9, 10, 11};
constexpr s32 kCallerSavedXmms = 6;  // xmm0-xmm5

}  // namespace

mVUregAlloc::mVUregAlloc(microVU& owner) : unit(static_cast<s32>(owner.index)), owner_(&owner) {
  for (s32 i = 0; i < kGprCount; ++i) {
    gpr[i].allocatable = !(i == 0 || i == 1 || i == 4 || i >= 12);
  }
  resetRegs(false);
}

VUContext& mVUregAlloc::context() const { return unit == 0 ? vu0Context() : vu1Regs; }

void mVUregAlloc::resetRegs(bool macro) {
  for (mVUxmmEntry& e : xmm) EmptyXmm(e);
  for (mVUgprEntry& e : gpr) EmptyGpr(e);
  useCounter = 0;
  macroMode = macro;
  hostXmmTable = nullptr;  // only the COP2 recompiler would share its table
  gpr[3].allocatable = GetBaseAddress() == nullptr;
  // COP2 mode could take rbp away; nothing in this system enters it.
  gpr[5].allocatable = 1;
}

// --- Victims ----------------------------------------------------------------

s32 mVUregAlloc::pickXmm(s32 vf) const {
  // In COP2 mode the XMM registers would be shared with the main
  // processor's recompiler, which this library does not have.
  if (macroMode) mVUeeRecompilerCalls().allocVFtoXMMreg(vf);
  for (s32 i = 0; i < kAllocXmmCount; ++i) {
    if (!xmm[i].needed && xmm[i].heldVF < 0) return i;
  }
  s32 best = -1;
  for (s32 i = kAllocXmmCount - 1; i >= 0; --i) {
    if (xmm[i].needed) continue;
    if (best < 0 || xmm[i].lastUse < xmm[best].lastUse) best = i;
  }
  return best;
}

s32 mVUregAlloc::pickGpr(s32 vi) const {
  if (macroMode) mVUeeRecompilerCalls().allocX86reg(vi);  // shared as above
  for (s32 i = 0; i < kGprCount; ++i) {
    if (gpr[i].allocatable && !gpr[i].needed && gpr[i].heldVI < 0) return i;
  }
  s32 best = -1;
  for (s32 i = kGprCount - 1; i >= 0; --i) {
    if (!gpr[i].allocatable || gpr[i].needed) continue;
    if (best < 0 || gpr[i].lastUse < gpr[best].lastUse) best = i;
  }
  return best;
}

s32 mVUregAlloc::victimXmm() const {
  const s32 i = pickXmm(-1);
  if (i < 0) NoVictim("mVUregAlloc::bindVF", "every XMM register is in use by one instruction");
  return i;
}

s32 mVUregAlloc::victimGpr() const {
  const s32 i = pickGpr(-1);
  if (i < 0) NoVictim("mVUregAlloc::bindVI", "every general register is in use by one instruction");
  return i;
}

s32 mVUregAlloc::countFreeXmms() const {
  s32 n = 0;
  for (const mVUxmmEntry& e : xmm) n += !e.needed && e.heldVF < 0;
  return n;
}

// Counts the entries that are NOT allocatable and hold nothing: the
// reserved registers (7, or 8 with a base address), not the free ones. The
// block compiler's register preloading takes this as its budget, and the
// code it emits depends on that number, so it stays as it is.
s32 mVUregAlloc::countFreeGprs() const {
  s32 n = 0;
  for (const mVUgprEntry& e : gpr) n += !e.allocatable && e.heldVI < 0;
  return n;
}

// --- Binding ----------------------------------------------------------------

void mVUregAlloc::loadI(const Register& reg, s32 lanes) {
  s32 held = -1;
  for (s32 i = 0; i < kGprCount && held < 0; ++i) {
    if (gpr[i].heldVI == REG_I) held = i;
  }
  if (held >= 0) {
    EmitMovdFromGpr(reg, Gpr32(held));
  } else {
    EmitMovssLoad(reg, At(&context().VI[REG_I]).WithSize(4));
  }
  if (!mVUisSingleLane(lanes)) EmitShufps(reg, reg, reg, 0);
}

Register mVUregAlloc::bindVF(s32 readVF, s32 writeVF, s32 lanes, bool copyCached) {
  ++useCounter;
  if (readVF >= 0) {
    for (s32 i = 0; i < kAllocXmmCount; ++i) {
      const mVUxmmEntry& hit = xmm[i];
      if (hit.heldVF != readVF) continue;
      if (hit.dirtyLanes != 0 && !(hit.dirtyLanes == 15 && hit.heldVF != 0)) continue;
      if (writeVF < 0) {
        stampXmm(i);
        xmm[i].needed = 1;
        return XmmAt(i);
      }
      // A single written lane moves into lane 0 (y 1, z 2, w 3).
      const u8 toLane0 = lanes == 4 ? 1 : lanes == 2 ? 2 : lanes == 1 ? 3 : 0;
      s32 r = i;
      if (copyCached) {
        r = victimXmm();
        writeBackReg(XmmAt(r), true);
        if (toLane0 != 0) {
          EmitSIMD2Imm(PSHUFD, XmmAt(r), XmmAt(i), toLane0);
        } else if (r != i) {
          EmitMoveXmm(kMovapsSet, XmmAt(r), XmmAt(i));
        }
        stampXmm(i);
      } else {
        if (!(readVF == writeVF && lanes == 15)) writeBackReg(XmmAt(i), true);
        if (toLane0 != 0) EmitSIMD2Imm(PSHUFD, XmmAt(i), XmmAt(i), toLane0);
      }
      mVUxmmEntry& e = xmm[r];
      e.heldVF = WrittenAs(writeVF, lanes);
      e.dirtyLanes = lanes;
      e.fromVF0 = readVF == 0;
      e.needed = 1;
      stampXmm(r);
      return XmmAt(r);
    }
  }

  const s32 x = victimXmm();
  const Register reg = XmmAt(x);
  writeBackReg(reg, true);
  VUContext& vu = context();
  mVUxmmEntry& e = xmm[x];
  if (writeVF >= 0) {
    // Only the lanes that will be written are fetched.
    if (readVF == 0 && !(lanes & 1)) {
      EmitSIMD3(PXOR, reg, reg, reg);  // VF0's x, y and z are zero
    } else if (readVF == kVfI) {
      loadI(reg, lanes);
    } else if (readVF == kVfAcc) {
      mVUloadLanes(reg, At(&vu.ACC), lanes);
    } else if (readVF >= 0) {
      mVUloadLanes(reg, At(&vu.VF[readVF]), lanes);
    }
    e.heldVF = WrittenAs(writeVF, lanes);
    e.dirtyLanes = lanes;
  } else {
    // Read only: always the whole register, so that it can stay cached.
    if (readVF == kVfI) {
      loadI(reg, 15);
    } else if (readVF == kVfAcc) {
      EmitLoadXmm(kMovapsSet, reg, At(&vu.ACC).WithSize(16));
    } else if (readVF >= 0) {
      EmitLoadXmm(kMovapsSet, reg, At(&vu.VF[readVF]).WithSize(16));
    }
    e.heldVF = readVF;
    e.dirtyLanes = 0;
  }
  e.fromVF0 = readVF == 0;
  e.needed = 1;
  stampXmm(x);
  return reg;
}

void mVUregAlloc::clearNeeded(const Register& reg) {
  if (!IsAllocatableXmm(reg)) return;  // xmm15, or no register
  const s32 r = reg.number;
  mVUxmmEntry& e = xmm[r];
  e.needed = 0;
  if (e.dirtyLanes == 0) return;
  if (e.heldVF <= 0) {  // a temporary, or bound to VF0: never stored
    EmptyXmm(e);
    return;
  }
  int merge = e.dirtyLanes < 15 ? 1 : 0;
  for (s32 j = 0; j < kAllocXmmCount; ++j) {
    if (j == r || xmm[j].heldVF != e.heldVF) continue;
    if (xmm[j].dirtyLanes > 0 && xmm[j].dirtyLanes < 15) {
      logDevError("microVU Error: clearNeeded() [%d]", e.heldVF);
    }
    if (merge == 1) {
      mVUmergeLanes(XmmAt(j), reg, e.dirtyLanes, true);
      xmm[j].dirtyLanes = 15;
      stampXmm(j);
      merge = 2;
    } else {
      EmptyXmm(xmm[j]);
    }
  }
  if (merge == 2) {
    EmptyXmm(e);  // its lanes live in the full copy now
  } else if (merge == 1) {
    writeBackReg(reg, true);
  }
}

void mVUregAlloc::writeBackReg(const Register& reg, bool dropOthers) {
  if (!IsAllocatableXmm(reg)) return;
  const s32 r = reg.number;
  mVUxmmEntry& e = xmm[r];
  if (e.dirtyLanes == 0) return;
  if (e.heldVF <= 0) {  // a dirty temporary, or VF0
    EmptyXmm(e);
    return;
  }
  VUContext& vu = context();
  if (e.heldVF == kVfI) {
    EmitMovssStore(At(&vu.VI[REG_I]).WithSize(4), reg);
  } else if (e.heldVF == kVfAcc) {
    mVUstoreLanes(reg, At(&vu.ACC), e.dirtyLanes, true);
  } else {
    mVUstoreLanes(reg, At(&vu.VF[e.heldVF]), e.dirtyLanes, true);
  }
  if (dropOthers) {
    for (s32 j = 0; j < kAllocXmmCount; ++j) {
      if (j == r || xmm[j].heldVF != e.heldVF || xmm[j].needed) continue;
      if (xmm[j].dirtyLanes > 0 && xmm[j].dirtyLanes < 15) {
        logDevError("microVU Error: writeBackReg() [%d]", e.heldVF);
      }
      EmptyXmm(xmm[j]);
    }
  }
  if (e.dirtyLanes == 15) {
    e.dirtyLanes = 0;
    e.needed = 0;
    stampXmm(r);
  } else {
    // A partial store leaves the register without the whole value (and a
    // single-lane store may have moved its lanes).
    EmptyXmm(e);
  }
}

void mVUregAlloc::releaseXmm(s32 index) { EmptyXmm(xmm[index]); }

void mVUregAlloc::forgetVF(s32 vf) {
  for (mVUxmmEntry& e : xmm) {
    if (e.heldVF == vf) EmptyXmm(e);
  }
}

// --- Flushes ------------------------------------------------------------------

void mVUregAlloc::flushAllRegs(bool release) {
  for (s32 i = 0; i < kAllocXmmCount; ++i) writeBackReg(XmmAt(i), true);
  for (s32 i = 0; i < kGprCount; ++i) {
    if (gpr[i].unsaved) writeBackGpr(Gpr32(i), true);
  }
  if (!release) return;
  for (mVUxmmEntry& e : xmm) EmptyXmm(e);
  for (mVUgprEntry& e : gpr) EmptyGpr(e);
}

void mVUregAlloc::flushCallerSavedRegs(bool releaseNeeded) {
  for (s32 i = 0; i < kCallerSavedXmms; ++i) {
    writeBackReg(XmmAt(i), true);
    // Read after the store, which clears `needed` of a full write.
    if (releaseNeeded || !xmm[i].needed) EmptyXmm(xmm[i]);
  }
  for (s32 i : kCallerSavedGprs) {
    writeBackGpr(Gpr32(i), true);
    if (releaseNeeded || !gpr[i].needed) releaseGpr(i);
  }
}

void mVUregAlloc::writeBackAllVF() {
  VUContext& vu = context();
  for (s32 i = 0; i < kAllocXmmCount; ++i) {
    const mVUxmmEntry& e = xmm[i];
    if (e.heldVF <= 0 || e.dirtyLanes == 0) continue;
    if (e.heldVF == kVfI) {
      EmitMovssStore(At(&vu.VI[REG_I]).WithSize(4), XmmAt(i));
    } else if (e.heldVF == kVfAcc) {
      mVUstoreLanes(XmmAt(i), At(&vu.ACC), e.dirtyLanes, true);
    } else {
      mVUstoreLanes(XmmAt(i), At(&vu.VF[e.heldVF]), e.dirtyLanes, true);
    }
  }
  for (s32 i = 0; i < kGprCount; ++i) {
    const mVUgprEntry& e = gpr[i];
    if (!e.unsaved || e.heldVI < 0 || e.heldVI >= 16) continue;
    EmitMovMemReg(At(&vu.VI[e.heldVI]).WithSize(2), Register{2, i});
  }
}
