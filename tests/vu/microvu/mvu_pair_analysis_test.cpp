// The analysis pass's pipeline model and its per-pair decisions, on pair
// records and states built by hand: stalls and countdowns, the divide
// unit's flag timing, which half of a pair goes first, the branch set-up
// and the VI delay of conditional branches.
#include "vu/microvu/mvu_pair_analysis.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_encoder.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_upper_analysis.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_memory.h"

namespace {

// Puts the compile position at the upper word of pair k of a block that
// started at pair 0, with pairCount = k, and clears that pair's records.
mVUinstrInfo& atPair(microVU& unit, u32 k) {
  unit.compile.wordIndex = 2 * k + 1;
  unit.compile.pairCount = k;
  unit.compile.pairHazard = mVUpairHazard{};
  unit.compile.pairInfo[k] = mVUinstrInfo{};
  return unit.compile.pairInfo[k];
}

u8 vfCountdown(const mVUpipeState& s, int reg, int lane) {
  return (s.vfStall[reg][lane >> 1] >> (4 * (lane & 1))) & 15;
}

TEST(MvuPairAnalysis, DivideResultTimingFlagsAndQInstance) {
  microVU& unit = mvutest::freshUnit(1);
  mVUinstrInfo& div = atPair(unit, 0);
  mVUadvanceCycles(unit, 1);
  unit.compile.pairHazard.q = 7;  // as DIV's analysis leaves it
  mVUsettlePair(unit);
  EXPECT_EQ(unit.compile.workState.qStall, 7);
  EXPECT_FALSE(div.divToStatus);
  // Without stalls: the third pair after it sees the countdown pass from 5
  // to 4, the seventh flips the Q instance.
  for (u32 k = 1; k <= 8; ++k) {
    mVUinstrInfo& info = atPair(unit, k);
    const u32 qBefore = unit.qInstance;
    mVUadvanceCycles(unit, 1);
    mVUsettlePair(unit);
    EXPECT_EQ(info.divToStatus, k == 3) << k;
    EXPECT_EQ(unit.qInstance != qBefore, k == 7) << k;
  }
  EXPECT_EQ(unit.compile.blockCycles, 9u);
}

TEST(MvuPairAnalysis, UpperReadStallsOnPendingComponentsOnly) {
  struct Case {
    u32 reader;  // upper word of the second pair
    u8 stall;
  };
  const Case cases[] = {
      {enc::ADD(enc::X, 4, 1, 0), 3},               // reads VF1.x: 4 - 1 elapsed
      {enc::ADD(enc::Y, 4, 2, 1), 3},               // VF1.y as ft
      {enc::ADD(enc::W, 4, 1, 2), 0},               // VF1.w was not written
      {enc::ADDbc(enc::bz, enc::W, 4, 2, 1), 3},    // broadcast z of VF1 counts
      {enc::ADDbc(enc::bw, enc::XYZ, 4, 2, 1), 0},  // broadcast w does not
      {enc::MULi(enc::X, 4, 2), 0},                 // no ft read
  };
  for (const Case& c : cases) {
    microVU& unit = mvutest::freshUnit(1);
    atPair(unit, 0);
    mVUadvanceCycles(unit, 1);
    unit.code = enc::ADD(enc::XYZ, 1, 2, 3);  // ADD.xyz VF1, VF2, VF3
    mVUanalyzeUpperOp(unit, kFormVector, false, false);
    mVUsettlePair(unit);
    EXPECT_EQ(vfCountdown(unit.compile.workState, 1, 0), 4);
    EXPECT_EQ(vfCountdown(unit.compile.workState, 1, 3), 0);
    mVUinstrInfo& info = atPair(unit, 1);
    mVUadvanceCycles(unit, 1);
    unit.code = c.reader;
    const int form = (c.reader & 0x3F) < 4 ? kFormBroadcast : (c.reader & 0x3F) == 30 ? kFormI : kFormVector;
    mVUanalyzeUpperOp(unit, form, false, false);
    EXPECT_EQ(info.stallCycles, c.stall) << std::hex << c.reader;
    mVUsettlePair(unit);
    // The stall advanced the model: VF1.x is ready after it.
    EXPECT_EQ(vfCountdown(unit.compile.workState, 1, 0), c.stall ? 0 : 3);
    EXPECT_EQ(unit.compile.blockCycles, 2u + c.stall);
  }
}

TEST(MvuPairAnalysis, MaxAndMiniMakeNoStatusUpdate) {
  microVU& unit = mvutest::freshUnit(0);
  for (bool noFlags : {false, true}) {
    mVUinstrInfo& info = atPair(unit, 0);
    unit.code = enc::MAX(enc::XYZW, 1, 2, 3);
    mVUanalyzeUpperOp(unit, kFormVector, false, noFlags);
    EXPECT_EQ(info.statusInst.update, !noFlags);
  }
}

// The order and the write-back of the two halves of one pair.
TEST(MvuPairAnalysis, SettlingAPairDecidesOrderAndDroppedResults) {
  struct Case {
    const char* name;
    mVUvfUse upOut, upIn0, lowOut, lowIn0;
    u8 upTarget, lowTarget;  // pairHazard.vfTarget
    u8 viCycles;
    bool lowerFirst, saveLowerVf, lowerIsNop, dropLowerVf;
  };
  // One case a row: the name, the uses of the two halves, then the expected settling.
  // clang-format off
  const Case cases[] = {
      {"upper writes VF5.x, lower reads VF5.y", {5, 4, 0, 0, 0}, {}, {}, {5, 0, 1, 0, 0}, 5, 0, 0,
       false, false, false, false},
      {"upper writes VF5.x, lower reads VF5.x", {5, 4, 0, 0, 0}, {}, {}, {5, 1, 0, 0, 0}, 5, 0, 0,
       true, false, false, false},
      {"and the lower writes VF6 that the upper reads", {5, 4, 0, 0, 0}, {6, 0, 0, 1, 0},
       {6, 0, 0, 4, 0}, {5, 1, 0, 0, 0}, 5, 6, 0, true, true, false, false},
      {"lower writes VF6.x, upper reads VF6.z", {5, 4, 0, 0, 0}, {6, 0, 0, 1, 0},
       {6, 4, 0, 0, 0}, {5, 1, 0, 0, 0}, 5, 6, 0, true, false, false, false},
      {"both write VF7: the lower is dropped", {7, 4, 0, 0, 0}, {}, {7, 4, 0, 0, 0}, {}, 7, 7, 0,
       false, false, true, false},
      {"both write VF7, the lower also writes VI", {7, 4, 0, 0, 0}, {}, {7, 4, 0, 0, 0}, {}, 7, 7,
       1, false, false, false, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    microVU& unit = mvutest::freshUnit(1);
    mVUinstrInfo& info = atPair(unit, 0);
    info.upVfOut = c.upOut;
    info.upVfIn[0] = c.upIn0;
    info.lowVfOut = c.lowOut;
    info.lowVfIn[0] = c.lowIn0;
    unit.compile.pairHazard.vfTarget[0] = c.upTarget;
    unit.compile.pairHazard.vfTarget[1] = c.lowTarget;
    unit.compile.pairHazard.viCycles = c.viCycles;
    unit.compile.pairHazard.viTarget = c.viCycles ? 3 : 0;
    mVUsettlePair(unit);
    EXPECT_EQ(info.lowerFirst, c.lowerFirst) << c.name;
    EXPECT_EQ(info.saveLowerVf, c.saveLowerVf) << c.name;
    EXPECT_EQ(info.lowerIsNop, c.lowerIsNop) << c.name;
    EXPECT_EQ(info.dropLowerVf, c.dropLowerVf) << c.name;
  }
}

// MR32 reads the lane after each one it writes (x reads y, w reads x): an
// upper instruction of the same pair that writes those lanes makes the
// lower instruction go first.
TEST(MvuPairAnalysis, Mr32ReadsTheNextLaneOfEachItWrites) {
  microVU& unit = mvutest::freshUnit(1);
  mVUinstrInfo& info = atPair(unit, 0);
  unit.compile.wordIndex = 1;
  unit.code = enc::ADDbc(enc::bz, enc::Y, 2, 5, 6);  // ADDz.y VF2, VF5, VF6
  mVUanalyzeUpperOp(unit, kFormBroadcast, false, false);
  unit.compile.wordIndex = 0;
  unit.code = enc::lowerGroup(1, 12, enc::X | enc::W, 4, 2);  // MR32.xw VF4, VF2
  mVUopTable.lower[unit.code >> 25](unit, mVUpass::Analyse);
  EXPECT_EQ(info.lowVfIn[0].reg, 2);
  EXPECT_TRUE(info.lowVfIn[0].x && info.lowVfIn[0].y);
  EXPECT_FALSE(info.lowVfIn[0].z || info.lowVfIn[0].w);
  mVUsettlePair(unit);
  EXPECT_TRUE(info.lowerFirst);
}

TEST(MvuPairAnalysis, CountdownsMergeByMaximumAndStopAtZero) {
  microVU& unit = mvutest::freshUnit(1);
  mVUpipeState& s = unit.compile.workState;
  s.viStall[3] = 2;
  s.viStall[0] = 5;  // VI0 and VF0 are never counted down
  s.vfStall[0][0] = 0x44;
  s.pStall = 3;
  s.rStall = 1;
  atPair(unit, 0);
  unit.compile.pairHazard.viTarget = 3;
  unit.compile.pairHazard.viCycles = 1;
  unit.compile.pairHazard.p = 2;
  mVUsettlePair(unit);  // no stall: merge only
  EXPECT_EQ(s.viStall[3], 2);
  EXPECT_EQ(s.pStall, 3);
  // A new P result while one is pending flips the P instance at once.
  EXPECT_EQ(unit.pInstance, 1u);
  unit.compile.pairHazard = mVUpairHazard{};
  mVUadvanceCycles(unit, 5);
  EXPECT_EQ(s.viStall[3], 0);
  EXPECT_EQ(s.viStall[0], 5);
  EXPECT_EQ(s.vfStall[0][0], 0x44);
  EXPECT_EQ(s.pStall, 0);
  EXPECT_EQ(s.rStall, 0);
  EXPECT_EQ(unit.pInstance, 0u);  // and again when it is ready
  // A pending XGKICK becomes due at the pair where its countdown ends.
  s.kickStall = 1;
  mVUinstrInfo& info = atPair(unit, 4);
  mVUadvanceCycles(unit, 1);
  EXPECT_TRUE(info.kickHere);
  EXPECT_EQ(info.kickDueAt, 4u * 8);
}

TEST(MvuPairAnalysis, BranchToTheNextPairIsDroppedUnlessItLinksOrSitsInASlot) {
  struct Case {
    u32 lower;
    int kind, link;
    u32 previousKind;
    bool dropped;
    u32 slotLower = enc::NOPL();  // the delay slot's lower word
    bool afterEbit = false;       // the pair before has the E bit
  };
  const Case cases[] = {
      {enc::B(1), kBranchB, 0, 0, true},
      {enc::B(2), kBranchB, 0, 0, false},
      {enc::B(0x7FF), kBranchB, 0, 0, false},  // offset -1
      {enc::BAL(3, 1), kBranchBAL, 3, 0, false},
      {enc::B(1), kBranchB, 0, kBranchIBEQ, false},
      {enc::B(1), kBranchB, 0, 0, false, enc::B(4)},          // a branch in its delay slot
      {enc::B(1), kBranchB, 0, 0, false, enc::NOPL(), true},  // in an E bit's delay slot
  };
  for (const Case& c : cases) {
    microVU& unit = mvutest::freshUnit(1);
    std::memcpy(vuMemory.vu1Micro + 6 * 8, &c.slotLower, 4);
    unit.compile.pairInfo[4].branchKind = c.previousKind;
    unit.compile.pairInfo[4].hasEbit = c.afterEbit;
    mVUinstrInfo& info = atPair(unit, 5);
    unit.compile.wordIndex = 10;  // the lower word
    unit.code = c.lower;
    mVUoptimizeBranch(unit, mVUpass::Analyse, c.kind, c.link);
    EXPECT_EQ(info.lowerIsNop, c.dropped) << std::hex << c.lower;
    EXPECT_EQ(unit.compile.pendingBranch, c.dropped ? 0 : c.kind);
    EXPECT_EQ(info.branchKind, c.dropped ? 0u : static_cast<u32>(c.kind));
    unit.compile.pendingBranch = 0;
    mVUoptimizeBranch(unit, mVUpass::FlagScan, c.kind, c.link);
    EXPECT_EQ(unit.compile.pendingBranch, c.dropped ? 0 : c.kind);
  }
}

TEST(MvuPairAnalysis, BranchTargetsWrapWithinMicroMemory) {
  microVU& unit = mvutest::freshUnit(0);
  const u32 forward = enc::B(3);
  const u32 backward = enc::B(0x7FE);
  std::memcpy(vuMemory.vu0Micro + 0xFF0, &forward, 4);
  const u32 word = 0xFF0 / 4;
  EXPECT_EQ(mVUbranchTarget(unit, word), 0x010u);  // (0x3FC + 2 + 6) & 0x3FF
  EXPECT_EQ(mVUafterDelaySlot(unit, word), 0x000u);
  std::memcpy(vuMemory.vu0Micro + 0x10, &backward, 4);
  EXPECT_EQ(mVUbranchTarget(unit, 4), 0x8u);  // offset -2 from 0x18
}

// A conditional branch right after a write of its operand reads the value
// from before it; writes of the operand in the pairs before that, one after
// another without a stall, move that back to the value from before the first
// of them. The first writing pair saves the old value.
TEST(MvuPairAnalysis, BranchViDelay) {
  struct Case {
    const char* name;
    u8 writes[3];  // VI written by the pair 3, 2 and 1 back (0 none)
    u8 stallAt;    // pairs back whose pair stalled 1 cycle (0 none)
    bool delayed;  // the writes are ones the branch does not see yet
    u8 branchStall;
    bool fromMem;
    int savedBack;  // pairs back of the pair marked saveVi (0 none)
  };
  const Case cases[] = {
      {"write right before", {0, 0, 1}, 0, true, 0, true, 1},
      {"writes two and one back", {0, 1, 1}, 0, true, 0, true, 2},
      {"writes three, two and one back", {1, 1, 1}, 0, true, 0, true, 3},
      {"write two back only", {0, 1, 0}, 0, true, 0, false, 0},
      {"write three back and right before: only the latter", {1, 0, 1}, 0, true, 0, true, 1},
      {"another register between", {1, 2, 1}, 0, true, 0, true, 1},
      {"write right before that the branch sees (a load, a flag read)", {0, 0, 1}, 0, false, 0, false, 0},
      {"the branch pair stalls", {0, 0, 1}, 0, true, 2, false, 0},
      {"a stall two back ends the run there", {1, 1, 1}, 2, true, 0, true, 2},
      {"a stall right before ends the run there", {1, 1, 1}, 1, true, 0, true, 1},
  };
  for (const Case& c : cases) {
    microVU& unit = mvutest::freshUnit(1);
    for (u32 k = 0; k < 3; ++k) {
      mVUinstrInfo& p = unit.compile.pairInfo[10 + k];
      p = mVUinstrInfo{};
      if (c.writes[k]) {
        p.lowViOut = {c.writes[k], 1};
        p.viDelayWrite = c.delayed;
      }
      if (c.stallAt == 3 - k) p.stallCycles = 1;
    }
    unit.compile.pairInfo[9] = mVUinstrInfo{};
    mVUinstrInfo& branch = atPair(unit, 13);
    unit.compile.pairCount = 13;
    branch.stallCycles = c.branchStall;
    bool fromMem = false;
    mVUbranchViDelay(unit, 1, &fromMem);
    EXPECT_EQ(fromMem, c.fromMem) << c.name;
    for (u32 back = 1; back <= 3; ++back) {
      EXPECT_EQ(unit.compile.pairInfo[13 - back].saveVi, static_cast<int>(back) == c.savedBack)
          << c.name << " " << back;
    }
  }
}

TEST(MvuPairAnalysis, BranchViDelayAtTheBlockStart) {
  // The block started one pair back, with a write of VI1 that continues a
  // run of writes from the delay slot that ended the previous block when
  // that block saved VI1 (and the pair did not stall): the branch reads that
  // copy and nothing is saved again. Otherwise the pair saves VI1 itself.
  struct Case {
    u8 saved;
    u8 stall;
    bool fromPreviousBlock;
  };
  for (const Case& c : {Case{1, 0, true}, Case{2, 0, false}, Case{1, 1, false}}) {
    microVU& unit = mvutest::freshUnit(1);
    mVUblock key{};
    key.entryState.viSaved = c.saved;
    unit.compile.block = &key;
    unit.compile.pairInfo[20] = mVUinstrInfo{};
    unit.compile.pairInfo[20].lowViOut = {1, 1};
    unit.compile.pairInfo[20].viDelayWrite = true;
    unit.compile.pairInfo[20].stallCycles = c.stall;
    atPair(unit, 21);
    unit.compile.pairCount = 1;  // the block started at pair 20
    bool fromMem = false;
    mVUbranchViDelay(unit, 1, &fromMem);
    EXPECT_TRUE(fromMem);
    EXPECT_EQ(unit.compile.pairInfo[20].saveVi, !c.fromPreviousBlock) << int(c.saved);
    unit.compile.block = nullptr;
  }
}

}  // namespace
