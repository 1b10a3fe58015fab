// The block compiler, as far as the recompiler translates VU code so far:
// it compiles runs of NOP pairs, and ends the program at an E bit's delay
// slot. Any other pair ends the program at that pair (TPC stays on it). The
// blocks it makes follow the rules every block follows: registered for
// their entry state before any code, a budget test at their head, program
// ranges over every pair they read, and a regular end that writes the run
// state back and leaves through the exit routine.
#include <cstring>

#include "common/emitter/x86_emitter.h"
#include "common/log.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_block_builder.h"
#include "vu/microvu/mvu_block_list.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_run_state.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/vu_context.h"
#include "vu/vu_settings.h"

namespace {

using namespace x86Emitter;

constexpr u32 kUpperNop = 0x000002FF;
constexpr u32 kLowerNop = 0x8000033C;
constexpr u32 kEbit = 1u << 30;

IndirectOperand absolute(const void* address, s32 size) {
  return IndirectOperand::Absolute(address).WithSize(size);
}

u32 wordAt(const microVU& unit, u32 byteAddress) {
  u32 word;
  std::memcpy(&word, mVUmicroMemory(unit) + (byteAddress & (unit.microMemBytes - 4)), 4);
  return word;
}

bool isNopPair(u32 lower, u32 upper) {
  return lower == kLowerNop && (upper == kUpperNop || upper == (kUpperNop | kEbit));
}

// Budget test at the head of a block: with no cycle left the run stops
// here, the block's key becomes the unit's last state, and the unit stays
// running to resume at this block.
void emitCycleTest(microVU& unit, u32 startPC, u32 blockCycles) {
  VUContext& vu = mVUcontext(unit);
  EmitMovRegMem(eax, absolute(&unit.cyclesLeft, 4));
  EmitAluRegImm(SUB, eax, 1);
  const ForwardJump enoughCycles(4, kCondNS);
  EmitLoadPointer(rax, unit.compile.block);
  EmitCallOrJumpRel(kCall, unit.copyPLState);
  mVUemitStoreRunState(unit);
  EmitMovMemImm(absolute(&vu.VI[REG_TPC], 4), static_cast<s32>(startPC));
  EmitJccKnownTarget(kAlways, unit.exitFunc);
  enoughCycles.SetTarget(4);
  EmitAluMemImm(SUB, absolute(&unit.cyclesLeft, 4), static_cast<s32>(blockCycles));
}

// The program ends: state written back, TPC at `resumePC`, running bit
// cleared, last state forgotten.
void emitProgramEnd(microVU& unit, u32 resumePC) {
  VUContext& vu = mVUcontext(unit);
  mVUemitStoreRunState(unit);
  if (unit.index == 0) {
    EmitCallWithRegArgs64(mVUforgetLastStateVU0, NoRegister, NoRegister);
  } else {
    EmitCallWithRegArgs64(mVUforgetLastStateVU1, NoRegister, NoRegister);
  }
  EmitMovMemImm(absolute(&vu.VI[REG_TPC], 4), static_cast<s32>(resumePC));
  const u32 running = unit.index == 0 ? kVpuStatVu0Running : kVpuStatVu1Running;
  EmitAluMemImm(AND, absolute(&vpuStat(), 4), static_cast<s32>(~running));
  EmitJccKnownTarget(kAlways, unit.exitFunc);
}

}  // namespace

u8* mVUbuildBlock(microVU& unit, u32 startPC, const mVUpipeState* state) {
  mVUcompileScratch& compile = unit.compile;
  u8* const code = GetEmitPtr();
  const u32 limit = state->blockKind != 0 ? 1 : unit.microMemBytes / 8;
  const u32 pairMask = unit.microMemBytes - 8;
  startPC &= pairMask;
  mVUsetProgramRange(unit, static_cast<s32>(startPC), true);

  if (state != &compile.workState) compile.workState = *state;
  if (state != &unit.lastState) unit.lastState = *state;
  compile.endState = mVUpipeState{};
  compile.codeStart = code;
  compile.targetCache = nullptr;
  compile.flagOptimise = vuSettings.flagShortcut;
  mVUblockList* list = unit.currentProgram->blockLists[startPC / 8];
  compile.block = mVUblockList::findOrAdd(list, unit, &compile);
  compile.startWord = startPC / 4;

  // Walk the pairs the block runs.
  u32 pc = startPC;
  u32 pairs = 0;
  bool delaySlotNext = false;
  bool supported = true;
  bool programEnds = false;
  while (pairs < limit) {
    const u32 lower = wordAt(unit, pc);
    const u32 upper = wordAt(unit, pc + 4);
    if (!isNopPair(lower, upper)) {
      logDev("microVU%d: no translation for the pair at %04x yet; the program ends there",
             unit.index, pc);
      supported = false;
      break;
    }
    ++pairs;
    const bool last = delaySlotNext;
    delaySlotNext = (upper & kEbit) != 0;
    if (pc + 8 == unit.microMemBytes) {
      // The program runs on at address 0, in a new range.
      mVUsetProgramRange(unit, static_cast<s32>(unit.microMemBytes), false);
      mVUsetProgramRange(unit, 0, true);
    }
    pc = (pc + 8) & pairMask;
    if (last) {
      programEnds = true;
      break;
    }
  }
  if (supported && !programEnds && limit != 1) {
    logError("microVU%d: Possible infinite compiling loop!", unit.index);
  }
  // The pair that stopped the walk decided how the block ends: it is read.
  mVUsetProgramRange(unit, static_cast<s32>(supported ? pc : pc + 8), false);

  compile.pairCount = pairs;
  compile.blockCycles = pairs;
  if (pairs > 0) emitCycleTest(unit, startPC, pairs);
  emitProgramEnd(unit, pc);
  return code;
}
