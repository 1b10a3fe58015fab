// IDEC (command 1): one slice of an intra picture decoded straight into
// RGB32 or RGB16 pixels, macroblock after macroblock, then the start-code
// check and the TOP load.
//
// Resumable; progress.step as IDEC uses it:
//   [0] phase: 0 start, 1 prime the reader, 2 macroblock loop,
//       3 start-code check, 4 TOP load
//   [1] macroblock step: 0 header, 1 blocks and conversion, 2 output,
//       3 address increment, 4 next-macroblock check
//   [2] 0, or k + 1 while block k waits for input
//   [3..5] the block decoder's own resume state
#pragma once

#include "ipu/ipu_state.h"

namespace ipu {

// The worker's body for IDEC: true when the command has finished. Beyond
// the progress record it keeps mbaSkipCount and idecPacing, across runs
// and commands.
bool idecBody(State& s);

}  // namespace ipu
