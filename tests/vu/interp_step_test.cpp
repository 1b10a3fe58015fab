#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vu/gs_packet.h"
#include "vu/interp_vu.h"
#include "vu/vu_memory.h"
#include "vu_test_support.h"

namespace {

using namespace enc;
using vutest::bits;
using vutest::loadProgram;
using vutest::setVector;

class InterpStep : public ::testing::Test {
 protected:
  void SetUp() override { vutest::resetUnits(); }

  static void start(int unit, u32 pairIndex = 0) {
    vpuStat() |= unit == 0 ? kVpuStatVu0Running : kVpuStatVu1Running;
    (unit == 0 ? vu0Regs : vu1Regs).VI[REG_TPC].UL = pairIndex;
  }
  static bool running(int unit) { return vpuStat() & (unit == 0 ? kVpuStatVu0Running : kVpuStatVu1Running); }
  // Runs one Execute call; returns the cycles it consumed.
  static u64 run(int unit, u32 budget) {
    VUContext& vu = unit == 0 ? vu0Regs : vu1Regs;
    const u64 before = vu.cycle;
    if (unit == 0)
      interpVU0.Execute(budget);
    else
      interpVU1.Execute(budget);
    return vu.cycle - before;
  }
  static VUContext& unitVu(int unit) { return unit == 0 ? vu0Regs : vu1Regs; }
};

// ADD writes VF1.x; the next pair's MUL reads VF1.x and carries the E bit.
//   pair 0 at cycle 1: ADD issues (result due at 5)
//   pair 1: cycle 2, stalls to 5 for VF1.x, MUL issues at 5 (due at 9)
//   pair 2 (E delay slot): cycle 6, the program ends, the drain waits for
//   the MUL: cycle 9.
TEST_F(InterpStep, AddFeedingMulWithTheEBitTakesNineCycles) {
  for (int unit = 0; unit < 2; ++unit) {
    SCOPED_TRACE(unit);
    SetUp();
    VUContext& vu = unitVu(unit);
    setVector(vu, 2, 1.5f, 0, 0, 0);
    setVector(vu, 3, 2.0f, 0, 0, 0);
    loadProgram(vu, {{NOPL(), ADD(X, 1, 2, 3)}, {NOPL(), MUL(X, 4, 1, 1) | kE}, {NOPL(), NOP()}});
    start(unit);
    EXPECT_EQ(run(unit, 1000), 9u);
    EXPECT_FALSE(running(unit));
    EXPECT_EQ(vu.VF[4].F[0], 12.25f);
    EXPECT_EQ(vu.VI[REG_TPC].UL, 3u);
  }
}

TEST_F(InterpStep, ReadingAComponentTheAddDidNotWriteDoesNotStall) {
  VUContext& vu = vu1Regs;
  // MUL reads VF1.w only: pairs at cycles 1, 2, 3; the drain waits for the
  // ADD (due 5) and the MUL (due 6).
  loadProgram(vu, {{NOPL(), ADD(X, 1, 2, 3)}, {NOPL(), MUL(W, 4, 1, 1) | kE}, {NOPL(), NOP()}});
  start(1);
  EXPECT_EQ(run(1, 1000), 6u);
}

// The budget is tested before every pair; a stopped slice continues exactly
// where it stopped.
TEST_F(InterpStep, BudgetIsTestedBeforeEachPair) {
  VUContext& vu = vu1Regs;
  loadProgram(vu, {{NOPL(), ADD(X, 1, 2, 3)}, {NOPL(), MUL(X, 4, 1, 1) | kE}, {NOPL(), NOP()}});
  start(1);
  EXPECT_EQ(run(1, 0), 0u);
  EXPECT_EQ(vu.VI[REG_TPC].UL, 0u);  // pair index in, pair index out
  EXPECT_EQ(run(1, 1), 1u);
  EXPECT_EQ(vu.VI[REG_TPC].UL, 1u);
  // One more pair fits the budget of 1 and overruns it by its stall.
  EXPECT_EQ(run(1, 1), 4u);
  EXPECT_EQ(vu.VI[REG_TPC].UL, 2u);
  EXPECT_TRUE(running(1));
  EXPECT_EQ(run(1, 1), 4u);  // the delay slot and the drain
  EXPECT_FALSE(running(1));
  EXPECT_EQ(vu.cycle, 9u);
  EXPECT_EQ(run(1, 100), 0u);  // stopped: nothing runs
}

TEST_F(InterpStep, EBitOnTheFirstPairRunsTwoPairs) {
  for (int unit = 0; unit < 2; ++unit) {
    SCOPED_TRACE(unit);
    SetUp();
    VUContext& vu = unitVu(unit);
    loadProgram(vu, {{IADDIU(1, 1, 1), NOP() | kE}, {IADDIU(1, 1, 1), NOP()}, {IADDIU(1, 1, 1), NOP()}});
    start(unit);
    EXPECT_EQ(run(unit, 100), 2u);
    EXPECT_FALSE(running(unit));
    EXPECT_EQ(vu.VI[1].UL, 2u);
    EXPECT_EQ(vu.VI[REG_TPC].UL, 2u);
  }
}

TEST_F(InterpStep, DAndTBitsStopWhenEnabled) {
  const struct {
    int unit;
    u32 bit;
    u32 enable;
    u32 stopStat;
    u32 interrupt;
  } cases[] = {
      {0, kD, kFbrstVu0DEnable, kVpuStatVu0DStop, 6},
      {0, kT, kFbrstVu0TEnable, kVpuStatVu0TStop, 6},
      {1, kD, kFbrstVu1DEnable, kVpuStatVu1DStop, 7},
      {1, kT, kFbrstVu1TEnable, kVpuStatVu1TStop, 7},
  };
  for (const auto& c : cases) {
    for (bool enabled : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "unit " << c.unit << " bit " << std::hex << c.bit << " enabled " << enabled);
      SetUp();
      VUContext& vu = unitVu(c.unit);
      fbrstRegister() = enabled ? c.enable : 0;
      // The break bit shares its pair with an E bit.
      loadProgram(vu, {{IADDIU(1, 1, 1), NOP() | kE | c.bit}, {IADDIU(1, 1, 1), NOP()}, {IADDIU(1, 1, 1), NOP()}});
      start(c.unit);
      run(c.unit, 100);
      EXPECT_FALSE(running(c.unit));
      EXPECT_EQ(vu.VI[1].UL, enabled ? 1u : 2u);
      EXPECT_EQ((vpuStat() & c.stopStat) != 0, enabled);
      EXPECT_EQ(intcTakePending(1u << c.interrupt) != 0, enabled);
    }
  }
}

