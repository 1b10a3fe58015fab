// Units run through their providers: the budget and the cycle counter, the
// end interrupt, and the code cache running full at the end of a run and in
// the middle of one.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "common/emitter/x86_emitter.h"
#include "recompiler_fixture.h"
#include "run_support.h"
#include "vu/microvu/mvu_block_builder.h"
#include "vu/microvu/mvu_block_list.h"
#include "vu/microvu/mvu_compile_queue.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_providers.h"
#include "vu/microvu/mvu_run_state.h"
#include "vu/vu_context.h"
#include "vu/vu_memory.h"
#include "vu/vu_thread_state.h"

namespace mvutest {
namespace {

using namespace x86Emitter;

class RunTest : public RecompilerTest {
 protected:
  void SetUp() override {
    RecompilerTest::SetUp();
    setBlockBuilderForTesting(nullptr);
  }
  // Starts VU1 at byte address `start` as the bridge does, and runs it.
  static void runVu1(u32 start, u32 cycles) {
    vpuStat() |= kVpuStatVu1Running;
    vu1Regs.VI[REG_TPC].UL = start / 8;
    recVU1.SetStartPC(start);
    recVU1.Execute(cycles);
  }
};

TEST_F(RunTest, ABlockRunsToItsEndAndTheBudgetBoundsTheCyclesCounted) {
  struct Case {
    u32 pairs;  // one block of that many cycles
    u32 budget;
    u64 counted;
    bool ends;
  };
  const Case cases[] = {
      {1007, 1000, 1000, true},                       // overran by 7: counts exactly the budget
      {988, 1000, 988, true},                         // 12 left over
      {40, 0xFFFFFFFF, 40, true},                     // a budget of 2^31 or more is clamped, not negative
      {40, 0x80000000, 40, true}, {40, 0, 0, false},  // no cycle left: stops before the first pair
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    writeNopProgram(vuMemory.vu1Micro, 0x100, c.pairs);
    vu1Regs.cycle = 500;
    runVu1(0x100, c.budget);
    EXPECT_EQ(vu1Regs.cycle, 500 + c.counted) << c.pairs << "/" << c.budget;
    EXPECT_EQ((vpuStat() & kVpuStatVu1Running) == 0, c.ends);
    EXPECT_EQ(vu1Regs.VI[REG_TPC].UL, c.ends ? 0x100 / 8 + c.pairs : 0x100u / 8);
    if (!c.ends) {
      // Still running, with the block's key as the state to resume with.
      EXPECT_EQ(std::memcmp(&microVU1.lastState,
                            &microVU1.programLists[0x100 / 8]->front()->blockLists[0x100 / 8]->quickHead->entryState,
                            sizeof(mVUpipeState)),
                0);
      runVu1(0x100, 100);
      EXPECT_EQ(vu1Regs.cycle, 500 + c.pairs);
    }
  }
}

TEST_F(RunTest, ProgramsRunOnBothUnits) {
  writeNopProgram(vuMemory.vu0Micro, 0x20, 5);
  VUContext& vu0 = vu0Context();
  vpuStat() = kVpuStatVu0Running;
  vu0.VI[REG_TPC].UL = 0x20 / 8;
  recVU0.SetStartPC(0x20);
  recVU0.Execute(100);
  EXPECT_EQ(vu0.cycle, 5u);
  EXPECT_EQ(vu0.VI[REG_TPC].UL, 0x20u / 8 + 5);
  EXPECT_EQ(vpuStat(), 0u);
  writeNopProgram(vuMemory.vu1Micro, 0, 3);
  runVu1(0, 100);
  EXPECT_EQ(vu1Regs.cycle, 3u);
  EXPECT_EQ(vu1Regs.VI[REG_TPC].UL, 3u);
  EXPECT_EQ(vpuStat() & kVpuStatVu1Running, 0u);
}

// A block that asks for the end interrupt, as the T-bit stop does.
u8* endInterruptBlock(microVU& unit, u32, const mVUpipeState*) {
  u8* const code = GetEmitPtr();
  VUContext& vu = mVUcontext(unit);
  EmitAluMemImm(OR, IndirectOperand::Absolute(&vu.flags).WithSize(4), kVuFlagEndInterrupt);
  mVUemitStoreRunState(unit);
  const u32 running = unit.index == 0 ? kVpuStatVu0Running : kVpuStatVu1Running;
  EmitAluMemImm(AND, IndirectOperand::Absolute(&vpuStat()).WithSize(4), static_cast<s32>(~running));
  EmitJccKnownTarget(kAlways, unit.exitFunc);
  return code;
}

TEST_F(RunTest, TheEndInterruptIsRaisedAndItsRequestCleared) {
  setBlockBuilderForTesting(endInterruptBlock);
  vuThread().pendingInterrupts = 0;
  runVu1(0, 10);
  EXPECT_EQ(vu1Regs.flags & kVuFlagEndInterrupt, 0u);
  EXPECT_EQ(vuThread().pendingInterrupts, 1u << 7);
  vpuStat() = kVpuStatVu0Running;
  recVU0.Execute(10);
  EXPECT_EQ(vu0Context().flags & kVuFlagEndInterrupt, 0u);
  EXPECT_EQ(vuThread().pendingInterrupts, (1u << 7) | (1u << 6));
}

TEST_F(RunTest, ACacheFullAtTheExitDropsTheProgramsAndKeepsTheRoutines) {
  const std::vector<u8> routines(microVU1.cacheBase, microVU1.programArea);
  microVU1.cacheLimit = microVU1.programArea + 1;
  writeNopProgram(vuMemory.vu1Micro, 0, 4);
  runVu1(0, 100);  // the exit routine restarts the unit while it runs
  EXPECT_EQ(vu1Regs.cycle, 4u);
  EXPECT_EQ(microVU1.emitPosition, microVU1.programArea);
  EXPECT_TRUE(microVU1.programLists[0]->empty());
  EXPECT_EQ(std::vector<u8>(microVU1.cacheBase, microVU1.programArea), routines);
  runVu1(0, 100);
  EXPECT_EQ(vu1Regs.cycle, 8u);
}

// A block at 0 that jumps to a computed address (0x100), as JR does: the
// run state is kept, the resolver answers with the code to continue at.
u8* targetCode = nullptr;
u8* computedJumpBlock(microVU& unit, u32 startPC, const mVUpipeState* state) {
  if (startPC != 0) return targetCode = mVUbuildBlock(unit, startPC, state);
  u8* const code = GetEmitPtr();
  mVUsetProgramRange(unit, 0, true);
  unit.compile.workState = *state;
  unit.compile.endState = mVUpipeState{};
  unit.compile.codeStart = code;
  unit.compile.targetCache = nullptr;
  mVUblock* block = mVUblockList::findOrAdd(unit.currentProgram->blockLists[0], unit, &unit.compile);
  block->targetCache = new mVUjumpCache{};
  mVUsetProgramRange(unit, 8, false);
  EmitStoreXmm(kMovapsSet, IndirectOperand::Absolute(unit.xmmSaveSlots[15]).WithSize(16), xmm15);
  EmitMovRegImm(ecx, 0x100, false);
  EmitMovRegImm64(rdx, reinterpret_cast<u64>(block), false);
  EmitCallWithRegArgs64(mVUresolveJumpVU1, rcx, rdx);
  EmitLoadXmm(kMovapsSet, xmm15, IndirectOperand::Absolute(unit.xmmSaveSlots[15]).WithSize(16));
  EmitJumpOrCallReg(kJump, rax);
  return code;
}

TEST_F(RunTest, AComputedJumpWithoutRoomResumesAtItsTargetInAnEmptiedCache) {
  for (bool room : {true, false}) {
    TearDown();
    SetUp();
    setBlockBuilderForTesting(computedJumpBlock);
    writeNopProgram(vuMemory.vu1Micro, 0x100, 6);
    vu1Regs.VI[REG_Q].F = 1.5f;
    vu1Regs.recPendingQ = std::bit_cast<u32>(2.5f);
    vu1Regs.VI[REG_P].F = 3.5f;
    vu1Regs.recPendingP = std::bit_cast<u32>(4.5f);
    for (u32 i = 0; i < 4; ++i) vu1Regs.microStatusFlags[i] = 0x40 + i;
    // Without room, the cache is full as soon as the jumping block is compiled.
    if (!room) microVU1.cacheLimit = microVU1.programArea + 1;
    runVu1(0, 100);
    EXPECT_EQ(vu1Regs.cycle, 6u) << room;
    EXPECT_EQ(vu1Regs.VI[REG_TPC].UL, 0x100u / 8 + 6) << room;
    EXPECT_EQ(vpuStat() & kVpuStatVu1Running, 0u);
    EXPECT_EQ(microVU1.outOfRoom, 0u);
    EXPECT_EQ(vu1Regs.VI[REG_Q].F, 1.5f);
    EXPECT_EQ(vu1Regs.recPendingQ, std::bit_cast<u32>(2.5f));
    EXPECT_EQ(vu1Regs.VI[REG_P].F, 3.5f);
    EXPECT_EQ(vu1Regs.recPendingP, std::bit_cast<u32>(4.5f));
    // The program end keeps the latest status instance, the one before the
    // block's first write slot (0), in all four.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(vu1Regs.microStatusFlags[i], 0x43u);
    // Without room the run left for the target, the jumping block's program
    // was dropped, and the target was compiled from the start of the area.
    EXPECT_EQ(microVU1.programLists[0]->size(), room ? 1u : 0u);
    EXPECT_EQ(targetCode == microVU1.programArea, !room);
  }
}

}  // namespace
}  // namespace mvutest
