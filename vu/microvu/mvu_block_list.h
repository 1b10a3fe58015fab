// Blocks of compiled code per (program, block start) and per pipeline state.
// States whose exactFlagMask is nonzero are found by comparing all 96 bytes
// with the generated compare routine; the others by their 8-byte quick key.
#pragma once

#include <vector>

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"

struct mVUquickKeyEntry {
  mVUblock* block;
  u64 key;
};

struct mVUblockList {
  mVUblock* quickHead = nullptr;  // exactFlagMask zero, in creation order
  mVUblock* quickTail = nullptr;
  mVUblock* exactHead = nullptr;  // exactFlagMask nonzero, most recently found first
  mVUblock* exactTail = nullptr;
  std::vector<mVUquickKeyEntry> quickKeys;  // every block, in creation order

  // The block for `state`, or null; an exact hit moves to the chain's head.
  mVUblock* find(microVU& unit, const mVUpipeState& state);
  // The block for the image's entry state, registering a copy of the
  // kBlockImageBytes image (entry state, end state, code start, jump cache:
  // the compile scratch's first bytes) when there is none.
  static mVUblock* findOrAdd(mVUblockList* list, microVU& unit, const void* image);
};

// Frees every block with its jump cache, then the list.
void mVUdeleteBlockList(mVUblockList* list);

// The first 8 bytes of a state as one little-endian word: its quick key.
u64 mVUquickKey(const mVUpipeState& state);
// Quick keys match when equal; with the flag-update option also when equal
// apart from the MAC bit of exactFlagMask and the MAC write slot.
bool mVUquickKeysMatch(u64 a, u64 b, bool flagOptimise);

// Drops latencies of 1 from the working state (they complete at the block
// boundary), flipping the Q and P instances whose result lands there.
void mVUnormalizeEndState(microVU& unit);
