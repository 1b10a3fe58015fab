#include "vu/microvu/mvu_program_cache.h"

#include <cstring>

#include "common/log.h"
#include "vu/microvu/state_memo.h"
#include "vu/ee_state.h"
#include "common/emitter/x86_emitter.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_checks.h"
#include "vu/microvu/mvu_compile_queue.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_block_list.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/vu_context.h"

namespace {

// The emitter state every compile of the unit runs with: generated code
// keeps this address in rbx.
void pointEmitterAt(const microVU& unit) {
  x86Emitter::SetBaseAddress(&vuEeCpu);
  x86Emitter::SetEmitPtr(unit.emitPosition);
}

mVUblockList*& blockListAt(mVUprogram& program, const microVU& unit, u32 address) {
  return program.blockLists[(address & mVUstartMask(unit)) / 8];
}

// Step 8 of the entry: the block at b for `state` in the current program,
// compiled when missing. Null when the code cache has no room for it.
u8* findOrCompileBlock(microVU& unit, u32 b, const mVUpipeState& state) {
  mVUblockList*& list = blockListAt(*unit.currentProgram, unit, b);
  if (!list) list = new mVUblockList;
  if (mVUblock* hit = list->find(unit, state)) return hit->codeStart;
  return mVUcompileBlockTree(unit, b, state);
}

void logNewProgram(const microVU& unit, const mVUprogram& program, size_t listSize) {
  const double used = static_cast<double>(unit.emitPosition - unit.programArea);
  const double room = static_cast<double>(unit.cacheLimit - unit.programArea);
  logDevColour(mVUlogColour(unit), "microVU%d: Cached Prog = [%03d] [PC=%04x] [List=%02d] (Cache=%3.3f%%) [%3.1fmb]",
               unit.index, program.serial, program.startSlot * 8, static_cast<int>(listSize + 1), 100.0 * used / room,
               used / (1 << 20));
}

// Steps 4 to 8 of the entry: the program for start slot p / 8 that matches
// micro memory, then the block at s in it for `state`.
u8* findProgramAndBlock(microVU& unit, u32 s, u32 p, const mVUpipeState& state) {
  const u32 mask = mVUstartMask(unit);
  const u32 slot = (p & mask) / 8;
  mVUquickSlot& quick = unit.quickSlots[slot];
  const u32 b = s & mask;

  if (quick.program) {
    unit.currentProgram = quick.program;
    quick.blockList = blockListAt(*unit.currentProgram, unit, s);
    return findOrCompileBlock(unit, b, state);
  }

  std::deque<mVUprogram*>& list = *unit.programLists[slot];
  for (auto it = list.begin(); it != list.end(); ++it) {
    mVUprogram* program = *it;
    if (!mVUprogramMatches(*program, mVUmicroMemory(unit), unit.microMemBytes)) continue;
    unit.cleared = 0;
    unit.currentProgram = program;
    quick.blockList = blockListAt(*program, unit, s);
    quick.program = program;
    list.erase(it);
    list.push_front(program);
    return findOrCompileBlock(unit, b, state);
  }

  unit.cleared = 0;
  mVUprogram* program = mVUcreateProgram(slot, unit.programSerial++);
  logNewProgram(unit, *program, list.size());
  // Listed before it is compiled, so that a compile abandoned for lack of
  // room leaves nothing the program-area reset would not free.
  list.push_front(program);
  unit.currentProgram = program;
  u8* code = findOrCompileBlock(unit, b, state);
  if (code) {
    quick.blockList = blockListAt(*program, unit, s);
    quick.program = program;
  }
  return code;
}

u8* enterProgram(microVU& unit, u32 startPC, u32 cycles) {
  if (startPC > unit.microMemBytes - 1) {
    logDev("microVU%x Warning: startPC = 0x%x, cycles = 0x%x", unit.index, startPC, cycles);
  }
  unit.cycleBudget = cycles;
  unit.cyclesLeft = static_cast<s32>(cycles);
  pointEmitterAt(unit);
  const u32 programStart = mVUcontext(unit).startPC;
  if (u8* code = findProgramAndBlock(unit, startPC, programStart, unit.lastState)) return code;
  // No room for the compile: nothing runs yet, so the unit's programs can go
  // and the compile starts again in an empty program area.
  mVUresetProgramArea(unit);
  x86Emitter::SetEmitPtr(unit.emitPosition);
  if (u8* code = findProgramAndBlock(unit, startPC, programStart, unit.lastState)) return code;
  MVU_CHECK(false, "a block with its successors does not fit in the unit's code cache");
  return unit.exitFunc;  // leaves at once, the unit still running
}

u8* resolveJump(microVU& unit, u32 target, mVUblock* from) {
  VUContext& vu = mVUcontext(unit);
  vu.startPC = target;
  MVU_CHECK(from->targetCache != nullptr, "a computed jump from a block without a jump cache");
  const u32 slot = (target & mVUstartMask(unit)) / 8;
  mVUjumpCacheEntry& entry = from->targetCache->entries[slot];
  if (entry.program && entry.program == unit.quickSlots[slot].program) return entry.entryCode;

  if (u8* code = findProgramAndBlock(unit, target, target, from->endState)) {
    entry.program = unit.quickSlots[slot].program;
    entry.entryCode = code;
    return code;
  }
  // No room, and compiled code is running (the jumping block waits for our
  // answer): leave the run at the target with the state the target would
  // have been compiled for; Execute drops the programs and resumes there.
  vu.VI[REG_TPC].UL = target;
  unit.lastState = from->endState;
  unit.outOfRoom = 1;
  return unit.leaveForRoom;
}

void freeProgramList(microVU& unit, std::deque<mVUprogram*>& list) {
  for (mVUprogram* program : list) mVUdeleteProgram(program, mVUslotCount(unit));
  list.clear();
}

}  // namespace

