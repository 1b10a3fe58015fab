// Steps that BDEC and IDEC share: the output gate before a macroblock is
// decoded, the paced push of a decoded macroblock, the search for a start
// code after the last one, and the TOP load that ends both.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

// A macroblock is decoded only while channel 3 runs with quadwords left to
// move and the output FIFO is empty (host drain keeps channel 3 armed).
bool outputGateOpen(State& s);

enum class MacroblockPush {
  Deferred,     // pacing was set: cleared, both wait flags cleared, the
                // process event due in 64 cycles; nothing pushed
  Partial,      // the output FIFO took less than what remains
  Pushed,       // the rest went in now; wait until the FIFO is read
  NothingLeft,  // there was nothing left to push: go on at once
};
// Pushes what remains of the macroblock at outputPosition/outputRemaining,
// deferring once when `pacing` is set. Partial and Pushed raise
// waitingForOutput.
MacroblockPush pushMacroblock(State& s, bool& pacing);

// The start-code check and then the TOP load, which end BDEC and IDEC;
// resumable in the two phase numbers the caller gives them. false: input
// ran short, with *phase naming where to go on.
bool startCodeThenTop(State& s, s32* phase, s32 startCodePhase, s32 topLoadPhase);

// After the macroblock data: when the next 8 bits are zero, aligns and
// skips zero bytes until a 24-bit window is not zero; 0x000001 sets
// CTRL.SCD (the prefix stays unconsumed), anything else CTRL.ECD. Non-zero
// next bits leave both flags and the stream alone. false: input ran short;
// the search is repeated from its start when resumed.
bool searchStartCode(State& s);

// TOP = the next 32 bits (not consumed), TOP and CMD no longer busy. false:
// fewer than 32 bits could be had.
bool loadTop(State& s);

// all three DC predictors = 128 << intra DC precision.
void resetDcPredictors(State& s);

}  // namespace ipu
