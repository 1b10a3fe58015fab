// Host calls from generated code: what the allocator holds in caller-saved
// registers is written back or saved around the call, so a host function
// that changes every register the Windows x64 convention lets it change
// costs no VU value.
#include "vu/microvu/mvu_live_regs.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/assertion.h"
#include "tests/common/death_test_support.h"
#include "tests/common/vu_unit_fixture.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_support.h"
#include "vu/microvu/mvu_register_alloc.h"

namespace {

using namespace x86Emitter;
using mvutest::encodingName;
using mvutest::encodings;
using mvutest::scratch;

int hostCalls = 0;

// Overwrites rax, rcx, rdx, r8-r11 and xmm0-xmm5, as any host function may.
ZORVU_HOSTCALL void ClobberCallerSaved() noexcept {
  ++hostCalls;
  asm volatile(
      "mov $-1, %%rax\n\tmov $-1, %%rcx\n\tmov $-1, %%rdx\n\t"
      "mov $-1, %%r8\n\tmov $-1, %%r9\n\tmov $-1, %%r10\n\tmov $-1, %%r11\n\t"
      "pcmpeqd %%xmm0, %%xmm0\n\tpcmpeqd %%xmm1, %%xmm1\n\tpcmpeqd %%xmm2, %%xmm2\n\t"
      "pcmpeqd %%xmm3, %%xmm3\n\tpcmpeqd %%xmm4, %%xmm4\n\tpcmpeqd %%xmm5, %%xmm5"
      :
      :
      : "rax", "rcx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5");
}

IndirectOperand Word(int at, s32 size) { return IndirectOperand::Absolute(&scratch.words[at]).WithSize(size); }

class MvuLiveRegs : public mvutest::UnitTest<1> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    for (int n = 1; n < 32; ++n) vutest::setVector(vu1Regs, n, n, -n, n * 2.0f, n * 4.0f);
    for (int n = 1; n < 16; ++n) vu1Regs.VI[n].UL = 0x100u + static_cast<u32>(n);
  }
};

TEST_F(MvuLiveRegs, ValuesSurviveAHostCallThatChangesEveryCallerSavedRegister) {
  for (bool avx : encodings()) {
    SCOPED_TRACE(encodingName(avx));
    SetUp();
    hostCalls = 0;
    mVUregAlloc& a = *unit_->allocator;
    Register viNeeded, viTemp, vfNeeded;
    mvutest::emitAndRun(*unit_, avx, [&] {
      // xmm0: VF1 cached; xmm1: VF2 written whole (dirty); xmm2: VF3 in use.
      a.clearNeeded(a.bindVF(1));
      const Register dirty = a.bindVF(20, 2, 15);
      a.clearNeeded(dirty);
      vfNeeded = a.bindVF(3);
      // edx: VI5 dirty; ebp: VI4 cached; esi: VI6 in use; edi, r8d, r9d:
      // temporaries in use (r8d and r9d caller-saved).
      const Register vi5 = a.bindVI(-1, 5);
      EmitMovRegImm(vi5, 0x5A5A, false);
      a.clearNeededGpr(vi5);
      a.clearNeededGpr(a.bindVI(4));
      viNeeded = a.bindVI(6);
      for (int i = 0; i < 2; ++i) a.bindVI(-1, -1);
      viTemp = a.bindVI(-1, -1);
      EmitMovRegImm(viTemp, 0x7777, false);

      a.flushCallerSavedRegs(false);
      mVUpushLiveRegs(*unit_);
      EmitCallWithImmArgs(ClobberCallerSaved, 0, NoRegister);
      mVUpopLiveRegs(*unit_);

      // What stayed bound must hold its value after the call.
      EmitStoreXmm(kMovapsSet, Word(0, 16), vfNeeded);
      EmitMovMemReg(Word(4, 4), viNeeded);
      EmitMovMemReg(Word(5, 4), viTemp);
      a.clearNeeded(vfNeeded);
      a.clearNeededGpr(viNeeded);
      a.clearNeededGpr(viTemp);
      a.flushAllRegs(true);
    });
    EXPECT_EQ(hostCalls, 1);
    EXPECT_EQ(vutest::flt(scratch.words[0]), 3.0f);
    EXPECT_EQ(vutest::flt(scratch.words[3]), 12.0f);
    EXPECT_EQ(scratch.words[4], 0x106u);
    EXPECT_EQ(scratch.words[5], 0x7777u);
    EXPECT_EQ(vu1Regs.VF[2].F[0], 20.0f) << "the dirty VF was stored before the call";
    EXPECT_EQ(vu1Regs.VI[5].UL, 0x5A5Au) << "the dirty VI in edx was stored before the call";
    EXPECT_EQ(vfNeeded.number, 2);
    EXPECT_EQ(viTemp.number, 9) << "the temporary sits in a caller-saved register";
  }
}

using MvuLiveRegsDeathTest = MvuLiveRegs;

TEST_F(MvuLiveRegsDeathTest, AnXmmTemporaryInUseAcrossACallIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setAssertionPrompt(recordAndIgnore);
        mvutest::emitRoutine(*unit_, false, [&] {
          unit_->allocator->bindVF(kVfTemporary);  // xmm0, in use
          unit_->allocator->flushCallerSavedRegs(false);
          mVUpushLiveRegs(*unit_);
          std::fprintf(stderr, "the call was emitted\n");
        });
      },
      exitedThroughTheAssertionPath, "an XMM temporary in use would not survive a host call");
}

}  // namespace
