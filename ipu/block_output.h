// Where a decoded block goes in the macroblock buffers, and the stores that
// put it there (IDCT included). Blocks 0-3 are the luminance quarters (top
// left, top right, bottom left, bottom right), 4 Cb, 5 Cr. With field DCT
// the luminance blocks are fields: blocks 0 and 1 take the even rows and
// blocks 2 and 3 the odd rows of the 16x16 luminance.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

struct BlockPlace {
  int offset;  // samples from the start of the component's plane
  int stride;  // samples from one block row to the next
};
BlockPlace blockPlace(int block, bool fieldDct);

// IDCT of dctBlock into yuv8 (clamped bytes) or yuv16 (signed results);
// both leave dctBlock all zero.
void storeIntraBlock(State& s, int block, bool fieldDct);
void storeNonIntraBlock(State& s, int block, bool fieldDct);

}  // namespace ipu
