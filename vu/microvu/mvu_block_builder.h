// The block compiler and its program-range bookkeeping.
#pragma once

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"

// Compiles the block at startPC for `state` at the emitter position,
// registered in the current program; returns its code address.
u8* mVUbuildBlock(microVU& unit, u32 startPC, const mVUpipeState* state);

// Opens (or re-opens) a range of the current program at pc, or extends its
// front range to end at pc, refreshing the program's copy of micro memory.
void mVUsetProgramRange(microVU& unit, s32 pc, bool opening);

// Records in the current program a word of micro memory that its code
// depends on without being compiled from it (the flag-read scan looks past
// a block's end to decide which flag instances the block leaves exact): the
// program no longer matches once the word changes. A lower word leaves out
// the bytes that the I-register option reads at run time, as the ranges do.
void mVUnoteScannedWord(microVU& unit, u32 wordIndex, bool lower);

// How many leading bytes of a lower word the program's ranges leave out
// under the I-register option.
u32 mVUruntimeImmediateBytes(u32 lower);

// The budget test at the head of the block being compiled: with no cycle
// left the unit stops before the block's first pair and resumes there.
void mVUemitCycleTest(microVU& unit, const mVUflagTimeline& timeline);
// Loads registers that the block's first pairs read into the allocator
// before the emission, leaving enough free for the opcode emitters.
void mVUprefetchRegs(microVU& unit, u32 limit);
