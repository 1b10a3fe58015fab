// The routines through which host code enters and leaves compiled VU code,
// generated at the start of each unit's code-cache region: entry and exit,
// the XGKICK resume pair, the wait routine, the state copy and compare, and
// the leave used when the code cache has no room for the next block.
#pragma once

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"

// Emits every routine at the emitter position and records their addresses.
void mVUgenerateRoutines(microVU& unit);

// The state routines alone, for a given host AVX level (0 none, 1 AVX,
// 2 AVX2): the compare (two pointers in rcx and rdx, 0 in eax when the first
// 96 bytes are equal) and the copy of the state at [rax] into `destination`.
u8* mVUemitCompareStateRoutine(int avxLevel);
u8* mVUemitCopyStateRoutine(mVUpipeState* destination, int avxLevel);
