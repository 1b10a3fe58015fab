// The generic FMAC emitters: most upper instructions (ADD, SUB, MUL, MAX,
// MIN and their I, Q and broadcast forms, the accumulator forms, MADD, MSUB,
// MADDA, MSUBA, FTOI, ITOF) are short calls into these routines with the
// operation and the operand form as parameters.
//
// Every routine serves the block compiler's passes: 0 records the register
// use (pipeline analysis), 1 emits code, 3 reports whether the instruction
// writes the MAC and status flags (bit 3 of the working state's
// exactFlagMask); any other pass does nothing. The instruction word is
// microVU::code; the pair is the one at compile.wordIndex.
//
// A single-lane mask works on lane 0 with the scalar operations: the
// allocator delivers the lane there; only ACC, which stays whole, is swapped
// in and out.
#pragma once

#include "common/emitter/registers.h"
#include "common/types.h"
#include "vu/microvu/mvu_const_vector.h"
#include "vu/microvu/mvu_pass.h"
#include "vu/microvu/mvu_sse_ops.h"
#include "vu/microvu/mvu_upper_analysis.h"

struct microVU;

// clampSelect bits: operands clamped with mVUclampSigned (unforced).
constexpr int kClampFt = 1;
constexpr int kClampFs = 2;
constexpr int kClampAcc = 4;  // multiply-add and multiply-subtract forms only

// Fd (or ACC when toAcc) = Fs op second operand, by the mask. opIndex is an
// mVUsseOpIndex; MAX and MIN leave the flags alone.
void mVUemitFMAC(microVU& mVU, mVUpass pass, int operandForm, int opIndex, bool toAcc, int clampSelect);
// ACC = ACC + Fs * operand (opIndex 0, MADDA) or ACC - Fs * operand (1, MSUBA).
void mVUemitFMACacc(microVU& mVU, mVUpass pass, int operandForm, int opIndex, int clampSelect);
// Fd = ACC + Fs * operand.
void mVUemitFMACmadd(microVU& mVU, mVUpass pass, int operandForm, int clampSelect);
// Fd = ACC - Fs * operand.
void mVUemitFMACmsub(microVU& mVU, mVUpass pass, int operandForm, int clampSelect);

// Four equal floats, the scale of the fixed-point conversions.
using mVUscale = mVUconstVector;
extern const mVUscale kFtoi4Scale, kFtoi12Scale, kFtoi15Scale;  // 16, 4096, 32768
extern const mVUscale kItof4Scale, kItof12Scale, kItof15Scale;  // 1/16, 1/4096, 1/32768

// Ft = Fs scaled (when a scale is given) and truncated to integers, with
// +-2^31 and beyond saturating; nothing for Ft = VF0.
void mVUemitFTOI(microVU& mVU, mVUpass pass, const mVUscale* scale);
// Ft = Fs as integers converted to floats, then scaled.
void mVUemitITOF(microVU& mVU, mVUpass pass, const mVUscale* scale);

// The second operand of the FMAC forms in ft; ftScratch is the register the
// operation and the flag update may overwrite as a temporary (NoRegister when
// ft is a cached register or xmm15, which must be left as found).
void mVUprepareFt(microVU& mVU, x86Emitter::Register& ft, x86Emitter::Register& ftScratch, int operandForm,
                  int clampSelect);
