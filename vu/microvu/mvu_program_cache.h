// The way into compiled code: per start address the programs compiled from
// it, a quick slot for the one used last, and the resolver of computed
// jumps with its per-block jump cache.
#pragma once

#include "common/types.h"

#include "vu/microvu/microvu_vocabulary.h"

// mVUenterProgramVU0/VU1 and mVUresolveJumpVU0/VU1, which generated code
// calls, are declared with the other host entry points in
// microvu_vocabulary.h.

// Frees every program of the unit and its lists.
void mVUfreeAll(microVU& unit);

// Drops every compiled program of the unit but keeps its routines and its
// last state: the unit compiles afresh from programArea.
void mVUresetProgramArea(microVU& unit);

// Frees the programs of every list and empties them; clears the quick slots.
void mVUemptyProgramLists(microVU& unit);
