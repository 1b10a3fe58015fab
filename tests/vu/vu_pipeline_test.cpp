#include <gtest/gtest.h>

#include "vu/vu_pipeline.h"
#include "vu_test_support.h"

namespace {

// The FDIV and EFU units driven directly: the lower records of DIV, WAITQ,
// ESIN and WAITP as the decoders give them.
VURegisterUsage fdivRecord(s32 latency) {
  VURegisterUsage u{};
  u.pipe = kPipeFdiv;
  u.viWriteSet = kUsageQ;
  u.latency = latency;
  return u;
}
VURegisterUsage waitRecord(u8 pipe) {
  VURegisterUsage u{};
  u.pipe = pipe;
  return u;
}
VURegisterUsage efuRecord(s32 latency) {
  VURegisterUsage u{};
  u.pipe = kPipeEfu;
  u.viWriteSet = kUsageP;
  u.latency = latency;
  return u;
}

class VuPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    vutest::resetUnits();
    vu.cycle = 100;
  }
  // One pair: its cycle, the stall test of its lower record, retirement,
  // then the issue of the record.
  void pair(const VURegisterUsage& lower) {
    vu.cycle += 1;
    pipeTestLower(vu, lower);
    pipeRetire(vu);
    pipeIssueLower(vu, lower);
  }
  VUContext& vu = vu0Regs;
};

// DIV at cycle c, WAITQ next: the WAITQ pair issues at c + 7 with Q visible.
TEST_F(VuPipeline, WaitqWaitsForTheDivide) {
  vu.pendingQ.UL = 0x40000000;
  vu.statusFlag = 0x020;  // the divide set D
  pair(fdivRecord(7));
  const u64 c = vu.cycle;
  vu.statusFlag = 0;  // a later FMAC instruction replaces the working word
  pair(waitRecord(kPipeFdiv));
  EXPECT_EQ(vu.cycle, c + 7);
  EXPECT_EQ(vu.VI[REG_Q].UL, 0x40000000u);
  EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL, 0x020u);
  EXPECT_EQ(vu.fdivSlot.busy, 0u);
}

TEST_F(VuPipeline, WithoutWaitTheQuotientAppearsAtTheCompletionCycle) {
  vu.pendingQ.UL = 0x3F800000;
  pair(fdivRecord(7));
  for (int i = 1; i < 7; ++i) {
    pair(waitRecord(kPipeNone));
    EXPECT_EQ(vu.VI[REG_Q].UL, 0u) << i;
  }
  pair(waitRecord(kPipeNone));
  EXPECT_EQ(vu.VI[REG_Q].UL, 0x3F800000u);
}

TEST_F(VuPipeline, SecondDivideWaitsAndTheFirstQuotientIsSeenFirst) {
  vu.pendingQ.UL = 1;
  pair(fdivRecord(13));
  const u64 c = vu.cycle;
  vu.pendingQ.UL = 2;  // the second divide's handler ran
  pair(fdivRecord(7));
  EXPECT_EQ(vu.cycle, c + 13);
  EXPECT_EQ(vu.VI[REG_Q].UL, 1u);
  EXPECT_EQ(vu.fdivSlot.value.UL, 2u);
  EXPECT_EQ(vu.fdivSlot.startCycle, c + 13);
}

// ESIN at cycle c, WAITP next: issues at c + 28, one cycle before the end,
// and the same pair's retirement delivers P.
TEST_F(VuPipeline, WaitpWaitsUntilOneCycleBeforeTheEnd) {
  vu.pendingP.UL = 0x3F000000;
  pair(efuRecord(29));
  const u64 c = vu.cycle;
  pair(waitRecord(kPipeEfu));
  EXPECT_EQ(vu.cycle, c + 28);
  EXPECT_EQ(vu.VI[REG_P].UL, 0x3F000000u);
  EXPECT_EQ(vu.efuSlot.busy, 0u);
}

TEST_F(VuPipeline, ProgramEndDrainsWorkInFlight) {
  vu.pendingQ.UL = 0x41000000;
  pair(fdivRecord(7));
  const u64 c = vu.cycle;
  vu.VI[REG_STATUS_FLAG].UL = 0;
  vu.statusFlag = 0;
  pipeDrainAll(vu);
  EXPECT_EQ(vu.cycle, c + 7);
  EXPECT_EQ(vu.VI[REG_Q].UL, 0x41000000u);
  // An FMAC entry and an integer load in flight.
  fmacClaimEntry(vu);
  VURegisterUsage add{};
  add.pipe = kPipeFmac;
  add.vfDest = 1;
  add.vfDestMask = 8;
  vu.macFlag = 0x0080;
  vu.statusFlag = 0x002;
  pipeIssueUpper(vu, add);
  vu.fmacWritePos = (vu.fmacWritePos + 1) & 3;
  VURegisterUsage ilw{};
  ilw.pipe = kPipeIalu;
  ilw.viWriteSet = 1u << 3;
  ilw.latency = 4;
  vu.cycle += 1;
  pipeIssueLower(vu, ilw);
  const u64 d = vu.cycle;
  pipeDrainAll(vu);
  EXPECT_EQ(vu.cycle, d + 4);
  EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x0080u);
  EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL, 0x082u);
  EXPECT_EQ(vu.fmacCount, 0);
  EXPECT_EQ(vu.ialuCount, 0);
}

// Four FMAC entries may be in flight; the ring scan finds a writer of the
// register in any of them.
TEST_F(VuPipeline, StallOnReadScansEveryPendingEntry) {
  for (u32 reg = 1; reg <= 4; ++reg) {
    vu.cycle += 1;
    pipeRetire(vu);
    fmacClaimEntry(vu);
    VURegisterUsage u{};
    u.pipe = kPipeFmac;
    u.vfDest = static_cast<u8>(reg);
    u.vfDestMask = 1;
    pipeIssueUpper(vu, u);
    vu.fmacWritePos = (vu.fmacWritePos + 1) & 3;
  }
  EXPECT_EQ(vu.fmacCount, 4);
  const u64 now = vu.cycle;   // entries issued at now-3 .. now
  fmacStallOnRead(vu, 2, 8);  // wrong component: no stall
  EXPECT_EQ(vu.cycle, now);
  fmacStallOnRead(vu, 2, 1);
  EXPECT_EQ(vu.cycle, now - 2 + 4);
}

}  // namespace
