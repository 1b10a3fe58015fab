// VDEC and FDEC, the two commands with which the guest parses macroblock
// headers itself while the IPU holds the stream, and the macroblock_type
// decoder that IDEC shares.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

// Command bodies for the worker: true when the command has finished.
// VDEC decodes the code of table TBL (bits 26-27: 0 address increment,
// 1 macroblock type, 2 motion code, 3 dmvector) into CMD.DATA; FDEC shows
// the next 32 bits. Both leave the next 32 bits in TOP.
bool vdecBody(State& s);
bool fdecBody(State& s);

// macroblock_type at the bit pointer for the picture coding type in the
// decoder state, consumed. The caller has made the code's bits available.
u32 ipuMacroblockType(State& s);

}  // namespace ipu
