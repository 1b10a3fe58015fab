/*
 * Puts both units into a known state before a test and swaps their block compiler for one that
 * records each request and fills the block with INT3. SetUp publishes the test's builder through a
 * file-level pointer, because the replacement is a plain function and has no fixture to reach it
 * by. TearDown removes the hooks before it frees the programs, then puts the memo switches back.
 */
#include "recompiler_fixture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "vu/code_cache.h"
#include "vu/cpu_probe.h"
#include "vu/microvu/state_memo.h"
#include "common/emitter/x86_emitter.h"
#include "vu/microvu/mvu_block_builder.h"
#include "vu/microvu/mvu_block_list.h"
#include "vu/microvu/mvu_compile_queue.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_program_cache.h"
#include "vu/microvu/mvu_providers.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/vu_context.h"
#include "vu/vu_memory.h"
#include "vu/vu_settings.h"
#include "vu/vu_thread_state.h"

namespace mvutest {

namespace {
// Set from SetUp to TearDown; countingBuild dereferences it unchecked, so blocks can be built only
// in between.
CountingBuilder* active = nullptr;

void recordMessage(int level, int colour, const char* format, va_list args) {
  // Longer messages are cut to 255 characters.
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  RecompilerTest::logged.push_back(std::to_string(level) + "/" + std::to_string(colour) + " " + text);
}
}  // namespace

std::vector<std::string> RecompilerTest::logged;

u8* countingBuild(microVU& unit, u32 startPC, const mVUpipeState* state) {
  CountingBuilder& b = *active;
  u8* const code = x86Emitter::GetEmitPtr();
  mVUsetProgramRange(unit, static_cast<s32>(startPC), true);
  // The caller may pass the unit's own working or last state; a copy onto itself is skipped.
  if (state != &unit.compile.workState) unit.compile.workState = *state;
  if (state != &unit.lastState) unit.lastState = *state;
  unit.compile.endState = mVUpipeState{};
  unit.compile.codeStart = code;
  unit.compile.targetCache = nullptr;
  mVUblockList* list = unit.currentProgram->blockLists[startPC / 8];
  unit.compile.block = mVUblockList::findOrAdd(list, unit, &unit.compile);
  b.built.push_back({startPC, *state, code});
  // Closes the range just past the last pair: startPC 0x10 with 3 pairs gives 0x28.
  mVUsetProgramRange(unit, static_cast<s32>(startPC + 8 * b.pairsPerBlock), false);
  std::memset(code, 0xCC, b.codeBytes);
  // Moved before link runs, so that blocks built from inside link land behind this one, not over
  // it.
  x86Emitter::SetEmitPtr(code + b.codeBytes);
  if (b.link) b.link(unit, startPC);
  return code;
}

void RecompilerTest::SetUp() {
  std::string error;
  ASSERT_TRUE(reserveCodeCache(kCodeCacheSize, &error)) << error;
  std::memset(&vuMemory, 0, sizeof vuMemory);
  resetVuState();
  vuSettings = VuSettings{};
  vuThread().pendingInterrupts = 0;
  x86Emitter::UseAvx = hostCpuInfo.avxLevel >= 1;  // as the first initialisation sets it
  mVUsetupVU0();
  mVUsetupVU1();
  recVU0.Reset();
  recVU1.Reset();
  zorvuStateMemo().Clear();
  // Read before the overrides below, since TearDown restores these values.
  savedMemoSwitches_[0] = zorvuStateMemo().enabled;
  savedMemoSwitches_[1] = zorvuStateMemo().verify;
  zorvuStateMemo().enabled = true;
  zorvuStateMemo().verify = false;
  logged.clear();
  setMicroVuLogEntryForTesting(recordMessage);
  builder = CountingBuilder{};
  active = &builder;
  setBlockBuilderForTesting(countingBuild);
}

void RecompilerTest::TearDown() {
  setMicroVuLogEntryForTesting(nullptr);
  setBlockBuilderForTesting(nullptr);
  active = nullptr;
  mVUfreeAll(microVU0);
  mVUfreeAll(microVU1);
  zorvuStateMemo().Clear();
  zorvuStateMemo().enabled = savedMemoSwitches_[0];
  zorvuStateMemo().verify = savedMemoSwitches_[1];
}

u8* RecompilerTest::enter(microVU& unit, u32 startPC, u32 cycles) {
  mVUcontext(unit).startPC = startPC;
  u8* code = unit.index == 0 ? mVUenterProgramVU0(startPC, cycles) : mVUenterProgramVU1(startPC, cycles);
  mVUleaveProgram(unit);
  return code;
}

// The address is neither masked nor checked, so the whole word must lie inside micro memory.
void RecompilerTest::pokeVu1(u32 byteAddress, u32 value) { std::memcpy(vuMemory.vu1Micro + byteAddress, &value, 4); }

mVUpipeState stateWithKey(u8 exactFlagMask, u8 flagSlots, u32 kickRun) {
  mVUpipeState s{};
  s.exactFlagMask = exactFlagMask;
  s.flagSlots = flagSlots;
  s.kickRun = kickRun;
  return s;
}

}  // namespace mvutest
