// Flag instances: the slot lookups, the instance pass over hand-built pair
// records (entry slots, FSSET, the flag-update option, the end window) and
// the flag-read scan over micro code, including code that never ends.
#include "vu/microvu/mvu_flag_instances.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_encoder.h"
#include "vu/vu_memory.h"

namespace {

TEST(MvuFlagInstances, LatestSlotAt) {
  struct Case {
    s32 table[4];
    s32 c;
    s32 slot;
  };
  const Case cases[] = {
      {{-1, -1, -1, -1}, 100, 0}, {{0, 1, 2, 3}, 2, 2},  {{0, 1, 2, 3}, 0x7FFFFFFF, 3},
      {{-1, 0, 4, 5}, 3, 1},      {{-1, 0, 4, 5}, 4, 2}, {{6, 6, -1, 2}, 7, 0},  // ties: the lowest slot
      {{9, 8, 7, 6}, 5, 0},                                                      // nothing yet: slot 0
  };
  for (const Case& c : cases) EXPECT_EQ(latestSlotAt(c.table, c.c), c.slot);
}

TEST(MvuFlagInstances, SlotsAhead) {
  struct Case {
    s32 table[4];
    s32 c;
    s32 slots[4];
    s32 changes;
  };
  const Case cases[] = {
      {{-1, 0, 4, 5}, 3, {1, 2, 3, 3}, 3},
      {{0, 1, 2, 3}, 10, {3, 3, 3, 3}, 1},
      {{1, 2, 3, 4}, 1, {0, 1, 2, 3}, 4},
      {{-1, -1, 2, -1}, 0, {0, 0, 2, 2}, 2},
  };
  for (const Case& c : cases) {
    s32 slots[4];
    EXPECT_EQ(mVUflagSlotsAhead(c.table, slots, c.c), c.changes);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(slots[k], c.slots[k]) << k;
  }
}

// A block of `pairs` pairs at pair 0 whose key is `key`.
struct BlockFixture {
  microVU& unit;
  mVUblock key{};
  BlockFixture(int index, u32 pairs) : unit(mvutest::freshUnit(index)) {
    unit.compile.block = &key;
    unit.compile.startWord = 0;
    unit.compile.pairCount = pairs;
    for (u32 k = 0; k < pairs; ++k) unit.compile.pairInfo[k] = mVUinstrInfo{};
  }
  ~BlockFixture() { unit.compile.block = nullptr; }
  mVUinstrInfo& pair(u32 k) { return unit.compile.pairInfo[k]; }
};

TEST(MvuFlagInstances, EntrySlotsDecideTheFirstReadAndWrite) {
  BlockFixture b(1, 3);
  b.key.entryState.flagSlots = 2 << 2;  // next status instance: slot 2
  b.pair(1).statusInst.update = true;
  b.pair(2).statusInst.update = true;
  mVUflagTimeline t;
  mVUassignFlagInstances(b.unit, t, 0);
  EXPECT_EQ(b.pair(0).statusInst.readSlot, 1);  // {-1, 0, -1, -1}
  EXPECT_EQ(b.pair(1).statusInst.writeSlot, 2);
  EXPECT_EQ(b.pair(1).statusInst.lastSlot, 1);
  EXPECT_EQ(b.pair(2).statusInst.writeSlot, 3);
  EXPECT_EQ(t.statusAt[2], 1 + 4);
  EXPECT_EQ(t.statusAt[3], 2 + 4);
  EXPECT_EQ(t.cycles, 3);
  EXPECT_EQ((b.unit.compile.workState.flagSlots >> 2) & 3, 0);  // two updates after slot 2
  // A result is read 4 cycles after its pair; a stall counts as cycles.
  BlockFixture c(1, 6);
  c.pair(0).statusInst.update = true;
  c.pair(3).stallCycles = 1;
  mVUassignFlagInstances(c.unit, t, 0);
  EXPECT_EQ(c.pair(2).statusInst.readSlot, 3);  // the entry's instance
  EXPECT_EQ(c.pair(3).statusInst.readSlot, 0);  // pair 0's, at cycle 4
}

TEST(MvuFlagInstances, ExactEntryStartsFromFourKnownSlots) {
  BlockFixture b(0, 2);
  b.key.entryState.exactFlagMask = 7;
  b.key.entryState.flagSlots = 3 << 2 | 3 << 6;  // ignored when exact
  b.pair(0).macInst.update = true;
  b.pair(0).clipInst.update = true;
  b.unit.compile.workState.exactFlagMask = 7;
  mVUflagTimeline t;
  mVUassignFlagInstances(b.unit, t, 0);
  EXPECT_EQ(b.pair(0).macInst.writeSlot, 0);
  EXPECT_EQ(b.pair(0).clipInst.writeSlot, 0);
  EXPECT_EQ(b.pair(0).statusInst.readSlot, 0);
  EXPECT_EQ(t.macAt[0], 4);
  EXPECT_EQ(t.statusAt[3], 3);
  // Exact status and clip leave their slots out of the end state.
  EXPECT_EQ(b.unit.compile.workState.flagSlots, 1 << 4);
}

TEST(MvuFlagInstances, FssetDropsTheStatusUpdatesItOverwrites) {
  struct Case {
    const char* name;
    bool fssetUpdates;  // the FSSET pair's own upper instruction updates
    bool full0;         // pair 0 is already a full update
    bool updates[3];    // after the pass, status updates of pairs 0-2
    bool fulls[4];      // full updates of pairs 0-3
  };
  const Case cases[] = {
      {"FSSET pair without update", false, false, {false, false, true}, {false, false, true, false}},
      {"FSSET pair with update", true, false, {false, false, false}, {false, false, false, true}},
      {"walk stops at a full update", false, true, {true, false, true}, {true, false, true, false}},
  };
  for (const Case& c : cases) {
    BlockFixture b(1, 4);
    for (u32 k = 0; k < 3; ++k) b.pair(k).statusInst.update = true;
    b.pair(0).statusInst.fullUpdate = c.full0;
    b.pair(3).fssetOp = true;
    b.pair(3).statusInst.update = c.fssetUpdates;
    mVUflagTimeline t;
    mVUassignFlagInstances(b.unit, t, 0);
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(b.pair(k).statusInst.update, c.updates[k]) << c.name << k;
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(b.pair(k).statusInst.fullUpdate, c.fulls[k]) << c.name << k;
  }
  // Inside the end window of a block whose end needs exact status flags
  // FSSET removes nothing.
  BlockFixture b(1, 4);
  for (u32 k = 0; k < 3; ++k) b.pair(k).statusInst.update = true;
  b.pair(3).fssetOp = true;
  b.unit.compile.workState.exactFlagMask = 1;
  mVUflagTimeline t;
  mVUassignFlagInstances(b.unit, t, 1);
  for (u32 k = 0; k < 3; ++k) EXPECT_TRUE(b.pair(k).statusInst.update) << k;
}

TEST(MvuFlagInstances, FlagUpdateOptionKeepsOnlyFullUpdates) {
  for (u32 option : {0u, 1u}) {
    BlockFixture b(1, 4);
    for (u32 k = 0; k < 4; ++k) b.pair(k).statusInst.update = true;
    b.pair(2).statusInst.fullUpdate = true;
    b.unit.compile.flagOptimise = option;
    mVUflagTimeline t;
    mVUassignFlagInstances(b.unit, t, 0);
    for (u32 k = 0; k < 4; ++k) {
      EXPECT_EQ(b.pair(k).statusInst.update, option == 0 || k == 2) << option << k;
    }
    EXPECT_EQ((b.unit.compile.workState.flagSlots >> 2) & 3, option ? 1 : 0);
  }
}

TEST(MvuFlagInstances, EndWindowAsksForTheLastUpdatesExactly) {
  BlockFixture b(1, 6);
  for (u32 k : {0u, 1u, 3u, 5u}) b.pair(k).statusInst.update = true;
  b.unit.compile.workState.exactFlagMask = 3;
  EXPECT_EQ(mVUflagWindow(b.unit), 4u);  // stops at pair 1, four pairs back
  for (u32 k = 0; k < 6; ++k) {
    const bool marked = k == 1 || k == 3 || k == 5;
    EXPECT_EQ(b.pair(k).statusInst.fullUpdate, marked) << k;
    EXPECT_EQ(b.pair(k).macInst.update, marked) << k;
  }
  BlockFixture c(1, 2);
  c.unit.compile.workState.exactFlagMask = 0;
  c.pair(1).statusInst.update = true;
  EXPECT_EQ(mVUflagWindow(c.unit), 2u);
  EXPECT_FALSE(c.pair(1).statusInst.fullUpdate);
}

void writePairs(int unit, u32 byteAddress, std::initializer_list<enc::Pair> pairs) {
  u8* micro = unit == 0 ? vuMemory.vu0Micro : vuMemory.vu1Micro;
  for (const enc::Pair& p : pairs) {
    std::memcpy(micro + byteAddress, &p.lower, 4);
    std::memcpy(micro + byteAddress + 4, &p.upper, 4);
    byteAddress += 8;
  }
}

void fillNops(int unit) {
  const u32 bytes = unit == 0 ? 0x1000 : 0x4000;
  for (u32 a = 0; a < bytes; a += 8) writePairs(unit, a, {{enc::NOPL(), enc::NOP()}});
}

TEST(MvuFlagInstances, ScanOfCodeThatNeverEndsStopsAndAssumesEveryFlagRead) {
  for (int index : {0, 1}) {
    fillNops(index);
    microVU& unit = mvutest::freshUnit(index);
    unit.compile.wordIndex = 6;
    unit.code = 0x1234;
    mVUscanFlagReadsFrom(unit, 0x40, 0, 0);
    EXPECT_EQ(unit.compile.workState.exactFlagMask, 7);
    EXPECT_EQ(unit.compile.wordIndex, 6u);
    EXPECT_EQ(unit.code, 0x1234u);
  }
}

TEST(MvuFlagInstances, ScanStopsAtEndsAndAfterFlagWrites) {
  struct Case {
    const char* name;
    u32 upper0;
  };
  // Neither an E bit (ending after its delay slot) nor a flag write
  // followed by four pairs reads any flag here. (A T bit marks every flag:
  // flag_read_scan_test.cpp.)
  const Case cases[] = {
      {"E bit", enc::NOP() | enc::kE},
      {"flag-writing upper instruction", enc::ADD(enc::XYZW, 1, 2, 3)},
  };
  for (const Case& c : cases) {
    fillNops(1);
    writePairs(1, 0x100, {{enc::NOPL(), c.upper0}});
    microVU& unit = mvutest::freshUnit(1);
    mVUscanFlagReadsFrom(unit, 0x100, 0, 0);
    EXPECT_EQ(unit.compile.workState.exactFlagMask, 0) << c.name;
  }
}

TEST(MvuFlagInstances, JumpSuccessorsNeedEveryFlagExactly) {
  for (u8 kind : {u8{kBranchJR}, u8{kBranchJALR}}) {
    microVU& unit = mvutest::freshUnit(1);
    unit.compile.wordIndex = 0x21;
    unit.compile.pendingBranch = kind;
    mVUmarkSuccessorFlagReads(unit);
    EXPECT_EQ(unit.compile.workState.exactFlagMask, 7);
    EXPECT_EQ(unit.compile.wordIndex, 0x21u);
  }
}

}  // namespace
