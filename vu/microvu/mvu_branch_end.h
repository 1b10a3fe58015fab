// The ends of blocks that close at a branch, emitted once the delay slot has
// been compiled, with the word index at the branch's lower word. They link
// the block to what follows: a jump to compiled code, the successor compiled
// right behind, or a run-time call into the jump resolver. T, M and E bits on
// the branch pair leave to the dispatcher with TPC set.
#pragma once

#include "vu/microvu/microvu_vocabulary.h"

// B and BAL.
void mVUemitBranch(microVU& mVU, const mVUflagTimeline& timeline);
// The six IB branches; cc is the host condition under which the low 16 bits
// of branchCond, compared with 0, mean taken.
void mVUemitCondBranch(microVU& mVU, const mVUflagTimeline& timeline, int cc);
// JR and JALR.
void mVUemitJump(microVU& mVU, const mVUflagTimeline& timeline);
// The program end after a branch that sits in an E bit's delay slot (word
// index at the branch's lower word, the pair is the block's last): the unit
// stops where the branch leads, or after its pair when a conditional one is
// not taken; a T bit on the pair also stops it, when enabled. cc as above.
void mVUemitSlotBranchProgramEnd(microVU& mVU, const mVUflagTimeline& timeline, int cc);
// Continues at a target known only at run time, through the block's jump
// cache and the resolver. The delay-slot form ends a one-pair block at a
// branch's destination: it continues where the branch that sat in that
// branch's delay slot leads.
void mVUemitDynamicJump(microVU& mVU, const mVUflagTimeline& timeline, bool slotForm);
// Leaves to the dispatcher with TPC where the branch that sat in a delay
// slot leads (slotTarget2): the stop of the one-pair block at the outer
// branch's destination, or of a branch with the E bit and a branch in its
// delay slot.
void mVUleaveAtSlotTarget(microVU& mVU);
// Emission-time part of JR and JALR: the target byte address from VI[is],
// kept inside micro memory, into the run-time word the block end reads.
void mVUsetJumpTarget(microVU& mVU);
