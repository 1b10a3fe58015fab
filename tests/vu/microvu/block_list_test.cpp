// Block lists: the quick-key and exact searches, registration, and the
// normalisation of a block's end state.
#include <gtest/gtest.h>

#include <cstring>

#include "recompiler_fixture.h"
#include "vu/microvu/mvu_block_list.h"
#include "vu/microvu/mvu_unit.h"

namespace mvutest {
namespace {

// Googletest builds a new fixture object for each test, so every test starts with its own empty
// list. Lookups still go through the shared microVU1, whose compile scratch supplies the state to
// register and the flag option.
class BlockListTest : public RecompilerTest {
 protected:
  // Registers a block for `state` as the compiler does, through an image.
  mVUblock* add(const mVUpipeState& state, u8* code) {
    // findOrAdd takes its input from the scratch, so each field it may copy is set here first. On
    // a hit the existing block comes back and `code` is dropped, which is why tests can compare
    // returned pointers.
    mVUcompileScratch& scratch = microVU1.compile;
    scratch.workState = state;
    scratch.endState = mVUpipeState{};
    scratch.codeStart = code;
    scratch.targetCache = nullptr;
    return mVUblockList::findOrAdd(&list, microVU1, &scratch);
  }
  void TearDown() override {
    // The list's blocks are freed here; the list object itself is ours.
    for (mVUblock* b = list.quickHead; b;) {
      mVUblock* n = b->next;
      delete b;
      b = n;
    }
    for (mVUblock* b = list.exactHead; b;) {
      mVUblock* n = b->next;
      delete b;
      b = n;
    }
    RecompilerTest::TearDown();
  }
  mVUblockList list;
  // Only the addresses of these bytes matter: they stand for distinct code starts and are never
  // executed.
  u8 codeA = 0, codeB = 0, codeC = 0;
};

TEST_F(BlockListTest, QuickStatesMatchOnTheirFirstEightBytesOnly) {
  mVUpipeState a = stateWithKey(0, 0x04, 5);
  mVUpipeState b = a;  // bytes 8-95 differ, the key (bytes 0-7) does not
  b.kickRun = 6;
  b.viStall[3] = 2;
  b.vfStall[31][1] = 0x40;  // byte 95
  mVUblock* first = add(a, &codeA);
  EXPECT_EQ(add(b, &codeB), first);
  EXPECT_EQ(list.quickKeys.size(), 1u);
  EXPECT_EQ(first->codeStart, &codeA);
}

// Both states must stay registered side by side: if the exact compare skipped kickRun, the second
// add would return the first block.
TEST_F(BlockListTest, KickRunDiffersForTheExactCompareButNotForTheQuickKey) {
  const mVUpipeState a = stateWithKey(kExactFlagsForTest, 0, 100);
  const mVUpipeState b = stateWithKey(kExactFlagsForTest, 0, 101);
  EXPECT_EQ(mVUquickKey(a) & 0xFFFFFFFF, mVUquickKey(b) & 0xFFFFFFFF);
  mVUblock* first = add(a, &codeA);
  mVUblock* second = add(b, &codeB);
  EXPECT_NE(first, second);
  EXPECT_EQ(list.find(microVU1, a), first);
  EXPECT_EQ(list.find(microVU1, b), second);
}

TEST_F(BlockListTest, FlagOptimisationIgnoresTheMacBitsOfTheQuickKey) {
  struct Case {
    u64 a, b;
    bool withOption, withoutOption;
  };
  // Columns: two keys, then the expected match with the option on and off. The option masks bits
  // 0x0002, 0x1000 and 0x2000, so 0x3002 equals 0 with it; a neighbour such as 0x0001 or 0x4000
  // still separates the keys.
  const Case cases[] = {
      {0x0000, 0x0000, true, true},        {0x0000, 0x0002, true, false},  {0x0000, 0x1000, true, false},
      {0x0000, 0x2000, true, false},       {0x3002, 0x0000, true, false},  {0x0000, 0x0001, false, false},
      {0x0000, 0x0004, false, false},      {0x0000, 0x4000, false, false}, {0x0000, 0x0800, false, false},
      {0x00FF00000000, 0x0, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mVUquickKeysMatch(c.a, c.b, true), c.withOption) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(mVUquickKeysMatch(c.a, c.b, false), c.withoutOption) << std::hex << c.a << " " << c.b;
  }
  // Through a list: a state with exactFlagMask 0 finds a block whose key
  // differs in the MAC write slot only when the option is on.
  mVUblock* block = add(stateWithKey(0, 0x10), &codeA);
  const mVUpipeState probe = stateWithKey(0, 0x20);
  // The option is read at lookup time, so switching it after registration changes the result for
  // the same list.
  microVU1.compile.flagOptimise = 0;
  EXPECT_EQ(list.find(microVU1, probe), nullptr);
  microVU1.compile.flagOptimise = 1;
  EXPECT_EQ(list.find(microVU1, probe), block);
}

TEST_F(BlockListTest, AnExactHitMovesToTheHeadOfItsChain) {
  mVUpipeState states[3];
  mVUblock* blocks[3];
  for (int i = 0; i < 3; ++i) {
    states[i] = stateWithKey(kExactFlagsForTest);
    // One differing stall byte makes three exact states, so each add misses and appends at the
    // tail: 0, 1, 2.
    states[i].vfStall[10][0] = static_cast<u8>(i + 1);
    blocks[i] = add(states[i], &codeA);
  }
  ASSERT_EQ(list.exactHead, blocks[0]);
  EXPECT_EQ(list.find(microVU1, states[2]), blocks[2]);
  EXPECT_EQ(list.exactHead, blocks[2]);
  EXPECT_EQ(list.exactHead->next, blocks[0]);
  EXPECT_EQ(blocks[0]->next, blocks[1]);
  // Moving the tail block to the head gives 2, 0, 1. The tail must step back to block 1 and its
  // next must be cleared, or the chain would become a loop.
  EXPECT_EQ(list.exactTail, blocks[1]);
  EXPECT_EQ(blocks[1]->next, nullptr);
  // A quick state never consults the exact chain.
  EXPECT_EQ(list.quickHead, nullptr);
  // Exact blocks enter their keys here too, although the quick chain stays empty.
  EXPECT_EQ(list.quickKeys.size(), 3u);
}

TEST_F(BlockListTest, RegistrationCopiesTheWholeImage) {
  mVUcompileScratch& scratch = microVU1.compile;
  scratch.workState = stateWithKey(0, 0x44, 9);
  // The end state differs from the work state, so a copy that mixed up the two would fail the byte
  // compare.
  scratch.endState = stateWithKey(3, 0x08);
  scratch.codeStart = &codeC;
  scratch.targetCache = nullptr;
  mVUblock* block = mVUblockList::findOrAdd(&list, microVU1, &scratch);
  EXPECT_EQ(std::memcmp(block, &scratch, kBlockImageBytes), 0);
  EXPECT_EQ(block->next, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
}

TEST_F(BlockListTest, EndStateNormalisationDropsLatenciesOfOne) {
  struct Case {
    u8 qStall, pStall, rStall;
    u8 vfByte, viStall;
    u32 qInstance, pInstance;
    // expected
    u8 qAfter, pAfter, vfAfter, viAfter;
    u32 qInstanceAfter, pInstanceAfter;
  };
  // A latency of 1 becomes 0, and for Q and P that also flips the instance: row one takes
  // qInstance 0 to 1, row four takes both from 1 to 0. Larger latencies stay as they are. The two
  // nibbles of a VF byte are handled separately, so 0x21 becomes 0x20 and 0x12 becomes 0x02.
  const Case cases[] = {
      {1, 0, 3, 0x11, 1, 0, 0, /**/ 0, 0, 0x00, 0, 1, 0},
      {2, 1, 1, 0x21, 2, 0, 1, /**/ 2, 0, 0x20, 2, 0, 0},
      {0, 2, 0, 0x12, 0, 1, 0, /**/ 0, 2, 0x02, 0, 1, 0},
      {1, 1, 0, 0x44, 15, 1, 1, /**/ 0, 0, 0x44, 15, 0, 0},
  };
  for (const Case& c : cases) {
    // A reference, because normalisation edits the unit's work state in place and the checks below
    // read the result through it.
    mVUpipeState& s = microVU1.compile.workState;
    s = mVUpipeState{};
    s.qStall = c.qStall;
    s.pStall = c.pStall;
    s.rStall = c.rStall;
    s.vfStall[5][0] = c.vfByte;
    s.vfStall[5][1] = c.vfByte;
    s.viStall[7] = c.viStall;
    microVU1.qInstance = c.qInstance;
    microVU1.pInstance = c.pInstance;
    mVUnormalizeEndState(microVU1);
    EXPECT_EQ(s.qStall, c.qAfter);
    EXPECT_EQ(s.pStall, c.pAfter);
    EXPECT_EQ(s.rStall, 0);
    EXPECT_EQ(s.vfStall[5][0], c.vfAfter);
    EXPECT_EQ(s.vfStall[5][1], c.vfAfter);
    EXPECT_EQ(s.viStall[7], c.viAfter);
    EXPECT_EQ(microVU1.qInstance, c.qInstanceAfter);
    EXPECT_EQ(microVU1.pInstance, c.pInstanceAfter);
  }
}

}  // namespace
}  // namespace mvutest