TEST_F(InterpStep, Vu0MBitReturnsAfterThePairAndContinuesNextCall) {
  VUContext& vu = vu0Regs;
  loadProgram(vu, {{IADDIU(1, 1, 1), NOP() | kM}, {IADDIU(1, 1, 1), NOP() | kE}, {IADDIU(1, 1, 1), NOP()}});
  start(0);
  EXPECT_EQ(run(0, 100), 1u);
  EXPECT_TRUE(running(0));
  EXPECT_EQ(vu.VI[REG_TPC].UL, 1u);
  EXPECT_EQ(run(0, 100), 2u);
  EXPECT_FALSE(running(0));
  EXPECT_EQ(vu.VI[1].UL, 3u);

  // VU1 ignores the M bit.
  loadProgram(vu1Regs, {{IADDIU(1, 1, 1), NOP() | kM}, {IADDIU(1, 1, 1), NOP() | kE}, {IADDIU(1, 1, 1), NOP()}});
  start(1);
  EXPECT_EQ(run(1, 100), 3u);
}

TEST_F(InterpStep, LowerReadsTheRegisterFromBeforeThePair) {
  VUContext& vu = vu1Regs;
  setVector(vu, 5, 1, 2, 3, 4);
  setVector(vu, 7, 9, 9, 9, 9);
  // ADD VF5 = VF5 + VF5 with MOVE VF6 = VF5; then ADD VF5 with MOVE VF5 =
  // VF7 (the lower instruction is dropped).
  loadProgram(vu,
              {{MOVE(XYZW, 6, 5), ADD(XYZW, 5, 5, 5)}, {MOVE(XYZW, 5, 7), ADD(XYZW, 5, 0, 0) | kE}, {NOPL(), NOP()}});
  start(1);
  run(1, 100);
  EXPECT_EQ(vu.VF[6].F[0], 1.0f);
  EXPECT_EQ(vu.VF[6].F[3], 4.0f);
  EXPECT_EQ(vu.VF[5].F[0], 0.0f);  // VF0 + VF0, the MOVE of VF7 dropped
  EXPECT_EQ(vu.VF[5].F[3], 2.0f);
}

