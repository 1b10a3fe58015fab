// CSC (command 7) converts a run of raw 8-bit YCbCr 4:2:0 macroblocks from
// the input FIFO into RGB32 or RGB16; PACK (command 8) turns a run of RGB32
// macroblocks into RGB16 or 4-bit indices of the VQ table. The command
// word: MBC bits 0-10 (macroblocks), DTE bit 26 (dither), OFM bit 27
// (CSC: 0 RGB32, 1 RGB16; PACK: 0 INDX4, 1 RGB16).
//
// Resumable; progress: index = macroblocks done; step[0] = 64-bit input
// units read for the current one; step[1] = its quadwords already pushed.
#pragma once

#include "ipu/ipu_state.h"

namespace ipu {

// The worker's bodies: true when the command has finished.
bool cscBody(State& s);
bool packBody(State& s);

}  // namespace ipu
