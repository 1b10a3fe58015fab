/*
 * Writes the entry and exit code around a generated routine, one instruction after another at
 * EmitPtr. The constructor emits pushes, alignment, xmm saves, shadow area and the load of rbx;
 * the destructor emits the exact reverse, relying on padding_ and the two flags, so a change to
 * one needs its mirror in the other.
 */
#include "common/emitter/stack_frame.h"

#include <initializer_list>

#include "common/emitter/core_forms.h"
#include "common/emitter/emit_buffer.h"
#include "common/emitter/general_forms.h"
#include "common/emitter/simd_forms.h"

namespace x86Emitter {

namespace {

constexpr s32 kXmmSaveBytes = 160;  // xmm6-xmm15
constexpr s32 kShadowBytes = 32;

// Valid only while rsp points at the bottom of the save area, before the shadow area is taken or
// after it is returned: xmm6 is at rsp+0, xmm15 at rsp+144.
IndirectOperand XmmSlot(s32 n) { return Mem(16, rsp, 16 * (n - 6)); }

}  // namespace

ScopedStackFrame::ScopedStackFrame(bool baseFrame, bool saveBasePointer, s32 alreadyPushed)
    : baseFrame_(baseFrame), saveBasePointer_(saveBasePointer), offset_(alreadyPushed + 8) {
  if (baseFrame_) {
    EmitPush(rbp);
    EmitMovRegReg(rbp, rsp);
    offset_ += 8;
  } else if (saveBasePointer_) {
    EmitPush(rbp);
    offset_ += 8;
  }
  for (const Register& r : {rbx, r12, r13, r14, r15, rdi, rsi}) EmitPush(r);
  offset_ += 56;

  // With rbp pushed, offset_ is 8 + 8 + 56 = 72, so the padding is 8; without it 64 needs none.
  // The later 160 and 32 keep the alignment.
  padding_ = (16 - offset_ % 16) % 16;
  EmitAluRegImm(ADD, rsp, -padding_);  // written even for a padding of 0
  EmitAluRegImm(SUB, rsp, kXmmSaveBytes);
  for (s32 n = 6; n <= 15; ++n) EmitStoreXmm(kMovapsSet, XmmSlot(n), XmmRegisterList[n]);
  EmitAluRegImm(SUB, rsp, kShadowBytes);

  const u8* base = BaseAddress;
  if (base == nullptr) return;
  // The LEA takes 7 bytes and its displacement counts from its end.
  if (FitsS32(Distance(EmitPtr + 7, base))) {
    BaseAddress = nullptr;  // rbx is being loaded: never relative to itself
    EmitLea(rbx, IndirectOperand::Absolute(base), false);
    BaseAddress = base;
  } else {
    EmitMovRegImm64(rbx, reinterpret_cast<u64>(base), false);
  }
}

ScopedStackFrame::~ScopedStackFrame() {
  EmitAluRegImm(ADD, rsp, kShadowBytes);
  for (s32 n = 6; n <= 15; ++n) EmitLoadXmm(kMovapsSet, XmmRegisterList[n], XmmSlot(n));
  EmitAluRegImm(ADD, rsp, kXmmSaveBytes);
  EmitAluRegImm(ADD, rsp, padding_);
  for (const Register& r : {rsi, rdi, r15, r14, r13, r12, rbx}) EmitPop(r);
  if (baseFrame_) {
    Write8(0xC9);  // LEAVE
  } else if (saveBasePointer_) {
    EmitPop(rbp);
  }
}

}  // namespace x86Emitter
