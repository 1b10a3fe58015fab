// The pipeline model of the block compiler's analysis pass: countdowns of
// the VF components, VI registers, Q, P, R and a delayed XGKICK; the stall
// each pair waits for; the settling of a pair (which instruction goes first,
// which result is dropped); and the branch set-up that every branch opcode
// runs in each pass.
#pragma once

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"

// Advances the model by n cycles (the countdowns by n modulo 256, the
// block's cycle count by the full n) for the pair at the word index.
void mVUadvanceCycles(microVU& mVU, u32 n);

// Finishes the analysis of the current pair: its stall, the same VF written
// by both halves, the order of the two halves, and its pending results
// merged into the working state.
void mVUsettlePair(microVU& mVU);

// Branch set-up, word index at the branch's lower word: kind 1-8 as
// mVUbranchKind, link = BAL's link register (0 for the others). A branch to
// the pair right after its delay slot that links nothing and sits in no
// delay slot, neither a branch's nor an E bit's, is dropped (its lower slot
// becomes a no-operation).
void mVUoptimizeBranch(microVU& mVU, mVUpass pass, int kind, int link);

// For a conditional branch's operand vi: when the pair right before the
// branch writes vi (and the branch pair does not stall), the branch reads
// the value from before that write, or from before the first of the writes
// to vi in consecutive pairs without stalls that end there (the first
// writing pair saves it, or the delay slot that ended the previous block
// did; *fromMem is set).
void mVUbranchViDelay(microVU& mVU, int vi, bool* fromMem);

// At the end of a block that the unit may leave for a branch in the next
// pair (a delay slot's, an M-bit stop): when the block's last pair writes a
// VI register that such a branch would not see yet, the value from before
// the run of those writes is saved and the end state names the register.
void mVUsaveViForNextBlock(microVU& mVU);

// Branch target byte address of the branch whose lower word is at
// lowerWord, and the byte address of the pair after its delay slot.
u32 mVUbranchTarget(const microVU& mVU, u32 lowerWord);
u32 mVUafterDelaySlot(const microVU& mVU, u32 lowerWord);
