// Prologue and epilogue of every generated routine entered from host code.
//
// Opening saves what the Windows x64 convention makes the callee keep (rbp
// on request, rbx, r12-r15, rdi, rsi, xmm6-xmm15), aligns the stack so that
// every call made from the body finds rsp 16-byte aligned, reserves the
// 32-byte shadow area for those calls and loads rbx with BaseAddress when
// one is set. Closing (at the end of the scope, also when it is left by an
// exception) restores the same; the caller then writes RET.
//
// Stack after opening (entry routine: no frame pointer, rbp saved):
//   [caller's rsp before the call]
//   return address, rbp, rbx, r12, r13, r14, r15, rdi, rsi   (72 bytes)
//   alignment gap (8 bytes here)
//   xmm6..xmm15                                               (160 bytes)
//   shadow area                                               (32 bytes) <- rsp
#pragma once

#include "common/types.h"

namespace x86Emitter {

class ScopedStackFrame {
 public:
  // alreadyPushed: bytes the routine pushed beyond the return address before
  // the frame opens (0 in every use).
  ScopedStackFrame(bool baseFrame, bool saveBasePointer, s32 alreadyPushed);
  ~ScopedStackFrame();
  ScopedStackFrame(const ScopedStackFrame&) = delete;
  ScopedStackFrame& operator=(const ScopedStackFrame&) = delete;

  // Bytes above the alignment gap, return address and pushes included.
  s32 Offset() const { return offset_; }
  s32 Padding() const { return padding_; }

 private:
  bool baseFrame_;
  bool saveBasePointer_;
  s32 offset_;
  s32 padding_;
};

}  // namespace x86Emitter
