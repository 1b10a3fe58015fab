// Steps that BDEC and IDEC share: the output gate before a macroblock is
// decoded, the search for a start code after the last one, and the TOP load
// that ends both.
#pragma once

#include "common/types.h"

namespace ipu {

// A macroblock is decoded only while channel 3 runs with quadwords left to
// move and the output FIFO is empty (host drain keeps channel 3 armed).
bool ipuOutputGateOpen();

// After the macroblock data: when the next 8 bits are zero, aligns and
// skips zero bytes until a 24-bit window is not zero; 0x000001 sets
// CTRL.SCD (the prefix stays unconsumed), anything else CTRL.ECD. Non-zero
// next bits leave both flags and the stream alone. false: input ran short;
// the search is repeated from its start when resumed.
bool ipuSearchStartCode();

// TOP = the next 32 bits (not consumed), TOP and CMD no longer busy. false:
// fewer than 32 bits could be had.
bool ipuLoadTop();

// all three DC predictors = 128 << intra DC precision.
void ipuResetDcPredictors();

}  // namespace ipu