ZORVU_HOSTCALL u8* mVUenterProgramVU0(u32 startPC, u32 cycles) noexcept {
  return enterProgram(microVU0, startPC, cycles);
}
ZORVU_HOSTCALL u8* mVUenterProgramVU1(u32 startPC, u32 cycles) noexcept {
  return enterProgram(microVU1, startPC, cycles);
}
ZORVU_HOSTCALL u8* mVUresolveJumpVU0(u32 target, mVUblock* from) noexcept {
  return resolveJump(microVU0, target, from);
}
ZORVU_HOSTCALL u8* mVUresolveJumpVU1(u32 target, mVUblock* from) noexcept {
  return resolveJump(microVU1, target, from);
}

void mVUfreeAll(microVU& unit) {
  for (u32 i = 0; i < mVUslotCount(unit); ++i) {
    std::deque<mVUprogram*>*& list = unit.programLists[i];
    if (!list) continue;
    freeProgramList(unit, *list);
    delete list;
    list = nullptr;
    // Nothing may point at what was freed.
    unit.quickSlots[i] = {};
  }
  unit.currentProgram = nullptr;
}

void mVUemptyProgramLists(microVU& unit) {
  for (u32 i = 0; i < mVUslotCount(unit); ++i) {
    std::deque<mVUprogram*>*& list = unit.programLists[i];
    if (!list) {
      list = new std::deque<mVUprogram*>;
    } else {
      freeProgramList(unit, *list);
    }
    unit.quickSlots[i] = {};
  }
}

void mVUresetProgramArea(microVU& unit) {
  mVUemptyProgramLists(unit);
  unit.currentProgram = nullptr;
  unit.programSerial = 0;
  unit.cleared = 1;
  unit.emitPosition = unit.programArea;
  // The memo's snapshots point at the programs just freed.
  if (unit.index == 1) zorvuStateMemo().Clear();
}