TEST_F(InterpStep, ClipDropsAnFcsetInItsPair) {
  VUContext& vu = vu0Regs;
  setVector(vu, 1, 2.0f, -2.0f, 0.5f, 0);
  setVector(vu, 2, 0, 0, 0, 1.0f);
  vu.clipFlag = 0x00FFFFFF;
  loadProgram(vu, {{FCSET(0x123456), CLIP(1, 2) | kE}, {NOPL(), NOP()}});
  start(0);
  run(0, 100);
  EXPECT_EQ(vu.clipFlag, 0x00FFFFC9u);
  EXPECT_EQ(vu.VI[REG_CLIP_FLAG].UL, 0x00FFFFC9u);  // committed by the drain
}

TEST_F(InterpStep, IBitPairUsesTheOldIAndMakesNoEntryForANop) {
  VUContext& vu = vu1Regs;
  setVector(vu, 1, 3.0f, 0, 0, 0);
  vu.VI[REG_I].UL = bits(2.0f);
  loadProgram(vu, {{bits(5.0f), MULi(X, 2, 1) | kI}, {bits(7.0f), NOP() | kI}, {NOPL(), NOP() | kE}, {NOPL(), NOP()}});
  start(1);
  run(1, 1);
  EXPECT_EQ(vu.VF[2].F[0], 6.0f);
  EXPECT_EQ(vu.VI[REG_I].UL, bits(5.0f));
  EXPECT_EQ(vu.fmacCount, 1);
  run(1, 1);
  EXPECT_EQ(vu.VI[REG_I].UL, bits(7.0f));
  EXPECT_EQ(vu.fmacCount, 1);  // no entry for the I-bit pair with a NOP
}

TEST_F(InterpStep, BranchInTheEBitPairMovesToItsTargetBeforeTheEnd) {
  for (int unit = 0; unit < 2; ++unit) {
    SCOPED_TRACE(unit);
    SetUp();
    VUContext& vu = unitVu(unit);
    // B +4 from pair 0: target pair 5.
    loadProgram(vu, {{B(4), NOP() | kE}, {IADDIU(1, 1, 1), NOP()}, {IADDIU(2, 2, 1), NOP()}});
    start(unit);
    EXPECT_EQ(run(unit, 100), 2u);
    EXPECT_FALSE(running(unit));
    EXPECT_EQ(vu.VI[1].UL, 1u);  // the delay slot ran
    EXPECT_EQ(vu.VI[2].UL, 0u);
    EXPECT_EQ(vu.VI[REG_TPC].UL, 5u);
  }
}

