// The providers' bookkeeping around a run: cycle accounting at the exit,
// the code-cache limit, ClearRange, forgetting the last state, and the slots
// that must do nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/assertion.h"
#include "recompiler_fixture.h"
#include "common/emitter/x86_emitter.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_providers.h"
#include "vu/vu_context.h"
#include "vu/vu_thread_state.h"

namespace mvutest {
namespace {

class ProviderTest : public RecompilerTest {};

TEST_F(ProviderTest, TheExitCountsTheCyclesRunAndNeverMoreThanTheBudget) {
  // `cyclesLeft` is what remained of `budget` at the exit, and `ran` is the budget minus that
  // remainder, with a negative remainder taken as zero: 1000 with 12 left gives 988, 1000 with -7
  // left gives 1000.
  struct Case {
    u32 budget;
    s32 cyclesLeft;
    u32 ran;
  };
  // The INT_MIN row guards the order of the arithmetic: subtracting it from 0x7FFFFFFF before
  // clamping would overflow a signed 32-bit value.
  const Case cases[] = {
      {1000, -7, 1000}, {1000, 12, 988},
      {1000, 1000, 0},  {1000, 0, 1000},
      {0, -1, 0},       {0x7FFFFFFF, INT_MIN, 0x7FFFFFFF},
      {5, -100000, 5},  {0x7FFFFFFF, 1, 0x7FFFFFFE},
  };
  for (const Case& c : cases) {
    for (microVU* unit : {&microVU0, &microVU1}) {
      VUContext& vu = mVUcontext(*unit);
      vu.cycle = 50;
      unit->cycleBudget = c.budget;
      unit->cyclesLeft = c.cyclesLeft;
      // The exit takes the emitter's position as the unit's new `emitPosition`, so the emitter
      // must stand in this unit's own cache before each call; the loop alternates between two
      // units.
      x86Emitter::SetEmitPtr(unit->emitPosition);
      mVUleaveProgram(*unit);
      EXPECT_EQ(vu.cycle, 50u + c.ran) << c.budget << " " << c.cyclesLeft;
      // After the exit the field no longer holds a remainder: it carries the number of cycles that
      // ran.
      EXPECT_EQ(static_cast<u32>(unit->cyclesLeft), c.ran);
    }
  }
}

TEST_F(ProviderTest, TheExitRestartsAtTheCacheLimitAndNotOneByteBelow) {
  struct Case {
    s64 offsetFromLimit;  // where the emitter stands at the exit
    bool restarts;
  };
  for (const Case& c : {Case{0, true}, Case{-1, false}, Case{1, true}, Case{-40, false}}) {
    // A restart empties the lists and rewinds the cache, so each case needs a fresh fixture.
    TearDown();
    SetUp();
    enterVu1(0x40);
    // The limit is pulled down to 64 bytes past the code already emitted, so even the -40 case
    // stands 24 bytes beyond it and no case has to fill the cache.
    microVU1.cacheLimit = microVU1.emitPosition + 64;
    u8* at = microVU1.cacheLimit + c.offsetFromLimit;
    x86Emitter::SetEmitPtr(at);
    mVUleaveProgram(microVU1);
    if (c.restarts) {
      EXPECT_EQ(microVU1.emitPosition, microVU1.programArea) << c.offsetFromLimit;
      // The list object outlives the restart; only its programs go, which is why it can still be
      // dereferenced here.
      EXPECT_TRUE(microVU1.programLists[0x40 / 8]->empty());
      EXPECT_EQ(microVU1.quickSlots[0x40 / 8].program, nullptr);
      EXPECT_EQ(microVU1.cleared, 1);
      EXPECT_EQ(microVU1.programSerial, 0u);
      EXPECT_EQ(logged.back(), "3/6 microVU1: Program cache limit reached.");
    } else {
      EXPECT_EQ(microVU1.emitPosition, at) << c.offsetFromLimit;
      EXPECT_EQ(microVU1.programLists[0x40 / 8]->size(), 1u);
    }
  }
}

TEST_F(ProviderTest, AnExitBelowTheProgramAreaRestartsToo) {
  enterVu1(0x40);
  // One byte under the area is far below the limit, so this passes only if the exit checks the
  // lower bound as well.
  x86Emitter::SetEmitPtr(microVU1.programArea - 1);
  mVUleaveProgram(microVU1);
  EXPECT_EQ(microVU1.emitPosition, microVU1.programArea);
  EXPECT_TRUE(microVU1.programLists[0x40 / 8]->empty());
}

TEST_F(ProviderTest, ClearRangeDropsTheQuickSlotsOnceAndKeepsThePrograms) {
  enterVu1(0x40);
  microVU1.lastState = stateWithKey(0, 0x04);
  mVUclearRange(microVU1);
  EXPECT_EQ(microVU1.cleared, 1);
  EXPECT_EQ(microVU1.lastState.flagSlots, 0);
  EXPECT_EQ(microVU1.quickSlots[8].program, nullptr);
  EXPECT_EQ(microVU1.programLists[8]->size(), 1u);

  // Again, and right after a restart: nothing changes, not even the last
  // state.
  microVU1.lastState = stateWithKey(0, 0x08);
  // `cleared` is still 1 here, which makes the call return early; the 0x08 planted above would be
  // zeroed if it did not.
  mVUclearRange(microVU1);
  EXPECT_EQ(microVU1.lastState.flagSlots, 0x08);
  recVU1.Reset();
  microVU1.lastState = stateWithKey(0, 0x0C);
  recVU1.ClearRange(0, 0);
  EXPECT_EQ(microVU1.lastState.flagSlots, 0x0C);
}

TEST_F(ProviderTest, ForgettingTheLastStateOnlyWhileProgramsAreInUse) {
  // While `cleared` is 1 the request is ignored; an entry sets it back to 0.
  microVU1.cleared = 1;
  microVU1.lastState = stateWithKey(0, 0x04);
  mVUforgetLastStateVU1();
  EXPECT_EQ(microVU1.lastState.flagSlots, 0x04);
  microVU1.cleared = 0;
  mVUforgetLastStateVU1();
  EXPECT_EQ(microVU1.lastState.flagSlots, 0);
  microVU0.cleared = 0;
  microVU0.lastState = stateWithKey(7);
  mVUforgetLastStateVU0();
  EXPECT_EQ(microVU0.lastState.exactFlagMask, 0);
}

TEST_F(ProviderTest, ExecuteOfAStoppedUnitRunsNothing) {
  VUContext& vu0 = vu0Context();
  vu0.flags = kVuFlagMBitStop | kVuFlagEndInterrupt;
  // An arbitrary value that execution would overwrite, so finding it intact shows that no pair
  // ran.
  vu0.VI[REG_TPC].UL = 0x12;
  vpuStat() = 0;
  recVU0.Execute(100);
  EXPECT_EQ(vu0.flags, kVuFlagEndInterrupt);  // the M-bit mark is cleared all the same
  EXPECT_EQ(vu0.VI[REG_TPC].UL, 0x12u);
  EXPECT_EQ(vu0.cycle, 0u);
  vu1Regs.flags = kVuFlagEndInterrupt;
  recVU1.Execute(100);
  EXPECT_EQ(vu1Regs.flags, kVuFlagEndInterrupt);
  // The end-interrupt flag alone raises nothing: a stopped unit has no program end to report.
  EXPECT_EQ(vuThread().pendingInterrupts, 0u);
}

TEST_F(ProviderTest, NamesAndEmptySlots) {
  EXPECT_STREQ(recVU0.ShortName(), "mVU0");
  EXPECT_STREQ(recVU1.ShortName(), "mVU1");
  EXPECT_STREQ(recVU0.LongName(), "microVU0 Dozoviiler");
  EXPECT_STREQ(recVU1.LongName(), "microVU1 Dozoviiler");
  EXPECT_EQ(recVU0.CacheBytes(), 0u);
  // The last pair of VU1's micro memory, 0x4000 - 8; the VU0 value below is likewise 0x1000 - 8.
  // Both must arrive unchanged.
  recVU1.SetStartPC(0x3FF8);
  EXPECT_EQ(vu1Regs.startPC, 0x3FF8u);
  recVU0.SetStartPC(0xFF8);
  EXPECT_EQ(vu0Context().startPC, 0xFF8u);
}

// Kept at namespace scope because the prompt is a plain function that captures nothing; the test
// empties it before use.
std::vector<std::string> assertionTexts;
AssertionChoice recordAndIgnore(const char* text) {
  assertionTexts.emplace_back(text);
  // Ignore lets execution continue past the assertion, so the test also shows that the slot
  // returns by itself.
  return AssertionChoice::Ignore;
}

// Nothing sets the address the XGKICK resume routine continues at, so
// resuming would jump to null: the slot reports the broken invariant and
// returns instead.
TEST_F(ProviderTest, ResumingAfterAnXgkickWithoutAResumeAddressIsAnAssertion) {
  assertionTexts.clear();
  setAssertionPrompt(recordAndIgnore);
  // With VU1 stopped the slot returns before it looks at the resume address, so nothing is
  // recorded.
  vpuStat() = 0;
  recVU1.ResumeAfterXgkick();
  EXPECT_TRUE(assertionTexts.empty());
  vpuStat() = kVpuStatVu1Running;
  recVU1.ResumeAfterXgkick();
  // The prompt is restored before the ASSERT below, which leaves the test on failure and would
  // otherwise keep it installed for later tests.
  setAssertionPrompt(nullptr);
  ASSERT_EQ(assertionTexts.size(), 1u);
  EXPECT_NE(assertionTexts[0].find("XGKICK resume without a resume address"), std::string::npos);
  vpuStat() = 0;
}

}  // namespace
}  // namespace mvutest
