// BDEC (command 2): the blocks of one macroblock whose header the guest has
// parsed itself, pushed as 48 quadwords of 16-bit samples (Y 16x16, Cb 8x8,
// Cr 8x8), followed by the start-code check and the TOP load.
//
// Resumable; progress.step as BDEC uses it:
//   [0] phase: 0 start, 1 prime the reader, 2 decode, 3 output,
//       4 start-code check, 5 TOP load
//   [1] block entry: 0 before the macroblock, k + 1 while block k waits
//   [3..5] the block decoder's own resume state
#pragma once

#include "ipu/ipu_state.h"

namespace ipu {

// The worker's body for BDEC: true when the command has finished.
bool bdecBody(State& s);

}  // namespace ipu