TEST_F(InterpStep, BranchInTheEBitDelaySlotIsAppliedByTheRunLoop) {
  VUContext& vu = vu1Regs;
  loadProgram(vu, {{NOPL(), NOP() | kE}, {B(6), NOP()}, {NOPL(), NOP()}});
  start(1);
  run(1, 100);
  EXPECT_FALSE(running(1));
  EXPECT_EQ(vu.branch, 0u);
  EXPECT_EQ(vu.VI[REG_TPC].UL, 8u);
  // With the budget used up at that very pair, the next call applies it.
  SetUp();
  loadProgram(vu, {{NOPL(), NOP() | kE}, {B(6), NOP()}, {NOPL(), NOP()}});
  start(1);
  run(1, 2);
  EXPECT_EQ(vu.branch, 1u);
  EXPECT_EQ(vu.VI[REG_TPC].UL, 2u);
  EXPECT_EQ(run(1, 5), 0u);
  EXPECT_EQ(vu.VI[REG_TPC].UL, 8u);
}

// B to pair 10 with B to pair 20 in its delay slot: pair 10 runs once, then
// the program goes on at pair 20.
TEST_F(InterpStep, BranchInADelaySlotRunsOnePairAtTheFirstTarget) {
  for (int unit = 0; unit < 2; ++unit) {
    SCOPED_TRACE(unit);
    SetUp();
    VUContext& vu = unitVu(unit);
    loadProgram(vu, {{B(9), NOP()}, {B(18), NOP()}});
    loadProgram(vu, {{IADDIU(1, 1, 1), NOP()}, {IADDIU(2, 2, 1), NOP()}}, 10);
    loadProgram(vu, {{IADDIU(3, 3, 1), NOP() | kE}, {NOPL(), NOP()}}, 20);
    start(unit);
    EXPECT_EQ(run(unit, 100), 5u);
    EXPECT_EQ(vu.VI[1].UL, 1u);
    EXPECT_EQ(vu.VI[2].UL, 0u);
    EXPECT_EQ(vu.VI[3].UL, 1u);
    EXPECT_EQ(vu.VI[REG_TPC].UL, 22u);
  }
}

