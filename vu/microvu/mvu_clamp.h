// Emitters that close the gaps between VU and SSE arithmetic: VU floats have
// no infinities or NaNs (their extremes are +-0x7F7FFFFF), and VU MAX/MIN
// order values by sign and magnitude where SSE compares IEEE values.
//
// All decisions are taken at compile time from the unit's clamp switches and
// the allocator's state; the emitted code has no branches. The xyzw argument
// is the VU mask (x 8 ... w 1); a single-lane mask selects the scalar forms,
// which treat lane 0 only.
//
//   clamp mode | unforced clamp | forced clamp     | division result
//   0          | none           | none             | none
//   1          | range          | range            | none
//   2          | none           | range            | range
//   3          | none           | sign-preserving  | none
#pragma once

#include "common/emitter/registers.h"
#include "common/types.h"

struct microVU;

// The unit's clamp switches, from its clamp mode: overflow (1 or more), extra
// (2 or more), sign (3).
struct mVUclampSwitches {
  bool overflow;
  bool extra;
  bool sign;
};
mVUclampSwitches mVUclampSwitchesOf(const microVU& mVU);

// False (exempt) for a register that holds I as a compile-time immediate
// (already clamped) or was loaded from VF0; xmm15 (Q/P) is never exempt.
bool mVUneedsClamp(const microVU& mVU, const x86Emitter::Register& reg);

// MIN/MAX against +-0x7F7FFFFF: every NaN becomes 0x7F7FFFFF. Active when
// forced under extra clamping, else under overflow clamping.
void mVUclampRange(const microVU& mVU, const x86Emitter::Register& reg, s32 xyzw, bool force);
// Signed and unsigned integer minima: out-of-range values keep their sign.
// Active under sign clamping (only when forced if extra is on too); falls
// back to mVUclampRange otherwise.
void mVUclampSigned(const microVU& mVU, const x86Emitter::Register& reg, s32 xyzw, bool force);

// VU MAX/MIN: to = the larger (smaller) of to and from in sign-magnitude
// order; equal bit patterns give from. Temporaries given as NoRegister are
// taken from the allocator and released again.
void mVUemitPackedMinMax(microVU& mVU, const x86Emitter::Register& to, const x86Emitter::Register& from,
                         x86Emitter::Register t1, x86Emitter::Register t2, bool isMin);
// Lane 0 only; lanes 1-3 of `to` are left with intermediate values.
void mVUemitScalarMinMax(microVU& mVU, const x86Emitter::Register& to, const x86Emitter::Register& from,
                         x86Emitter::Register t1, bool isMin);

// DIVSS with the operand clamps of extra clamping and, without sign clamping,
// the range clamp of the result.
void mVUemitScalarDivide(microVU& mVU, const x86Emitter::Register& to, const x86Emitter::Register& from,
                         const x86Emitter::Register& t1);
