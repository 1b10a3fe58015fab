// The clamp-aware SSE arithmetic of the upper instructions: to = to op from,
// over the four lanes (the packed routines) or lane 0 (the scalar ones).
//
// With extra clamping both operands are first clamped in place (forced,
// through mVUclampSigned) and, unless sign clamping is on too, the result is
// limited to the largest finite magnitudes. MAX and MIN order by sign and
// magnitude and never clamp. The temporaries are used by MAX and MIN only
// and may be NoRegister.
#pragma once

#include "common/emitter/registers.h"

struct microVU;

using mVUsseOp = void (*)(microVU& mVU, const x86Emitter::Register& to, const x86Emitter::Register& from,
                          const x86Emitter::Register& t1, const x86Emitter::Register& t2);

// Operation numbers: 0 ADD, 1 SUB (to - from), 2 MUL, 3 MAX, 4 MIN, 5 the ADD
// of ADDi. Entry n is the packed form, entry 6 + n the scalar one.
enum mVUsseOpIndex : int { kSseAdd = 0, kSseSub = 1, kSseMul = 2, kSseMax = 3, kSseMin = 4, kSseAddI = 5 };
constexpr int kSseScalar = 6;
extern const mVUsseOp mVUsseOpTable[12];

void mVUsseADDPS(microVU&, const x86Emitter::Register&, const x86Emitter::Register&, const x86Emitter::Register&,
                 const x86Emitter::Register&);
void mVUsseSUBPS(microVU&, const x86Emitter::Register&, const x86Emitter::Register&, const x86Emitter::Register&,
                 const x86Emitter::Register&);
void mVUsseMULPS(microVU&, const x86Emitter::Register&, const x86Emitter::Register&, const x86Emitter::Register&,
                 const x86Emitter::Register&);
void mVUsseMAXPS(microVU&, const x86Emitter::Register&, const x86Emitter::Register&, const x86Emitter::Register&,
                 const x86Emitter::Register&);
void mVUsseMINPS(microVU&, const x86Emitter::Register&, const x86Emitter::Register&, const x86Emitter::Register&,
                 const x86Emitter::Register&);
void mVUsseADDSS(microVU&, const x86Emitter::Register&, const x86Emitter::Register&, const x86Emitter::Register&,
                 const x86Emitter::Register&);
void mVUsseSUBSS(microVU&, const x86Emitter::Register&, const x86Emitter::Register&, const x86Emitter::Register&,
                 const x86Emitter::Register&);
void mVUsseMULSS(microVU&, const x86Emitter::Register&, const x86Emitter::Register&, const x86Emitter::Register&,
                 const x86Emitter::Register&);
void mVUsseMAXSS(microVU&, const x86Emitter::Register&, const x86Emitter::Register&, const x86Emitter::Register&,
                 const x86Emitter::Register&);
void mVUsseMINSS(microVU&, const x86Emitter::Register&, const x86Emitter::Register&, const x86Emitter::Register&,
                 const x86Emitter::Register&);
