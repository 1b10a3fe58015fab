// The program cache: quick slots, the per-start lists with move to front,
// programs that survive or not a change of micro memory, and the jump cache.
#include <gtest/gtest.h>

#include <cstring>

#include "recompiler_fixture.h"
#include "vu/microvu/mvu_block_list.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_program_cache.h"
#include "vu/microvu/mvu_providers.h"
#include "vu/vu_context.h"
#include "vu/vu_memory.h"

namespace mvutest {
namespace {

class ProgramCacheTest : public RecompilerTest {
 protected:
  std::deque<mVUprogram*>& programsAt(u32 startPC) { return *microVU1.programLists[startPC / 8]; }
};

TEST_F(ProgramCacheTest, ASecondEntryWithTheSameMemoryIsAQuickHit) {
  pokeVu1(0x40, 0x11111111);
  u8* first = enterVu1(0x40);
  ASSERT_EQ(builder.built.size(), 1u);
  EXPECT_EQ(builder.built[0].startPC, 0x40u);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("4/6 microVU1: Cached Prog = [000] [PC=0040] [List=01] (Cache=0.000%)", 0), 0u)
      << logged[0];
  EXPECT_EQ(microVU1.quickSlots[8].program, programsAt(0x40).front());
  EXPECT_EQ(microVU1.cleared, 0);

