/*
 * Maps a block number to an offset and stride in the macroblock buffers, then has the IDCT store
 * dctBlock straight into the plane chosen.
 */
#include "ipu/block_output.h"

#include "ipu/idct.h"
#include "ipu/mpeg_decoder_state.h"

namespace ipu {

BlockPlace blockPlace(int block, bool fieldDct) {
  if (block >= 4) return {0, 8};
  const int column = (block & 1) * 8;
  // Block 3 starts at sample 8 + 16 = 24, row 1 column 8, and steps two rows at a time; without
  // field DCT it starts at 8 + 128 = 136, row 8.
  if (fieldDct) return {column + (block >> 1) * 16, 32};
  return {column + (block >> 1) * 128, 16};
}

namespace {

template <typename Macroblock>
auto* planeOf(Macroblock& mb, int block) {
  if (block == 4) return &mb.cb[0][0];
  if (block == 5) return &mb.cr[0][0];
  return &mb.y[0][0];
}

}  // namespace

void storeIntraBlock(State& s, int block, bool fieldDct) {
  const BlockPlace place = blockPlace(block, fieldDct);
  idctStoreIntra(s.decoder.dctBlock, planeOf(s.decoder.yuv8, block) + place.offset, place.stride);
}

void storeNonIntraBlock(State& s, int block, bool fieldDct) {
  const BlockPlace place = blockPlace(block, fieldDct);
  idctStoreNonIntra(s.decoder.dctBlock, planeOf(s.decoder.yuv16, block) + place.offset, place.stride);
}

}  // namespace ipu
