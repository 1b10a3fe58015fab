#include "vu/microvu/mvu_providers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "common/empty_hook.h"
#include "vu/code_cache.h"
#include "vu/microvu/state_memo.h"
#include "vu/ee_state.h"
#include "vu/interp_vu.h"
#include "common/emitter/x86_emitter.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_checks.h"
#include "vu/microvu/mvu_dispatcher.h"
#include "vu/microvu/mvu_program_cache.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/vu_context.h"
#include "vu/vu_memory.h"
#include "vu/vu_providers.h"
#include "vu/vu_thread_state.h"

microVU microVU0;
microVU microVU1;
recMicroVU0 recVU0;
recMicroVU1 recVU1;

namespace {

constexpr u32 kVu0RegionStart = 0x7000000;
constexpr u32 kVu1RegionStart = 0xB000000;
constexpr u32 kRegionEnd = 0xF000000;
constexpr u32 kVu0EndInterrupt = 6;
constexpr u32 kVu1EndInterrupt = 7;

using mVUroutineFn = void(ZORVU_HOSTCALL*)() noexcept;

void setupUnit(microVU& unit, u32 index, u32 memoryBytes, u32 regionStart, u32 regionEnd) {
  mVUfreeAll(unit);
  // A set-up starts with no compile in hand and an empty program cache; the
  // region's limits are set below and the routines' end when they are made.
  const auto clear = [](void* field, size_t bytes) { std::memset(field, 0, bytes); };
  clear(&unit.compile, sizeof unit.compile);
  clear(unit.programLists, sizeof unit.programLists);
  clear(unit.quickSlots, sizeof unit.quickSlots);
  unit.currentProgram = nullptr;
  unit.programSerial = 0;
  unit.cleared = 0;
  unit.emitPosition = nullptr;
  clear(&unit.lastState, sizeof unit.lastState);
  unit.programArea = nullptr;
  unit.cacheLimit = nullptr;
  unit.index = index;
  unit.microMemBytes = memoryBytes;
  unit.microWords = memoryBytes / 4;
  unit.microWordMask = unit.microWords - 1;
  unit.cacheBase = ZorvuSysMemory::GetCodePtr(regionStart);
  unit.cacheEnd = ZorvuSysMemory::GetCodePtr(regionEnd);
  unit.cacheLimit = unit.cacheEnd - kCacheHeadroom;
  // The unit's register allocator, made once and deleted at unload.
  static std::unique_ptr<mVUregAlloc> allocators[2];
  if (!allocators[index]) allocators[index] = std::make_unique<mVUregAlloc>(unit);
  unit.allocator = allocators[index].get();
}

// Runs the unit from TPC with a budget of `cycles`.
void runUnit(microVU& unit, VUContext& vu, u32 runningBit, u32 endInterrupt, u32 cycles) {
  if (!(vpuStat() & runningBit)) return;
  // Generated code counts the budget down in a signed word: a budget of 2^31
  // or more would start negative and run nothing.
  u32 budget = std::min(cycles, kMaxCycleBudget);
  vu.VI[REG_TPC].UL *= 8;
  for (;;) {
    unit.outOfRoom = 0;
    unit.startFunc(vu.VI[REG_TPC].UL, budget);
    budget -= static_cast<u32>(unit.cyclesLeft);
    // A run left for lack of code-cache room resumes at its jump target in
    // the emptied program area; it re-enters even with no budget left, so
    // that the first block's cycle test ends it the regular way.
    if (!unit.outOfRoom) break;
  }
  vu.VI[REG_TPC].UL /= 8;
  if (vu.flags & kVuFlagEndInterrupt) {
    vu.flags &= ~kVuFlagEndInterrupt;
    intcRaise(endInterrupt);
  }
}

void forgetLastState(microVU& unit) {
  if (unit.cleared == 0) unit.lastState = mVUpipeState{};
}

void memoReset() { zorvuStateMemo().Reset(); }
void memoMicroWritten(u32 address, u32 size) { zorvuStateMemo().OnMicroWritten(address, size); }

// The bridge finds the providers through its registry.
const bool kRegistered = [] {
  VuRecompilerHooks hooks;
  hooks.vu0 = &recVU0;
  hooks.vu1 = &recVU1;
  hooks.setupVu0 = mVUsetupVU0;
  hooks.setupVu1 = mVUsetupVU1;
  hooks.stateMemoReset = memoReset;
  hooks.stateMemoOnMicroWritten = memoMicroWritten;
  registerVuRecompiler(hooks);
  return true;
}();

}  // namespace

