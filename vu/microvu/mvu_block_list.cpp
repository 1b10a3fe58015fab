/*
 * Finds, registers and frees the compiled blocks of one start address, and settles the working
 * pipeline state at a block's end. A state's exactFlagMask picks the lookup: a walk of the exact
 * chain with the compare routine, or a scan of the quick keys. On a miss, findOrAdd copies the
 * caller's image into a new heap block that keeps its address until the list is deleted.
 */
#include "vu/microvu/mvu_block_list.h"

#include <cstring>

#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_unit.h"

namespace {

// Quick-key bits the flag-update option ignores: the MAC bit of
// exactFlagMask (bit 1) and the MAC write slot in flagSlots (bits 12-13).
constexpr u64 kMacKeyBits = 0x3002;

void deleteChain(mVUblock* block) {
  while (block) {
    mVUblock* next = block->next;
    delete block->targetCache;
    delete block;
    block = next;
  }
}

}  // namespace

u64 mVUquickKey(const mVUpipeState& state) {
  u64 key;
  std::memcpy(&key, &state, sizeof key);
  return key;
}

// With the option on, keys that differ by 0x1000 match, since 0x1000 & ~0x3002 is 0; a difference
// of 0x1 still separates them.
bool mVUquickKeysMatch(u64 a, u64 b, bool flagOptimise) {
  if (flagOptimise) return ((a ^ b) & ~kMacKeyBits) == 0;
  return a == b;
}

mVUblock* mVUblockList::find(microVU& unit, const mVUpipeState& state) {
  if (state.exactFlagMask != 0) {
    const mVUcompareRoutine compare = unit.compareState;
    mVUblock* previous = nullptr;
    for (mVUblock* block = exactHead; block; previous = block, block = block->next) {
      if (compare(&state, block) != 0) continue;
      if (previous) {
        // Move to the front, keeping the tail right.
        previous->next = block->next;
        // Without this, the next append would overwrite the new head's link and lose the rest of
        // the chain.
        if (exactTail == block) exactTail = previous;
        block->next = exactHead;
        exactHead = block;
      }
      return block;
    }
    return nullptr;
  }
  const u64 key = mVUquickKey(state);
  const bool optimise = unit.compile.flagOptimise != 0;
  for (const mVUquickKeyEntry& entry : quickKeys) {
    if (mVUquickKeysMatch(entry.key, key, optimise)) return entry.block;
  }
  return nullptr;
}

mVUblock* mVUblockList::findOrAdd(mVUblockList* list, microVU& unit, const void* image) {
  // The image begins with its entry state.
  const auto& entryState = *static_cast<const mVUpipeState*>(image);
  if (mVUblock* hit = list->find(unit, entryState)) return hit;
  auto* block = new mVUblock;
  // The copied jump cache pointer now belongs to the block, and deleteChain frees it;
  // mVUbuildBlock nulls it in the scratch first.
  std::memcpy(static_cast<void*>(block), image, kBlockImageBytes);
  block->next = nullptr;
  const bool exact = block->entryState.exactFlagMask != 0;
  mVUblock*& head = exact ? list->exactHead : list->quickHead;
  mVUblock*& tail = exact ? list->exactTail : list->quickTail;
  if (tail)
    tail->next = block;
  else
    head = block;
  tail = block;
  list->quickKeys.push_back({block, mVUquickKey(block->entryState)});
  return block;
}

// The two chains own the blocks, each block being in just one; quickKeys only borrows them.
void mVUdeleteBlockList(mVUblockList* list) {
  deleteChain(list->quickHead);
  deleteChain(list->exactHead);
  delete list;
}

namespace {
// A 4-bit latency of 1 becomes 0; others stay.
u8 dropOnes(u8 nibbles) {
  // 0x21 becomes 0x20, and 0x11 becomes 0.
  u8 low = nibbles & 0x0F;
  u8 high = nibbles & 0xF0;
  if (low == 0x01) low = 0;
  if (high == 0x10) high = 0;
  return static_cast<u8>(high | low);
}
}  // namespace

void mVUnormalizeEndState(microVU& unit) {
  mVUpipeState& state = unit.compile.workState;
  for (auto& reg : state.vfStall) {
    reg[0] = dropOnes(reg[0]);
    reg[1] = dropOnes(reg[1]);
  }
  for (u8& cycles : state.viStall) {
    if (cycles == 1) cycles = 0;
  }
  if (state.qStall == 1) {
    state.qStall = 0;
    // The pending result is current for the successor, so the instance index flips between 0 and
    // 1.
    unit.qInstance ^= 1;
  }
  state.rStall = 0;
  if (state.pStall == 1) {
    state.pStall = 0;
    unit.pInstance ^= 1;
  }
}
