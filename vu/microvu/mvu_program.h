// Compiled programs and the quick way back to them. A program remembers the
// byte ranges of micro memory its code was compiled from, with a copy of
// those bytes, and counts as present exactly when every range is unchanged.
#pragma once

#include <deque>
#include <vector>

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"

constexpr u32 kMaxMicroBytes = 0x4000;  // VU1's micro memory

// [start, end) byte offsets into micro memory; end -1 while a compile still
// extends the range.
struct mVUprogRange {
  s32 start;
  s32 end;
  bool operator==(const mVUprogRange&) const = default;
};

struct alignas(64) mVUprogram {
  u8 microCopy[kMaxMicroBytes];              // meaningful inside `ranges` and `scanned` only
  mVUblockList* blockLists[kMicroPairsMax];  // per block start (byte address / 8)
  std::deque<mVUprogRange>* ranges;          // front: the range being extended
  // Words beyond the compiled code that the code still depends on (what the
  // flag-read scan looked at); compared like the ranges.
  std::vector<mVUprogRange>* scanned;
  u32 startSlot;  // start byte address / 8
  u32 serial;     // the unit's programSerial at creation
};

// A block's cache of computed-jump targets, by target byte address / 8.
struct mVUjumpCacheEntry {
  mVUprogram* program;
  u8* entryCode;
};
struct mVUjumpCache {
  mVUjumpCacheEntry entries[kMicroPairsMax];
};
static_assert(sizeof(mVUjumpCacheEntry) == 16);

// A new program: zero copy and block lists, no ranges.
mVUprogram* mVUcreateProgram(u32 startSlot, u32 serial);
// Frees the program's blocks (in its first blockListCount lists), its ranges
// and itself.
void mVUdeleteProgram(mVUprogram* program, u32 blockListCount);

// True when every range of the program holds the same bytes in `micro` (of
// microBytes bytes) as in its copy; also for a program without ranges. A
// range that is still open (end -1) or reaches outside the memory never
// matches.
bool mVUprogramMatches(const mVUprogram& program, const u8* micro, u32 microBytes);
