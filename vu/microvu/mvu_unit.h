// The two units' recompiler records and what the recompiler reads of each
// unit's environment.
#pragma once

#include <cstring>

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_diagnostics.h"

struct VUContext;

extern microVU microVU0;
extern microVU microVU1;

// The unit's VU context (VU0's as the calling thread designates it) and its
// micro memory.
VUContext& mVUcontext(const microVU& unit);
u8* mVUmicroMemory(const microVU& unit);

// 0xFF8 (VU0) or 0x3FF8 (VU1): the start-address mask of block lookups.
inline u32 mVUstartMask(const microVU& unit) { return unit.microMemBytes - 8; }
// The colour of the unit's messages.
inline int mVUlogColour(const microVU& unit) { return unit.index == 0 ? kLogColourUnit0 : kLogColourUnit1; }
// Start slots in use: 512 (VU0) or 2048 (VU1).
inline u32 mVUslotCount(const microVU& unit) { return unit.microWords / 2; }

// The 32-bit word at a word index of the unit's micro memory (the index
// wraps within it).
inline u32 mVUmicroWord(const microVU& unit, u32 wordIndex) {
  u32 word;
  std::memcpy(&word, mVUmicroMemory(unit) + (wordIndex & unit.microWordMask) * 4, 4);
  return word;
}