// IADD VI3 = VI3 + VI3 (5 -> 10), then IBEQ VI3, VI4 (VI4 = 5).
TEST_F(InterpStep, BranchSeesTheIntegerValueFromBeforeTheWriteForOnePair) {
  const struct {
    const char* what;
    std::vector<Pair> body;  // after the IADD pair; the branch goes to pair 30
    bool taken;
  } cases[] = {
      {"next pair", {{IBEQ(4, 3, 29 - 1), NOP()}}, true},
      {"one pair later", {{NOPL(), NOP()}, {IBEQ(4, 3, 29 - 2), NOP()}}, false},
      // A stall of three cycles before the branch pair: the backup expired.
      {"after a stall", {{IBEQ(4, 3, 29 - 1), MUL(X, 2, 1, 1)}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    VUContext& vu = vu1Regs;
    vu.VI[3].UL = 5;
    vu.VI[4].UL = 5;
    loadProgram(vu, {{IADD(3, 3, 3), ADD(X, 1, 2, 2)}});
    u32 at = 1;
    for (const Pair& p : c.body) {
      std::memcpy(vu.micro + at * 8, &p, 8);
      ++at;
    }
    // Fall-through path ends; the target path marks VI9.
    loadProgram(vu, {{NOPL(), NOP() | kE}, {NOPL(), NOP()}}, at + 1);
    loadProgram(vu, {{IADDIU(9, 0, 1), NOP() | kE}, {NOPL(), NOP()}}, 30);
    start(1);
    run(1, 100);
    EXPECT_EQ(vu.VI[3].UL, 10u);
    EXPECT_EQ(vu.VI[9].UL, c.taken ? 1u : 0u);
  }
}

TEST_F(InterpStep, ChainedWritesKeepTheValueFromBeforeTheFirst) {
  VUContext& vu = vu1Regs;
  vu.VI[5].UL = 5;
  vu.VI[4].UL = 5;
  loadProgram(vu, {{IADDIU(5, 5, 1), NOP()},
                   {IADDIU(5, 5, 1), NOP()},
                   {IBEQ(4, 5, 27), NOP()},
                   {NOPL(), NOP() | kE},
                   {NOPL(), NOP()}});
  loadProgram(vu, {{IADDIU(9, 0, 1), NOP() | kE}, {NOPL(), NOP()}}, 30);
  start(1);
  run(1, 100);
  EXPECT_EQ(vu.VI[5].UL, 7u);
  EXPECT_EQ(vu.VI[9].UL, 1u);
}

// ILW VI3 at cycle 1, IBEQ on VI3 next: the branch pair issues at cycle 5.
TEST_F(InterpStep, IntegerLoadStallsABranchThatReadsIt) {
  for (bool load : {true, false}) {
    SCOPED_TRACE(load);
    SetUp();
    VUContext& vu = vu1Regs;
    const u32 first = load ? ILW(X, 3, 0, 0) : IADD(3, 0, 0);
    loadProgram(vu, {{first, NOP()}, {IBEQ(0, 3, 0), NOP() | kE}, {NOPL(), NOP()}});
    start(1);
    // Branch pair at 5 (or 2), the delay slot one later; nothing to drain.
    EXPECT_EQ(run(1, 100), load ? 6u : 3u);
  }
}

// ADD sets the x zero bit; FMAND reads the committed MAC flag, which the
// ADD reaches at its fourth cycle.
TEST_F(InterpStep, FlagInstructionsSeeAnAddsFlagsFromItsFourthCycle) {
  VUContext& vu = vu0Regs;
  vu.VI[15].UL = 0xFFFF;
  loadProgram(vu, {{NOPL(), ADD(X, 1, 0, 0)},
                   {FMAND(1, 15), NOP()},
                   {FMAND(2, 15), NOP()},
                   {FMAND(3, 15), NOP()},
                   {FMAND(4, 15), NOP() | kE},
                   {NOPL(), NOP()}});
  vu.VI[REG_MAC_FLAG].UL = 0x0100;
  start(0);
  run(0, 100);
  EXPECT_EQ(vu.VI[1].UL, 0x0100u);
  EXPECT_EQ(vu.VI[2].UL, 0x0100u);
  EXPECT_EQ(vu.VI[3].UL, 0x0100u);
  EXPECT_EQ(vu.VI[4].UL, 0x0008u);
  EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL, 0x041u);  // Z and its sticky copy
}

// A GS packet: one GIFtag (PACKED, NREG 1, NLOOP 2, EOP) and two quadwords.
struct Packets {
  std::vector<std::vector<u8>> data;
  std::vector<u32> qwAddress;
};
void collect(void* user, const u8* data, u32 length, u32 qwAddress) {
  auto* p = static_cast<Packets*>(user);
  const u8* b = data;
  p->data.emplace_back(b, b + length);
  p->qwAddress.push_back(qwAddress);
}

void writeTag(u32 byteAddress, u32 nloop, bool eop) {
  u8* m = vuMemory.vu1Data;
  std::memset(m + byteAddress, 0, 16);
  const u64 tag = nloop | (eop ? 1ull << 15 : 0) | (1ull << 60);  // PACKED, NREG 1
  std::memcpy(m + byteAddress, &tag, 8);
}

class InterpXgkick : public InterpStep {
 protected:
  void SetUp() override {
    InterpStep::SetUp();
    setGsPacketCallback(collect, &packets);
  }
  void TearDown() override { setGsPacketCallback(nullptr, nullptr); }
  Packets packets;
};

TEST_F(InterpXgkick, QuadwordsLeaveEveryTwoCycles) {
  VUContext& vu = vu1Regs;
  writeTag(0x100, 2, true);
  for (int i = 1; i <= 2; ++i) std::memset(vuMemory.vu1Data + 0x100 + 16 * i, i, 16);
  vu.VI[1].UL = 0x10;
  loadProgram(vu, {{XGKICK(1), NOP()}});
  for (u32 p = 1; p < 10; ++p) loadProgram(vu, {{NOPL(), NOP()}}, p);
  loadProgram(vu, {{NOPL(), NOP() | kE}, {NOPL(), NOP()}}, 10);
  start(1);
  // Bytes on their way after each pair: the second, fourth and sixth pair
  // after the XGKICK pair each send one quadword.
  const u32 sentAfter[] = {0, 0, 16, 16, 32, 32, 48};
  for (u32 pair = 0; pair < 7; ++pair) {
    SCOPED_TRACE(pair);
    run(1, 1);
    const u32 sent = packets.data.empty() ? gifBufferedBytes() : 48;
    EXPECT_EQ(sent, sentAfter[pair]);
    EXPECT_EQ((vpuStat() & kVpuStatVu1Xgkick) != 0, pair < 6);
  }
  ASSERT_EQ(packets.data.size(), 1u);
  EXPECT_EQ(packets.data[0].size(), 48u);
  EXPECT_EQ(packets.qwAddress[0], 0x10u);
  EXPECT_EQ(packets.data[0][16], 1);
  EXPECT_EQ(packets.data[0][32], 2);
  EXPECT_EQ(vu.cycle, 7u);  // the transfer itself costs no cycles
}

TEST_F(InterpXgkick, ProgramEndSendsTheRestAtOnce) {
  VUContext& vu = vu1Regs;
  writeTag(0x100, 1, false);  // the chain goes on
  writeTag(0x120, 1, true);
  vu.VI[1].UL = 0x10;
  loadProgram(vu, {{XGKICK(1), NOP()}, {NOPL(), NOP() | kE}, {NOPL(), NOP()}});
  start(1);
  EXPECT_EQ(run(1, 100), 3u);
  ASSERT_EQ(packets.data.size(), 1u);
  EXPECT_EQ(packets.data[0].size(), 64u);
  EXPECT_EQ(vu.xgkickActive, 0u);
  EXPECT_EQ(vpuStat() & kVpuStatVu1Xgkick, 0u);
}

// A second XGKICK finishes the first at once; while VU1 runs that costs two
// cycles per quadword.
TEST_F(InterpXgkick, SecondKickFlushesTheFirstAndChargesItsCycles) {
  VUContext& vu = vu1Regs;
  writeTag(0x100, 2, true);
  writeTag(0x200, 0, true);
  vu.VI[1].UL = 0x10;
  vu.VI[2].UL = 0x20;
  loadProgram(vu, {{XGKICK(1), NOP()}, {XGKICK(2), NOP() | kE}, {NOPL(), NOP()}});
  start(1);
  // Pair 1 at cycle 2 flushes 3 quadwords (to 8); the delay slot runs at 9
  // and the end of the program sends the second kick's one quadword.
  EXPECT_EQ(run(1, 100), 9u);
  ASSERT_EQ(packets.data.size(), 2u);
  EXPECT_EQ(packets.data[0].size(), 48u);
  EXPECT_EQ(packets.qwAddress[1], 0x20u);
  EXPECT_EQ(packets.data[1].size(), 16u);
}

TEST_F(InterpXgkick, PacketAcrossTheEndOfDataMemoryWrapsToZero) {
  VUContext& vu = vu1Regs;
  writeTag(0x3FF0, 2, true);
  std::memset(vuMemory.vu1Data, 0x77, 32);
  vu.VI[1].UL = 0x3FF | 0x400;  // only the low 10 bits count
  loadProgram(vu, {{XGKICK(1), NOP() | kE}, {NOPL(), NOP()}});
  start(1);
  run(1, 100);
  ASSERT_EQ(packets.data.size(), 1u);
  EXPECT_EQ(packets.data[0].size(), 48u);
  EXPECT_EQ(packets.qwAddress[0], 0x3FFu);
  EXPECT_EQ(packets.data[0][16], 0x77);
  EXPECT_EQ(packets.data[0][47], 0x77);
}

}  // namespace