VUContext& mVUcontext(const microVU& unit) { return unit.index == 0 ? vu0Context() : vu1Regs; }
u8* mVUmicroMemory(const microVU& unit) { return unit.index == 0 ? vuMemory.vu0Micro : vuMemory.vu1Micro; }

void mVUsetupVU0() { setupUnit(microVU0, 0, kVu0MicroSize, kVu0RegionStart, kVu1RegionStart); }
void mVUsetupVU1() { setupUnit(microVU1, 1, kVu1MicroSize, kVu1RegionStart, kRegionEnd); }

void mVUrestart(microVU& unit) {
  x86Emitter::SetBaseAddress(&vuEeCpu);
  x86Emitter::SetEmitPtr(unit.cacheBase);
  mVUgenerateRoutines(unit);
  unit.lastState = mVUpipeState{};
  unit.cleared = 1;
  unit.currentProgram = nullptr;
  unit.programSerial = 0;
  unit.outOfRoom = 0;
  unit.programArea = unit.emitPosition = x86Emitter::GetEmitPtr();
  mVUemptyProgramLists(unit);
  if (unit.index == 1) zorvuStateMemo().Clear();
}

void mVUleaveProgram(microVU& unit) {
  u8* const at = x86Emitter::GetEmitPtr();
  unit.emitPosition = at;
  if (unit.outOfRoom || at < unit.programArea || at >= unit.cacheLimit) {
    logInfoColour(mVUlogColour(unit), "microVU%d: Program cache limit reached.", unit.index);
    // The routines stay: this runs inside the exit routine.
    mVUresetProgramArea(unit);
  }
  const u32 ran = unit.cycleBudget - static_cast<u32>(std::max(unit.cyclesLeft, 0));
  unit.cyclesLeft = static_cast<s32>(ran);
  mVUcontext(unit).cycle += static_cast<u64>(static_cast<s64>(static_cast<s32>(ran)));
}

void mVUclearRange(microVU& unit) {
  if (unit.cleared != 0) return;
  unit.cleared = 1;
  unit.lastState = mVUpipeState{};
  for (u32 i = 0; i < mVUslotCount(unit); ++i) unit.quickSlots[i] = {};
}

ZORVU_HOSTCALL void mVUleaveProgramVU0() noexcept { mVUleaveProgram(microVU0); }
ZORVU_HOSTCALL void mVUleaveProgramVU1() noexcept { mVUleaveProgram(microVU1); }
ZORVU_HOSTCALL void mVUforgetLastStateVU0() noexcept { forgetLastState(microVU0); }
ZORVU_HOSTCALL void mVUforgetLastStateVU1() noexcept { forgetLastState(microVU1); }

recMicroVU0::~recMicroVU0() { mVUfreeAll(microVU0); }
void recMicroVU0::Teardown() { mVUfreeAll(microVU0); }
void recMicroVU0::Reset() { mVUrestart(microVU0); }
void recMicroVU0::SetStartPC(u32 startPC) { interpVU0.SetStartPC(startPC); }
void recMicroVU0::Execute(u32 cycles) {
  VUContext& vu = vu0Context();
  vu.flags &= ~kVuFlagMBitStop;
  runUnit(microVU0, vu, kVpuStatVu0Running, kVu0EndInterrupt, cycles);
}
void recMicroVU0::SingleStep() { emptyHook(); }
void recMicroVU0::ClearRange(u32, u32) { mVUclearRange(microVU0); }
void recMicroVU0::ResumeAfterXgkick() { emptyHook(); }

recMicroVU1::~recMicroVU1() { mVUfreeAll(microVU1); }
void recMicroVU1::Teardown() { mVUfreeAll(microVU1); }
void recMicroVU1::Reset() { mVUrestart(microVU1); }
void recMicroVU1::SetStartPC(u32 startPC) { vu1Regs.startPC = startPC; }
void recMicroVU1::Execute(u32 cycles) { runUnit(microVU1, vu1Regs, kVpuStatVu1Running, kVu1EndInterrupt, cycles); }
void recMicroVU1::SingleStep() { emptyHook(); }
void recMicroVU1::ClearRange(u32, u32) { mVUclearRange(microVU1); }
void recMicroVU1::ResumeAfterXgkick() {
  if (!(vpuStat() & kVpuStatVu1Running)) return;
  // Nothing ever sets the address the resume routine would continue at;
  // entering it would jump to null.
  MVU_CHECK(microVU1.resumeXG != nullptr, "microVU1: XGKICK resume without a resume address");
  if (microVU1.resumeXG == nullptr) return;
  reinterpret_cast<mVUroutineFn>(microVU1.startFuncXG)();
}
