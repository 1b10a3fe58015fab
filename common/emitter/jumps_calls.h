// Control transfers: forward jumps patched later, jumps to known targets in
// the shortest form that reaches, calls of host functions with the Windows
// x64 argument registers set up, and indirect jumps and calls.
//
// Host functions are called only through the typed helpers below, which
// accept nothing but a pointer of the generated code's convention
// (ZORVU_HOSTCALL), noexcept (generated frames carry no unwind information)
// and not variadic: a function of the host compiler's own convention does
// not convert and is refused when the caller is compiled.
#pragma once

#include "common/emitter/operands.h"
#include "common/emitter/registers.h"
#include "common/host_call.h"
#include "common/types.h"

namespace x86Emitter {

// Condition codes: -1 unconditional, else the x86 condition nibble
// (70+cc short, 0F 80+cc near).
enum Condition : int {
  kAlways = -1,
  kCondO = 0,
  kCondNO = 1,
  kCondB = 2,
  kCondAE = 3,
  kCondE = 4,
  kCondNE = 5,
  kCondBE = 6,
  kCondA = 7,
  kCondS = 8,
  kCondNS = 9,
  kCondP = 10,
  kCondNP = 11,
  kCondL = 12,
  kCondGE = 13,
  kCondLE = 14,
  kCondG = 15,
};

// -1 stays -1; otherwise the opposite condition (E <-> NE, L <-> GE ...).
constexpr int InvertCondition(int cc) { return cc < 0 ? cc : cc ^ 1; }

// A jump whose displacement is written when its target is known. It keeps
// only the end of the jump (the end of its displacement field); the caller
// passes the same size (1 or 4) to the constructor and to SetTarget.
class ForwardJump {
 public:
  ForwardJump(s32 size, int cc);
  // Points the jump at the current output position. A short jump that does
  // not reach is an invariant failure.
  void SetTarget(s32 size) const;
  u8* End() const { return end_; }

 private:
  u8* end_;
};

void EmitJccKnownTarget(int cc, const void* target);
// E9 or 0F 80+cc with the given displacement; returns where it was written.
u8* EmitJccRel32(int cc, s32 displacement);
u8* EmitJneRel32(s32 displacement);
u8* EmitJeRel32(s32 displacement);

struct JumpOrCall {
  u8 isJump;
};
inline constexpr JumpOrCall kJump{1}, kCall{0};

// A jump (shortest form) or a rel32 call to generated code at `target`.
void EmitCallOrJumpRel(const JumpOrCall& kind, const void* target);
// FF /4 or /2 through a register (encoded through its 32-bit view: no REX.W)
// or a memory operand.
void EmitJumpOrCallReg(const JumpOrCall& kind, const Register& r);
void EmitJumpOrCallMem(const JumpOrCall& kind, const IndirectOperand& m);

// rcx <- a, rdx <- b as 64-bit moves; a register already in place costs
// nothing and crossed arguments are exchanged through the stack.
void EmitSetCallArgs64(const Register& a, const Register& b);

namespace detail {
void EmitHostCall(const void* function);
void EmitCallWithRegArgs(const void* function, const Register& a, const Register& b);
void EmitCallWithRegArgs64(const void* function, const Register& a, const Register& b);
void EmitCallWithPtrArg(const void* function, const IndirectOperand& m);
void EmitCallWithImmArgs(const void* function, u32 imm, const Register& r);

template <typename R, typename... A>
const void* HostAddress(R(ZORVU_HOSTCALL* function)(A...) noexcept) {
  static_assert(sizeof...(A) <= 2, "generated code passes arguments in rcx and rdx only");
  return reinterpret_cast<const void*>(function);
}
}  // namespace detail

// Function pointer type of host functions that generated code calls, and of
// generated routines that C++ calls.
template <typename R, typename... A>
using HostFunction = R(ZORVU_HOSTCALL*)(A...) noexcept;

// ecx <- a, edx <- b (32-bit moves), then the call.
template <typename R, typename... A>
void EmitCallWithRegArgs(R(ZORVU_HOSTCALL* function)(A...) noexcept, const Register& a, const Register& b) {
  detail::EmitCallWithRegArgs(detail::HostAddress(function), a, b);
}

// rcx <- a, rdx <- b (64-bit moves), then the call.
template <typename R, typename... A>
void EmitCallWithRegArgs64(R(ZORVU_HOSTCALL* function)(A...) noexcept, const Register& a, const Register& b) {
  detail::EmitCallWithRegArgs64(detail::HostAddress(function), a, b);
}

// ecx <- the 32-bit word at m, then the call.
template <typename R, typename... A>
void EmitCallWithPtrArg(R(ZORVU_HOSTCALL* function)(A...) noexcept, const IndirectOperand& m) {
  detail::EmitCallWithPtrArg(detail::HostAddress(function), m);
}

// rdx <- r when given, ecx <- imm (XOR for 0), then the call.
template <typename R, typename... A>
void EmitCallWithImmArgs(R(ZORVU_HOSTCALL* function)(A...) noexcept, u32 imm, const Register& r) {
  detail::EmitCallWithImmArgs(detail::HostAddress(function), imm, r);
}

}  // namespace x86Emitter
