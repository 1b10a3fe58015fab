/*
 * Turns links between VU blocks into work items and settles them from a stack kept for each unit.
 * A link waits on the stack while a compile is draining it; otherwise it is settled on the spot.
 * Settling looks the target up in the current program's block list and, on a miss, compiles it at
 * the emitter position, which may push further links. Running out of room empties the stack and
 * fails the whole tree.
 */
#include "vu/microvu/mvu_compile_queue.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/emitter/x86_emitter.h"
#include "vu/microvu/mvu_block_builder.h"
#include "vu/microvu/mvu_block_list.h"
#include "vu/microvu/mvu_checks.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_unit.h"

namespace {

struct PendingBlock {
  mVUpipeState state;
  u32 startPC;
  u8* displacement;  // null: a link that falls through from linkAt
  u8* linkAt;
};

struct CompileQueue {
  std::vector<PendingBlock> items;
  // Set while a loop further up the call stack will settle new items, so enqueue only pushes them.
  bool draining = false;
};

CompileQueue queues[2];
mVUblockBuilderFn testBuilder = nullptr;

CompileQueue& queueOf(const microVU& unit) { return queues[unit.index & 1]; }

// One slot per 8 bytes of program: a masked startPC of 0x10 selects slot 2. Returning a reference
// lets settle create the list in place.
mVUblockList*& listFor(microVU& unit, u32 startPC) {
  return unit.currentProgram->blockLists[(startPC & mVUstartMask(unit)) / 8];
}

// For a field at 0x1000 and a target at 0x1010 the value is 0xC.
void patchDisplacement(u8* field, const u8* target) {
  const s32 value = static_cast<s32>(target - (field + 4));
  std::memcpy(field, &value, 4);
}

// Compiles one block and puts what it queued into run order.
u8* buildOne(microVU& unit, u32 startPC, const mVUpipeState& state) {
  CompileQueue& queue = queueOf(unit);
  const size_t mark = queue.items.size();
  const mVUpipeState request = state;  // the queue may grow while the block compiles
  u8* code = (testBuilder ? testBuilder : mVUbuildBlock)(unit, startPC, &request);
  MVU_CHECK(x86Emitter::GetEmitPtr() <= unit.cacheEnd, "a block compile wrote past the end of the unit's code cache");
  // The stack pops from the back, so a block that queued B then C must leave C, B. If B then
  // queues D, the stack is C, D and D runs before C.
  std::reverse(queue.items.begin() + static_cast<std::ptrdiff_t>(mark), queue.items.end());
  return code;
}

// Finishes one queued item; false when a compile it needs has no room.
bool settle(microVU& unit, const PendingBlock& item) {
  mVUblockList*& list = listFor(unit, item.startPC);
  if (!list) list = new mVUblockList;
  if (item.displacement == nullptr) {
    MVU_CHECK(x86Emitter::GetEmitPtr() == item.linkAt, "a block emitted code after linking to its successor");
  }
  if (mVUblock* hit = list->find(unit, item.state)) {
    if (item.displacement) {
      patchDisplacement(item.displacement, hit->codeStart);
    } else {
      x86Emitter::EmitJccKnownTarget(-1, hit->codeStart);
    }
    return true;
  }
  // Tested only after the lookup misses, because linking to an existing block compiles nothing.
  if (!mVUhasRoomForBlock(unit)) return false;
  u8* code = buildOne(unit, item.startPC, item.state);
  if (item.displacement) patchDisplacement(item.displacement, code);
  return true;
}

// Settles queued items until none is left; false when one had no room.
bool drain(microVU& unit) {
  CompileQueue& queue = queueOf(unit);
  while (!queue.items.empty()) {
    // Copied out before the pop, since settling may push to this vector and reallocate it.
    const PendingBlock item = queue.items.back();
    queue.items.pop_back();
    if (!settle(unit, item)) {
      // The dropped items' displacements stay unpatched, so the code already emitted is
      // incomplete.
      queue.items.clear();
      return false;
    }
  }
  return true;
}

void enqueue(microVU& unit, u32 startPC, const mVUpipeState& state, u8* displacement) {
  CompileQueue& queue = queueOf(unit);
  queue.items.push_back({state, startPC, displacement, x86Emitter::GetEmitPtr()});
  if (queue.draining) return;
  // Linked from outside a compile: settle it now.
  queue.draining = true;
  const bool done = drain(unit);
  queue.draining = false;
  MVU_CHECK(done, "no room in the code cache for a block linked outside a compile");
}

}  // namespace

bool mVUhasRoomForBlock(const microVU& unit) {
  const u8* at = x86Emitter::GetEmitPtr();
  return at >= unit.programArea && at < unit.cacheLimit;
}

void mVUfindOrBuildBlock(microVU& unit, u32 startPC) { enqueue(unit, startPC, unit.compile.workState, nullptr); }

void mVUfindOrBuildBlockFor(microVU& unit, u32 startPC, const mVUpipeState& state) {
  enqueue(unit, startPC, state, nullptr);
}

void mVUbuildBlockAndPatch(microVU& unit, u32 startPC, const mVUpipeState& state, u8* displacement) {
  enqueue(unit, startPC, state, displacement);
}

u8* mVUcompileBlockTree(microVU& unit, u32 startPC, const mVUpipeState& state) {
  CompileQueue& queue = queueOf(unit);
  MVU_CHECK(!queue.draining, "a block tree compile started inside another");
  if (!mVUhasRoomForBlock(unit)) return nullptr;
  // Set before the root block compiles, so that its links are queued rather than settled in the
  // middle of it.
  queue.draining = true;
  queue.items.clear();
  u8* code = buildOne(unit, startPC, state);
  if (!drain(unit)) code = nullptr;
  queue.draining = false;
  return code;
}

void setBlockBuilderForTesting(mVUblockBuilderFn builder) { testBuilder = builder; }
