// Fields of the upper instruction word being compiled (microVU::code), and
// the analysis record of the pair being compiled.
//
//   [24 x][23 y][22 z][21 w][20..16 ft][15..11 fs][10..6 fd][1..0 bc]
#pragma once

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"

inline s32 mVUupperMask(u32 code) { return static_cast<s32>((code >> 21) & 15); }
inline s32 mVUupperFt(u32 code) { return static_cast<s32>((code >> 16) & 31); }
inline s32 mVUupperFs(u32 code) { return static_cast<s32>((code >> 11) & 31); }
inline s32 mVUupperFd(u32 code) { return static_cast<s32>((code >> 6) & 31); }
inline s32 mVUupperBc(u32 code) { return static_cast<s32>(code & 3); }

inline mVUinstrInfo& mVUcurrentPair(microVU& mVU) {
  return mVU.compile.pairInfo[mVU.compile.wordIndex / 2];
}