  // Even a changed memory goes unnoticed while the quick slot stands: only
  // ClearRange or the memo make the entry look again.
  pokeVu1(0x40, 0x22222222);
  EXPECT_EQ(enterVu1(0x40), first);
  EXPECT_EQ(builder.built.size(), 1u);
  EXPECT_EQ(microVU1.programSerial, 1u);
  EXPECT_EQ(logged.size(), 1u);  // no new program, no new line
}

TEST_F(ProgramCacheTest, AfterClearRangeTheSameMemoryFindsTheOldProgram) {
  pokeVu1(0x40, 0x11111111);
  u8* first = enterVu1(0x40);
  mVUclearRange(microVU1);
  EXPECT_EQ(microVU1.cleared, 1);
  EXPECT_EQ(microVU1.quickSlots[8].program, nullptr);

  EXPECT_EQ(enterVu1(0x40), first);
  EXPECT_EQ(builder.built.size(), 1u);
  EXPECT_EQ(microVU1.programSerial, 1u);  // no new program
  EXPECT_EQ(microVU1.cleared, 0);
  EXPECT_EQ(programsAt(0x40).size(), 1u);
  EXPECT_EQ(logged.size(), 1u);
}

TEST_F(ProgramCacheTest, ChangesInsideAndOutsideTheRangesOfAProgram) {
  struct Case {
    u32 changedAt;
    bool newProgram;
  };
  // The counting compiler's programs cover the one pair at 0x40.
  for (const Case& c :
       {Case{0x38, false}, Case{0x40, true}, Case{0x44, true}, Case{0x48, false}, Case{0x3FFC, false}}) {
    TearDown();
    SetUp();
    pokeVu1(0x40, 0x11111111);
    pokeVu1(0x44, 0x22222222);
    enterVu1(0x40);
    mVUprogram* old = programsAt(0x40).front();
    mVUclearRange(microVU1);
    vuMemory.vu1Micro[c.changedAt] ^= 0xFF;
    enterVu1(0x40);
    if (c.newProgram) {
      ASSERT_EQ(programsAt(0x40).size(), 2u) << std::hex << c.changedAt;
      EXPECT_EQ(programsAt(0x40)[1], old);
      EXPECT_EQ(programsAt(0x40)[0]->serial, 1u);
      EXPECT_EQ(builder.built.size(), 2u);
      ASSERT_EQ(logged.size(), 2u);
      EXPECT_EQ(logged[1].rfind("4/6 microVU1: Cached Prog = [001] [PC=0040] [List=02]", 0), 0u) << logged[1];
    } else {
      EXPECT_EQ(programsAt(0x40).size(), 1u) << std::hex << c.changedAt;
      EXPECT_EQ(builder.built.size(), 1u);
    }
  }
}

TEST_F(ProgramCacheTest, TheProgramFoundLastMovesToTheFrontOfItsList) {
  // Two images at the same start give two programs; going back to the first
  // image finds it behind the second and moves it to the front.
  pokeVu1(0x0, 0xAAAA);
  enterVu1(0);
  mVUprogram* a = programsAt(0).front();
  mVUclearRange(microVU1);
  pokeVu1(0x0, 0xBBBB);
  enterVu1(0);
  mVUprogram* b = programsAt(0).front();
  ASSERT_NE(a, b);
  ASSERT_EQ(programsAt(0)[1], a);

  mVUclearRange(microVU1);
  pokeVu1(0x0, 0xAAAA);
  enterVu1(0);
  EXPECT_EQ(programsAt(0)[0], a);
  EXPECT_EQ(programsAt(0)[1], b);
  EXPECT_EQ(microVU1.quickSlots[0].program, a);
  EXPECT_EQ(builder.built.size(), 2u);
}

TEST_F(ProgramCacheTest, AnOutOfRangeStartUsesBlockZero) {
  vu1Regs.startPC = 0;
  mVUenterProgramVU1(0x4000, 10);
  mVUleaveProgram(microVU1);
  ASSERT_EQ(builder.built.size(), 1u);
  EXPECT_EQ(builder.built[0].startPC, 0u);
  EXPECT_NE(microVU1.currentProgram->blockLists[0], nullptr);
}

TEST_F(ProgramCacheTest, TheEntrySearchesWithTheLastStateAndSetsTheBudget) {
  microVU1.lastState = stateWithKey(0, 0x08, 3);
  enterVu1(0x10, 777);
  ASSERT_EQ(builder.built.size(), 1u);
  EXPECT_EQ(builder.built[0].state.flagSlots, 0x08);
  EXPECT_EQ(microVU1.cycleBudget, 777u);
  // The same start with another state is another block of the same program.
  microVU1.lastState = stateWithKey(0, 0x0C);
  enterVu1(0x10);
  EXPECT_EQ(builder.built.size(), 2u);
  EXPECT_EQ(microVU1.programSerial, 1u);
}

TEST_F(ProgramCacheTest, AJumpCacheEntryHoldsWhileTheTargetsQuickSlotNamesItsProgram) {
  // A block that ends in a computed jump, with its end state.
  enterVu1(0x0);
  mVUblock* jumper = microVU1.compile.block;
  jumper->targetCache = new mVUjumpCache{};
  jumper->endState = stateWithKey(0, 0x04);

  u8* target = mVUresolveJumpVU1(0x80, jumper);
  ASSERT_EQ(builder.built.size(), 2u);
  EXPECT_EQ(builder.built[1].startPC, 0x80u);
  EXPECT_EQ(builder.built[1].state.flagSlots, 0x04);  // searched with the end state
  EXPECT_EQ(vu1Regs.startPC, 0x80u);
  const mVUjumpCacheEntry& entry = jumper->targetCache->entries[0x80 / 8];
  EXPECT_EQ(entry.entryCode, target);
  EXPECT_EQ(entry.program, microVU1.quickSlots[0x80 / 8].program);

  // Cached: no search at all, even with the target's block list gone.
  mVUblockList* saved = entry.program->blockLists[0x80 / 8];
  entry.program->blockLists[0x80 / 8] = nullptr;
  EXPECT_EQ(mVUresolveJumpVU1(0x80, jumper), target);
  entry.program->blockLists[0x80 / 8] = saved;

  // A micro write clears the quick slots: the entry no longer counts and is
  // refreshed by a search, which finds the same program and block again.
  mVUclearRange(microVU1);
  EXPECT_EQ(mVUresolveJumpVU1(0x80, jumper), target);
  EXPECT_EQ(builder.built.size(), 2u);
  EXPECT_EQ(entry.program, microVU1.quickSlots[0x80 / 8].program);
  EXPECT_NE(entry.program, nullptr);
}

}  // namespace
}  // namespace mvutest
