// Compiling a block links it to its successors, and a successor that does
// not exist yet is compiled right behind it. Done by recursion, a VU1
// program of a thousand chained blocks would need a thousand nested
// compiles; here successors wait on a work list instead, and are compiled in
// exactly the order the recursion would have used: the items one block
// queues run in the order it queued them, each followed by everything its
// own block queues, before the block's next item.
//
// Before every block compile the unit's code cache is checked for room (the
// emitter position must lie in [programArea, cacheLimit)); when it has none,
// the compile is abandoned and the caller drops the unit's programs.
#pragma once

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"

// The block compiler: compiles the block at startPC for `state` at the
// emitter position and returns its code address.
using mVUblockBuilderFn = u8* (*)(microVU& unit, u32 startPC, const mVUpipeState* state);

// Links the block being compiled to the block at startPC for the working
// state: a jump to it when it exists, else it is compiled right here. Must
// be the last code a block emits.
void mVUfindOrBuildBlock(microVU& unit, u32 startPC);
// The same with an explicit state.
void mVUfindOrBuildBlockFor(microVU& unit, u32 startPC, const mVUpipeState& state);
// Finds or compiles the block at startPC for `state` and then writes its
// address into the 32-bit displacement at `displacement` (relative to the
// end of that field), as for the taken side of a conditional branch.
void mVUbuildBlockAndPatch(microVU& unit, u32 startPC, const mVUpipeState& state, u8* displacement);

// Compiles the block at startPC for `state` with everything it links to.
// Returns its code address, or null when the code cache ran out of room
// (the unit's programs must then be dropped before anything runs).
u8* mVUcompileBlockTree(microVU& unit, u32 startPC, const mVUpipeState& state);

// Whether a block may be compiled at the emitter position now.
bool mVUhasRoomForBlock(const microVU& unit);

// The block compiler used (tests hand in their own; null restores it).
void setBlockBuilderForTesting(mVUblockBuilderFn builder);
