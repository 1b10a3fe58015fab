// What the emitter cannot encode stops the process through the assertion
// handler; it never goes on to write wrong code. The handler here is
// non-interactive: it records the failure on standard error and answers
// Ignore, the answer that would let a careless emitter continue.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/assertion.h"
#include "tests/common/death_test_support.h"
#include "tests/common/emitter/emitter_test_support.h"

namespace {

using namespace x86Emitter;
using emitter_test::AddressAsPointer;

// Shared by the tests of this file as the place to emit into. Each EmitScope starts again at its
// first byte.
alignas(64) u8 buffer[256];

struct Refusal {
  const char* what;
  bool avx;
  void (*emit)();
  const char* message;  // regular expression on standard error
};

// The entries are plain functions without captures, so each one builds its operands when it runs,
// inside the child process. The avx field is false throughout.
const Refusal kRefusals[] = {
    {"legacy SUBPS whose destination is its second source", false, [] { EmitSIMD3(SUBPS, xmm1, xmm2, xmm1); },
     "common/emitter/simd:120: assertion failed in function x86Emitter::EmitSIMDImpl: SSE4 auto "
     "mov would destroy the second source!"},
    {"legacy MOVSS into its second source", false, [] { EmitMovssReg(xmm3, xmm4, xmm3); },
     "SSE4 auto mov would destroy the second source!"},
    {"absolute operand that nothing reaches", false,
     [] { EmitMovRegMem(eax, IndirectOperand::Absolute(0x123456789ABCll).WithSize(4)); },
     "absolute operand out of reach of rbx, RIP and 32 bits"},
    {"register operand with a 64-bit displacement", false, [] { EmitMovRegMem(eax, Mem(4, rcx, 0x100000000ll)); },
     "register operand displacement beyond 32 bits"},
    {"factor 3 next to a base", false, [] { (void)Address::FromFactor(rax, rcx, 3, 0); },
     "index \\* 3, 5 or 9 next to a base"},
    {"factor 6", false, [] { (void)Address::FromFactor(NoRegister, rcx, 6, 0); }, "address factor has no x86 scale"},
    {"rsp as an index next to a base", false, [] { (void)Address::FromFactor(rax, rsp, 1, 0); },
     "rsp as index next to a base"},
    {"adding the index register again next to a base makes factor 3", false,
     [] {
       // Gives the inner scope a base 16 bytes below the pointer, so the sum can use rbx + 0x10.
       // rbx is already the index with factor 2, and adding it once more would make rax + rbx * 3,
       // which has no free slot.
       emitter_test::EmitScope scope(buffer, false, AddressAsPointer(0x7F0000000000ull));
       (void)Address{rax, rbx, 2, 0}.AddPointer(0x7F0000000010ll, r11);
     },
     "index \\* 3, 5 or 9 needs the base slot, which is taken"},
    {"a third register", false,
     [] {
       // The pointer again lies 16 bytes from the base and brings in rbx, but rax and rcx already
       // fill both register slots.
       emitter_test::EmitScope scope(buffer, false, AddressAsPointer(0x7F0000000000ull));
       (void)Address{rax, rcx, 1, 0}.AddPointer(0x7F0000000010ll, r11);
     },
     "third register added to an address"},
    {"a short forward jump over 128 bytes", false,
     [] {
       // A one-byte displacement reaches at most 127 bytes past the end of the jump, so skipping
       // 128 is the smallest distance that must be refused.
       const ForwardJump jump(1, kCondE);
       AdvanceEmitPtr(128);
       jump.SetTarget(1);
     },
     "short jump does not reach"},
};

TEST(EmitterInvariantsDeathTest, UnencodableRequestsStopThroughTheAssertionHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Refusal& r : kRefusals) {
    // Runs in a child process, since a refusal ends it. If emit returns, the block falls through
    // to its end without exiting, which fails the expectation.
    EXPECT_EXIT(
        {
          setAssertionPrompt(recordAndIgnore);
          emitter_test::EmitScope scope(buffer, r.avx, nullptr);
          r.emit();
          std::fprintf(stderr, "the emitter went on\n");
        },
        exitedThroughTheAssertionPath, r.message)
        << r.what;
  }
}

TEST(EmitterInvariantsDeathTest, AbortAnswerEndsTheProcessToo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setAssertionPrompt(recordAndAbort);
        emitter_test::EmitScope scope(buffer, false, nullptr);
        EmitSIMD3(PCMPGTD, xmm5, xmm6, xmm5);
      },
      exitedThroughTheAssertionPath, "recorded assertion: Assertion failed in function x86Emitter::EmitSIMDImpl");
}

TEST(EmitterInvariants, VexHasNoDestroyedSourceToGuard) {
  // The three-operand form names both sources: nothing is copied first.
  emitter_test::EmitScope scope(buffer, true, nullptr);
  // These are the operands of the first refusal. Legacy SSE would copy xmm2 over xmm1 before
  // subtracting it, while here both sources are still intact when the subtraction reads them.
  EmitSIMD3(SUBPS, xmm1, xmm2, xmm1);
  EXPECT_EQ(emitter_test::Hex(buffer, scope.Written()), "C5E85CC9");
}

}  // namespace
