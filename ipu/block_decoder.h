// Decodes the coded coefficients of one 8x8 block from the stream into
// the decoder's dctBlock, dequantised and saturated, ready for the IDCT.
//
// Both decoders are resumable. When the input FIFO cannot supply the bits a
// step needs, the decoder keeps its place in the command progress and
// returns Suspended with waitingForInput set; the caller records which
// block it was in, and calls again with resuming set once more input has
// arrived. The resume state lives in progress.step:
//   [3] the intra DC value is still to be read
//   [4] the scan position to go on from (intra: position - 1)
//   [5] the code of the current coefficient is read, its value is not
// and pendingDctEntry holds that code's table entry. All three are 0 (and
// the entry unused) whenever a block has ended.
#pragma once

#include "ipu/ipu_state.h"

namespace ipu {

enum class BlockDecode { Finished, Suspended };

// component: 0 Y, 1 Cb, 2 Cr (the DC predictor and DC size table it uses).
// dctBlock must be all zero when an intra block starts.
BlockDecode decodeIntraBlock(State& s, int component, bool resuming);
// Clears dctBlock itself unless it is resuming.
BlockDecode decodeNonIntraBlock(State& s, bool resuming);

}  // namespace ipu
