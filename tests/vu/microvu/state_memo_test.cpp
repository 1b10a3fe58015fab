// The VU1 state memo: quick slots stashed under the image they were used
// with and handed back when that image returns, as long as nothing was
// compiled in between.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vu/microvu/state_memo.h"
#include "external/zorvu/shim/vu_bridge.h"
#include "external/zorvu/shim/zorbridge.h"
#include "run_support.h"
#include "vu/microvu/mvu_compile_queue.h"
#include "recompiler_fixture.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_providers.h"
#include "vu/switches.h"
#include "vu/vu_memory.h"

namespace mvutest {
namespace {

class StateMemoTest : public RecompilerTest {
 protected:
  // Uploads an image: every word of micro memory is `seed` plus its index.
  static void upload(u32 seed) {
    for (u32 i = 0; i < kVu1MicroSizeForTest; i += 4) pokeVu1(i, seed + i);
    memo().OnMicroWritten(0, kVu1MicroSizeForTest);
  }
  static ZorvuStateMemo& memo() { return zorvuStateMemo(); }
  static mVUprogram* quick(u32 startPC) { return microVU1.quickSlots[startPC / 8].program; }
  static mVUprogram* programAt(u32 startPC) { return microVU1.programLists[startPC / 8]->front(); }
};

TEST_F(StateMemoTest, AnImageThatComesBackGetsItsQuickSlotsBack) {
  upload(0xA000);
  enterVu1(0x0);
  enterVu1(0x100);
  mVUprogram* a0 = programAt(0x0);
  mVUprogram* a1 = programAt(0x100);
  upload(0xB000);
  EXPECT_EQ(quick(0x0), nullptr);
  EXPECT_EQ(quick(0x100), nullptr);
  upload(0xA000);
  EXPECT_EQ(quick(0x0), a0);
  EXPECT_EQ(quick(0x100), a1);
  EXPECT_EQ(microVU1.quickSlots[0x100 / 8].blockList, a1->blockLists[0x100 / 8]);
  EXPECT_EQ(microVU1.cleared, 0);
  EXPECT_EQ(builder.built.size(), 2u);
}

TEST_F(StateMemoTest, ACompileInBetweenMakesTheSnapshotStale) {
  upload(0xA000);
  enterVu1(0x0);
  upload(0xB000);
  enterVu1(0x0);  // compiles B's program: the emit position moves
  upload(0xA000);
  EXPECT_EQ(quick(0x0), nullptr);
  const auto& entryA = memo().lastEntry;
  ASSERT_NE(entryA, nullptr);
  EXPECT_TRUE(entryA->snapshot.empty());
  EXPECT_EQ(entryA->generation, microVU1.emitPosition);
  // The entry search still finds A's program by comparing ranges.
  mVUprogram* before = programAt(0x0);
  enterVu1(0x0);
  EXPECT_EQ(builder.built.size(), 2u);
  EXPECT_NE(programAt(0x0), before);  // A's program moved back to the front
}

TEST_F(StateMemoTest, AnUnchangedImageIsRestoredInTheSameCall) {
  upload(0xA000);
  enterVu1(0x40);
  mVUprogram* program = programAt(0x40);
  upload(0xA000);
  EXPECT_EQ(quick(0x40), program);
  EXPECT_EQ(memo().entries.size(), 1u);
  EXPECT_EQ(memo().lastEntry->snapshot.size(), 1u);
}

TEST_F(StateMemoTest, VerificationSkipsASnapshotProgramThatNoLongerMatches) {
  for (bool verify : {false, true}) {
    TearDown();
    SetUp();
    memo().verify = verify;
    upload(0xA000);
    // Compiled from memory the host changed without telling: its copy is
    // not image A.
    pokeVu1(0x0, 0xDEAD);
    enterVu1(0x0);
    mVUprogram* stale = programAt(0x0);
    pokeVu1(0x0, 0xA000);
    enterVu1(0x100);
    mVUprogram* good = programAt(0x100);
    upload(0xB000);
    upload(0xA000);
    EXPECT_EQ(quick(0x100), good) << verify;
    EXPECT_EQ(quick(0x0), verify ? nullptr : stale) << verify;
  }
}

TEST_F(StateMemoTest, WithTheMemoOffAWriteOnlyDropsTheQuickSlots) {
  memo().enabled = false;
  upload(0xA000);
  enterVu1(0x0);
  ASSERT_NE(quick(0x0), nullptr);
  microVU1.lastState = stateWithKey(0, 0x04);
  upload(0xB000);
  EXPECT_EQ(quick(0x0), nullptr);
  EXPECT_EQ(microVU1.cleared, 1);
  EXPECT_EQ(microVU1.lastState.flagSlots, 0);
  EXPECT_TRUE(memo().entries.empty());
  // Cleared already (as after a restart): nothing changes.
  microVU1.lastState = stateWithKey(0, 0x08);
  upload(0xA000);
  EXPECT_EQ(microVU1.lastState.flagSlots, 0x08);
}

TEST_F(StateMemoTest, AFullMapIsEmptiedBeforeTheLookup) {
  for (u64 i = 0; i < ZorvuStateMemo::kMaxEntries; ++i) {
    memo().entries.emplace(MemoKey{i, ~i}, std::make_unique<ZorvuStateMemo::Entry>());
  }
  memo().lastEntry = memo().entries.begin()->second.get();
  memo().lastEmitPosition = microVU1.emitPosition;
  upload(0xA000);
  EXPECT_EQ(memo().entries.size(), 1u);
  EXPECT_EQ(memo().lastEntry, memo().entries.begin()->second.get());
}

// A deterministic compile after a restart can bring the emit position and
// the program serial back to what the memo saw last, so the memo cannot
// tell that the programs of its snapshots were freed. The restart clears
// the memo; under ASan the verification would otherwise read freed memory.
TEST_F(StateMemoTest, ARestartForgetsSnapshotsOfFreedPrograms) {
  memo().verify = true;
  upload(0xA000);
  enterVu1(0x0);   // A's program: serial 0, emit position G1
  upload(0xB000);  // A's snapshot {0: A's program}, generation G1
  recVU1.Reset();  // A's program is freed
  enterVu1(0x0);   // B's program compiles to the same size: G1 and serial 1 again
  upload(0xA000);
  EXPECT_EQ(quick(0x0), nullptr);
  EXPECT_EQ(memo().entries.size(), 1u);
  // A's program is compiled again rather than found.
  enterVu1(0x0);
  EXPECT_EQ(builder.built.size(), 3u);
}

TEST_F(StateMemoTest, ACacheFullRestartForgetsSnapshotsToo) {
  upload(0xA000);
  enterVu1(0x0);
  upload(0xB000);
  ASSERT_FALSE(memo().entries.empty());
  microVU1.cacheLimit = microVU1.emitPosition;
  enterVu1(0x0);  // the exit finds the cache full
  EXPECT_TRUE(memo().entries.empty());
  EXPECT_EQ(memo().lastEntry, nullptr);
}

// The memo's switches are read when the library is loaded (run again by
// ctest with the variables set).
TEST(StateMemoSwitchesTest, ComeFromTheEnvironmentAtLoad) {
  EXPECT_EQ(zorvuStateMemo().enabled, switchFromValue(std::getenv("ZORVU_STATE_MEMO"), true));
  EXPECT_EQ(zorvuStateMemo().verify, switchFromValue(std::getenv("ZORVU_STATE_MEMO_VERIFY"), false));
}

// Uploads that come and go, runs from two starts after each: the results do
// not depend on whether the memo hands programs back.
struct Step {
  u32 cycles;
  u32 running;
  u32 stat;
  bool operator==(const Step&) const = default;
};

std::vector<Step> uploadAndRunThroughTheExports(bool memoOn) {
  forgetVuInitialisationForTesting();
  zorb_vu_config config{};
  config.vu1_recompiler = 1;
  config.vu0_recompiler = 1;
  char text[128];
  EXPECT_EQ(zorb_vu_init(&config, text, sizeof text), 1) << text;
  zorvuStateMemo().enabled = memoOn;
  std::vector<Step> steps;
  const u32 programLengths[] = {10, 20, 10, 5, 20, 10, 5};
  for (u32 length : programLengths) {
    std::memset(zorb_vu_code_mem(), 0, kVu1MicroSizeForTest);
    writeNopProgram(zorb_vu_code_mem(), 0x0, length);
    writeNopProgram(zorb_vu_code_mem(), 0x200, length + 3);
    zorb_vu_micro_written(0, kVu1MicroSizeForTest);
    for (u32 start : {0x0u, 0x200u, 0x0u}) {
      const u32 cycles = zorb_vu_execute(start, 0);  // stops at its first block
      const u32 running = static_cast<u32>(zorb_vu_running());
      steps.push_back({cycles + zorb_vu_continue(1000), running, zorb_vu_vpu_stat()});
    }
  }
  forgetVuInitialisationForTesting();
  return steps;
}

TEST_F(StateMemoTest, ResultsAreTheSameWithTheMemoOnAndOff) {
  setBlockBuilderForTesting(nullptr);
  const std::vector<Step> withMemo = uploadAndRunThroughTheExports(true);
  const std::vector<Step> withoutMemo = uploadAndRunThroughTheExports(false);
  ASSERT_EQ(withMemo.size(), 21u);
  EXPECT_EQ(withMemo, withoutMemo);
  EXPECT_EQ(withMemo[0], (Step{10, 1, 0}));
  EXPECT_EQ(withMemo[1], (Step{13, 1, 0}));
  EXPECT_EQ(withMemo[9], (Step{5, 1, 0}));
}

}  // namespace
}  // namespace mvutest
