/*
 * Writes jumps, calls and argument moves at the thread's EmitPtr. Relative displacements count
 * from the end of the instruction, so known targets are measured from EmitPtr plus the
 * instruction's length before its first byte is written, while a ForwardJump remembers its end and
 * is filled in later. The helpers with arguments set up rcx and rdx first and then use
 * EmitHostCall, which picks a direct call or one through rax. A relative target out of reach ends
 * in EmitterInvariantFailed.
 */
#include "common/emitter/jumps_calls.h"

#include <cstring>

#include "common/emitter/core_forms.h"
#include "common/emitter/emit_buffer.h"
#include "common/emitter/emitter_failure.h"
#include "common/emitter/encoding.h"
#include "common/emitter/general_forms.h"

namespace x86Emitter {

namespace {

constexpr s32 kRcx = 1;
constexpr s32 kRdx = 2;

[[noreturn]] void OutOfReach(const char* function, const char* message) {
  EmitterInvariantFailed("common/emitter/jumps_calls.cpp", __LINE__, function, message);
}

s32 Rel32(const void* target, const u8* end, const char* function) {
  const s64 d = Distance(end, target);
  if (!FitsS32(d)) OutOfReach(function, "jump or call target beyond 32-bit reach");
  return static_cast<s32>(d);
}

// Algorithm shared by the 64- and 32-bit argument set-up.
void SetCallArgs(const Register& a, const Register& b, s32 size) {
  if (a.IsNone()) return;
  const Register first = rcx.Resized(size);
  const Register second = rdx.Resized(size);
  // Loading rcx first is harmless unless b lives there; then it would be overwritten before it was
  // read.
  if (b.IsNone() || b.number != kRcx) {
    EmitMovRegReg(first, a.Resized(size));
    if (!b.IsNone()) EmitMovRegReg(second, b.Resized(size));
    return;
  }
  // With rcx = 1 and rdx = 2, the push saves 2, rdx becomes 1 and the pop puts 2 into rcx. The
  // stack pointer ends where it began.
  if (a.number == kRdx) {  // crossed: rdx -> rcx and rcx -> rdx
    EmitPush(rdx);
    EmitMovRegReg(second, first);
    EmitPop(rcx);
    return;
  }
  // b leaves rcx before a enters it. rdx is free to overwrite because a is not there.
  EmitMovRegReg(second, b.Resized(size));
  EmitMovRegReg(first, a.Resized(size));
}

}  // namespace

// The displacement field is skipped, not filled, so the jump must not run before SetTarget has
// patched it.
ForwardJump::ForwardJump(s32 size, int cc) {
  if (size == 1) {
    Write8(cc < 0 ? 0xEB : static_cast<u8>(0x70 + cc));
    AdvanceEmitPtr(1);
  } else {
    if (cc < 0) {
      Write8(0xE9);
    } else {
      Write8(0x0F);
      Write8(static_cast<u8>(0x80 + cc));
    }
    AdvanceEmitPtr(4);
  }
  end_ = EmitPtr;
}

void ForwardJump::SetTarget(s32 size) const {
  // end_ is both the origin of the distance and the way to find the field just before it. A target
  // right behind the jump gives 0.
  const s64 d = EmitPtr - end_;
  if (size == 1) {
    if (!FitsS8(d)) OutOfReach("x86Emitter::ForwardJump::SetTarget", "short jump does not reach");
    end_[-1] = static_cast<u8>(d);
    return;
  }
  if (!FitsS32(d)) OutOfReach("x86Emitter::ForwardJump::SetTarget", "near jump does not reach");
  const s32 d32 = static_cast<s32>(d);
  std::memcpy(end_ - 4, &d32, 4);
}

void EmitJccKnownTarget(int cc, const void* target) {
  // Both short forms are 2 bytes long. A target 126 bytes before EmitPtr gives -128, the farthest
  // backward reach.
  const s64 shortDistance = Distance(EmitPtr + 2, target);
  if (FitsS8(shortDistance)) {
    Write8(cc < 0 ? 0xEB : static_cast<u8>(0x70 + cc));
    Write8(static_cast<u8>(shortDistance));
    return;
  }
  // The near forms are 5 bytes (E9) or 6 (0F 80+cc), each ending in the displacement.
  const u8* end = EmitPtr + (cc < 0 ? 5 : 6);
  EmitJccRel32(cc, Rel32(target, end, "x86Emitter::EmitJccKnownTarget"));
}

u8* EmitJccRel32(int cc, s32 displacement) {
  if (cc < 0) {
    Write8(0xE9);
  } else {
    Write8(0x0F);
    Write8(static_cast<u8>(0x80 + cc));
  }
  return Write32(static_cast<u32>(displacement));
}

u8* EmitJneRel32(s32 displacement) { return EmitJccRel32(kCondNE, displacement); }
u8* EmitJeRel32(s32 displacement) { return EmitJccRel32(kCondE, displacement); }

void EmitCallOrJumpRel(const JumpOrCall& kind, const void* target) {
  if (kind.isJump) {
    EmitJccKnownTarget(kAlways, target);
    return;
  }
  // A relative call has no short form: E8 and four bytes, hence the 5.
  const s32 d = Rel32(target, EmitPtr + 5, "x86Emitter::EmitCallOrJumpRel");
  Write8(0xE8);
  Write32(static_cast<u32>(d));
}

void EmitJumpOrCallReg(const JumpOrCall& kind, const Register& r) {
  if (r.IsExtended()) Write8(0x41);
  Write8(0xFF);
  EmitModRMDigitReg(kind.isJump ? 4 : 2, r);
}

void EmitJumpOrCallMem(const JumpOrCall& kind, const IndirectOperand& m) {
  EmitRexMem(m.WithSize(0));  // only X and B: the operand is 64-bit by default
  Write8(0xFF);
  EmitModRMMem(kind.isJump ? 4 : 2, m, 0);
}

void EmitSetCallArgs64(const Register& a, const Register& b) { SetCallArgs(a, b, 8); }

namespace detail {

// Runs after the argument moves, so the distance is taken from where the call really starts. The
// far path overwrites rax, which carries no argument. No stack space is reserved here.
void EmitHostCall(const void* function) {
  if (FitsS32(Distance(EmitPtr + 5, function))) {
    EmitCallOrJumpRel(kCall, function);
    return;
  }
  EmitLoadPointer(rax, function);
  EmitJumpOrCallReg(kCall, rax);
}

void EmitCallWithRegArgs(const void* function, const Register& a, const Register& b) {
  SetCallArgs(a, b, 4);
  EmitHostCall(function);
}

void EmitCallWithRegArgs64(const void* function, const Register& a, const Register& b) {
  SetCallArgs(a, b, 8);
  EmitHostCall(function);
}

void EmitCallWithPtrArg(const void* function, const IndirectOperand& m) {
  // The value is loaded straight into ecx, so the argument move that follows finds it in place and
  // writes nothing.
  EmitMovRegMem(ecx, m.WithSize(4));
  EmitCallWithRegArgs(function, ecx, NoRegister);
}

void EmitCallWithImmArgs(const void* function, u32 imm, const Register& r) {
  // r may be rcx, so it is copied before the immediate overwrites that register. Both later
  // argument moves are then identical and vanish.
  if (!r.IsNone()) EmitMovRegReg(rdx, r.Resized(8));
  // imm is unsigned, so 0xFFFFFFFF becomes a 32-bit MOV that leaves the upper half of rcx zero,
  // not a sign-extended -1.
  EmitMovRegImm(rcx, imm, false);
  EmitCallWithRegArgs64(function, rcx, r.IsNone() ? NoRegister : rdx);
}

}  // namespace detail

}  // namespace x86Emitter
