// Emission of one instruction pair: upper first as a rule; lower first when
// the lower instruction reads what the upper one writes (with the lower VF
// result held back when the upper one reads it); and the I register written
// from the lower word of an I-bit pair.
#pragma once

#include "vu/microvu/microvu_vocabulary.h"

// Word index at the pair's lower word on entry, at its upper word on return.
void mVUemitPairOps(microVU& mVU);

// After the upper instruction of an I-bit pair (word index at the upper
// word): I = the lower word, clamped at compile time with the overflow
// clamp, or read from micro memory at run time with the I-register option.
void mVUemitIbitImmediate(microVU& mVU);

// A pair marked lowerFirst (word index at the lower word on entry, at the
// upper word on return).
void mVUemitSwappedPair(microVU& mVU);

// The divide unit's flags into the pair's status instance.
void mVUemitDivFlagMerge(microVU& mVU);

// Sets the compile position and the word being compiled.
void mVUsetPosition(microVU& mVU, u32 wordIndex);
