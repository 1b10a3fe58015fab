// Which of the four status, MAC and clip flag instances each pair of a block
// writes and reads. A flag result reaches a reader 4 cycles after the
// writing instruction, so the block's compile keeps a timeline of the cycle
// from which each instance slot holds its value; and at a branch, a scan of
// the successor code tells whether the next blocks read the instances this
// block leaves behind and need them exactly.
#pragma once

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"

// Among the slots holding a value from cycle <= c, the one with the latest
// cycle (the lowest slot on ties); slot 0 when there is none.
s32 latestSlotAt(const s32 (&table)[4], s32 c);

// slots[k] = latestSlotAt(table, c + k) for k = 0..3; returns 1 + the
// number of changes between consecutive entries (1 to 4).
s32 mVUflagSlotsAhead(const s32 (&table)[4], s32 (&slots)[4], s32 c);

// After the analysis (word index at the block's last pair): the pairs near
// the block's end whose flags the end state asks for exactly get MAC and
// full status updates, and so do those before a T-bit pair inside the
// block. Returns the window length in pairs at the block's end.
u32 mVUflagWindow(microVU& mVU);

// Assigns the instance slots of every pair of the block (from the block's
// entry state on), applies the FSSET and flag-update shortcuts, fills the
// timeline and sets the write slots of the working state.
void mVUassignFlagInstances(microVU& mVU, mVUflagTimeline& timeline, u32 window);

// The timeline as it stands after the block's first `pairs` pairs, for an
// end inside the block (a T-bit stop): the latest instances are those the
// pairs up to there wrote. It follows the slots the instance pass gave the
// pairs, also those of status updates a later FSSET removed.
void mVUflagTimelineAt(microVU& mVU, mVUflagTimeline& timeline, u32 pairs);

// The flag-read scan of the successor code. Results are ORed into bits 0-2
// of the working state's exactFlagMask. A walk ends at an end bit, an
// unconditional branch or jump, after 4 counted cycles, when all three bits
// are set, or after as many pairs as micro memory holds (then all three
// bits are set, as for a jump). Where it cannot tell what runs next, at a
// T bit, or at a branch or an E bit in a branch's delay slot, it sets all
// three bits too, unless the successor's own flag writes are visible by
// then. An address that an earlier walk reached is walked again only when
// this walk comes to it earlier in the window than that one did.
void mVUscanFlagReadsFrom(microVU& mVU, u32 byteAddress, u32 cycles, u32 found);

// After a pair whose lower instruction is a branch (word index at its upper
// word): marks the flags that the branch's successors read.
void mVUmarkSuccessorFlagReads(microVU& mVU);
