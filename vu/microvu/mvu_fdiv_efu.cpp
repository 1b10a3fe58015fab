// The divide unit's and the elementary-function unit's emitters.
//
// The divide unit's exception tests are branches around the division in
// the emitted block; the EFU functions are straight-line SSE code: DPPS for
// sums of squares and fixed polynomial series instead of library calls. An
// EFU result is computed in lane 0 of xmm15 between two lane swaps that
// bring the P instance being written there and back.
#include "vu/microvu/mvu_fdiv_efu.h"

#include <algorithm>

#include "common/emitter/core_forms.h"
#include "common/emitter/general_forms.h"
#include "common/emitter/jumps_calls.h"
#include "common/emitter/simd_forms.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_clamp.h"
#include "vu/microvu/mvu_const_vector.h"
#include "vu/microvu/mvu_emit_operands.h"
#include "vu/microvu/mvu_lower_analysis.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_sse_ops.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_instruction_set.h"

using namespace x86Emitter;

namespace {

constexpr mVUconstVector Splat(u32 bits) { return {{bits, bits, bits, bits}}; }

alignas(16) constexpr mVUconstVector kOne = Splat(0x3F800000);
alignas(16) constexpr mVUconstVector kLargest = Splat(0x7F7FFFFF);
alignas(16) constexpr mVUconstVector kLargestNegative = Splat(0xFF7FFFFF);
alignas(16) constexpr mVUconstVector kMagnitude = Splat(0x7FFFFFFF);
alignas(16) constexpr mVUconstVector kSign = Splat(0x80000000);
alignas(16) constexpr mVUconstVector kQuarterPi = Splat(0x3F490FDB);

// x + s1 x^3 + s2 x^5 + s3 x^7 + s4 x^9.
alignas(16) constexpr mVUconstVector kSin[4] = {Splat(0xBE2AAAA4), Splat(0x3C08873E), Splat(0xB94FB21F),
                                                Splat(0x362E9C14)};
// pi/4 + a0 t + a1 t^3 + ... + a7 t^15.
alignas(16) constexpr mVUconstVector kAtan[8] = {Splat(0x3F7FFFF5), Splat(0xBEAAA61C), Splat(0x3E4C40A6),
                                                 Splat(0xBE0E6C63), Splat(0x3DC577DF), Splat(0xBD6501C4),
                                                 Splat(0x3CB31652), Splat(0xBB84D7E7)};
// 1 / (1 + e1 x + ... + e6 x^6)^4.
alignas(16) constexpr mVUconstVector kExp[6] = {Splat(0x3E7FFFA8), Splat(0x3D0007F4), Splat(0x3B29D3FF),
                                                Splat(0x3933E553), Splat(0x36B63510), Splat(0x353961AC)};

mVUinstrInfo& Pair(microVU& mVU) { return mVUcurrentPair(mVU); }

s32 LaneBit(s32 component) { return 1 << (3 - component); }
s32 FsComponent(u32 code) { return mVUlowerFsf(code); }
s32 FtComponent(u32 code) { return static_cast<s32>(vuword::ftf(code)); }

IndirectOperand DivFlagWord(microVU& mVU) { return absolute(&mVU.divFlagWord, 4); }

// ---------------------------------------------------------------------------
// Analysis.

// What an instruction reads (SQRT no fs) and its Q latency come from its
// row, as for the EFU below.
void AnalyseFdiv(microVU& mVU, VuOp op) {
  const VuInstruction& row = vuInstruction(op);
  const bool readsFs = row.operands != VuOperands::Root;
  const u8 latency = row.latency;
  const u32 c = mVU.code;
  if (readsFs) mVUanalyzeLowerVfRead(mVU, 0, mVUlowerFs(c), LaneBit(FsComponent(c)));
  mVUanalyzeLowerVfRead(mVU, 1, mVUlowerFt(c), LaneBit(FtComponent(c)));
  mVU.compile.pairHazard.q = latency;
  mVUinstrInfo& info = Pair(mVU);
  info.stallCycles = std::max(info.stallCycles, mVU.compile.workState.qStall);
}

// The scalar functions read fs.fsf, the vector ones fs by the mask.
void AnalyseEfu(microVU& mVU, bool vector, u8 latency) {
  mVUinstrInfo& info = Pair(mVU);
  if (mVU.index == 0) {
    info.lowerIsNop = true;
    return;
  }
  const u32 c = mVU.code;
  const s32 lanes = vector ? mVUlowerDest(c) : LaneBit(FsComponent(c));
  mVUanalyzeLowerVfRead(mVU, 0, mVUlowerFs(c), lanes);
  mVU.compile.pairHazard.p = latency;
  const u8 p = mVU.compile.workState.pStall;
  info.stallCycles = std::max<u8>(info.stallCycles, p == 0 ? 0 : p - 1);
}

// ---------------------------------------------------------------------------
// Emission helpers.

// A scratch copy of one component of VF[reg] in lane 0.
Register BindComponent(microVU& mVU, s32 reg, s32 component) {
  return mVU.allocator->bindVF(reg, 0, LaneBit(component), true);
}

// Lane 0 all ones when `value` lane 0 is +-0 (denormals read as zero under
// the VU mode), then ZF set when it is not zero.
void TestZero(const Register& t, const Register& value) {
  EmitSIMD3(XORPS, t, t, t);
  EmitCmpSS(kCmpEQ, t, t, value);
  EmitSIMD2(PTEST, t, t);
}

// Stores I|IS when `dividend` is zero too, else D|DS. Uses t.
void StoreZeroDivisorFlags(microVU& mVU, const Register& t, const Register& dividend) {
  TestZero(t, dividend);
  EmitMovMemImm(DivFlagWord(mVU), static_cast<s32>(kDivFlagDivideZero));
  const ForwardJump notZero(1, kCondE);
  EmitMovMemImm(DivFlagWord(mVU), static_cast<s32>(kDivFlagInvalid));
  notZero.SetTarget(1);
}

// The largest magnitude with the sign already in lane 0's sign bit.
void LargestWithSign(const Register& r) {
  EmitSIMD3Mem(ANDPS, r, r, mVUconstOperand(kSign));
  EmitSIMD3Mem(ORPS, r, r, mVUconstOperand(kLargest));
}

// The quotient's range clamp under the overflow switch.
void ClampQuotient(microVU& mVU, const Register& r) {
  if (!mVUclampSwitchesOf(mVU).overflow || !mVUneedsClamp(mVU, r)) return;
  EmitSIMD3Mem(MINSS, r, r, mVUconstOperand(kLargest));
  EmitSIMD3Mem(MAXSS, r, r, mVUconstOperand(kLargestNegative));
}

// A negative radicand sets I|IS and loses its sign (-0 included).
void TakeMagnitudeOfRadicand(microVU& mVU, const Register& r) {
  EmitMovmskps(eax, r);
  EmitTestRegImm(eax, 1);
  const ForwardJump positive(1, kCondE);
  EmitMovMemImm(DivFlagWord(mVU), static_cast<s32>(kDivFlagInvalid));
  EmitSIMD3Mem(ANDPS, r, r, mVUconstOperand(kMagnitude));
  positive.SetTarget(1);
}

// Lane 0 of `value` into the Q instance the pair writes.
void WriteQ(microVU& mVU, const Register& value) {
  if (Pair(mVU).qWriteSlot != 0) {
    EmitInsertps(xmm15, xmm15, value, 0x10);
  } else {
    EmitMovssReg(xmm15, xmm15, value);
  }
}

void Release(microVU& mVU, std::initializer_list<Register> regs) {
  for (const Register& r : regs) mVU.allocator->clearNeeded(r);
}

// ---------------------------------------------------------------------------
// EFU framing and series.

// The P instance the pair writes into lane 0 of xmm15 and back again.
void SwapP(microVU& mVU) { EmitSIMD2Imm(PSHUFD, xmm15, xmm15, Pair(mVU).pWriteSlot != 0 ? 0x27 : 0xC6); }

const Register& P() { return xmm15; }

void MulSS(microVU& mVU, const Register& to, const Register& from) {
  mVUsseMULSS(mVU, to, from, NoRegister, NoRegister);
}
void AddSS(microVU& mVU, const Register& to, const Register& from) {
  mVUsseADDSS(mVU, to, from, NoRegister, NoRegister);
}
void MulConst(const Register& r, const mVUconstVector& k) { EmitSIMD3Mem(MULSS, r, r, mVUconstOperand(k)); }

// P = 1 / P, through `t`.
void ReciprocalOfP(microVU& mVU, const Register& t) {
  EmitMovssLoad(t, mVUconstOperand(kOne));
  mVUemitScalarDivide(mVU, t, P(), NoRegister);
  EmitMovssReg(P(), P(), t);
}

// P = x*x + y*y + z*z of fs.
void SumOfSquaresToP(const Register& fs) {
  EmitSIMD3Imm(DPPS, fs, fs, fs, 0x71);
  EmitMovssReg(P(), P(), fs);
}

// P = pi/4 + a0 t + a1 t^3 + ... + a7 t^15, t in lane 0 of r; term and t2
// are scratch.
void ArctangentSeries(microVU& mVU, const Register& r, const Register& term, const Register& t2) {
  EmitMovssReg(P(), P(), r);
  MulConst(P(), kAtan[0]);
  EmitMoveXmm(kMovapsSet, t2, r);
  MulSS(mVU, t2, r);
  MulSS(mVU, t2, r);
  for (int k = 1; k < 8; ++k) {
    EmitMoveXmm(kMovapsSet, term, t2);
    MulConst(term, kAtan[k]);
    AddSS(mVU, P(), term);
    if (k < 7) {
      MulSS(mVU, t2, r);
      MulSS(mVU, t2, r);
    }
  }
  EmitSIMD3Mem(ADDSS, P(), P(), mVUconstOperand(kQuarterPi));
}

// The common frame of the VU1 EFU emitters: analysis in pass 0, nothing on
// VU0 or in other passes, and `body` between the two lane swaps with fs
// bound (one component in lane 0, or the whole register for the vector
// functions, whose dot product and sums need the lanes in place). Whether
// the function is a vector one and its P latency come from its row.
template <typename Body>
void EmitEfu(microVU& mVU, mVUpass pass, VuOp op, Body body) {
  const VuInstruction& row = vuInstruction(op);
  const bool vector = row.operands == VuOperands::EfuVector;
  if (pass == mVUpass::Analyse) return AnalyseEfu(mVU, vector, row.latency);
  if (pass != mVUpass::Emit || mVU.index == 0) return;
  const u32 c = mVU.code;
  const Register fs =
      vector ? mVU.allocator->bindVF(mVUlowerFs(c), 0, 0xF, true) : BindComponent(mVU, mVUlowerFs(c), FsComponent(c));
  SwapP(mVU);
  body(fs);
  SwapP(mVU);
  mVU.allocator->clearNeeded(fs);
}

Register Scratch(microVU& mVU) { return mVU.allocator->bindVF(kVfTemporary); }

}  // namespace

// ---------------------------------------------------------------------------
// Divide unit.

// Q = fs.fsf / ft.ftf; a zero divisor gives +-0x7F7FFFFF with the sign of
// the two operands' XOR, and D (I when the dividend is zero too).
void mVU_DIV(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseFdiv(mVU, VuOp::DIV);
  if (pass != mVUpass::Emit) return;
  const u32 c = mVU.code;
  const Register ft = BindComponent(mVU, mVUlowerFt(c), FtComponent(c));
  const Register fs = BindComponent(mVU, mVUlowerFs(c), FsComponent(c));
  const Register t = Scratch(mVU);
  TestZero(t, ft);
  const ForwardJump divisorNotZero(4, kCondE);
  StoreZeroDivisorFlags(mVU, t, fs);
  EmitSIMD3(XORPS, fs, fs, ft);
  LargestWithSign(fs);
  const ForwardJump done(4, -1);
  divisorNotZero.SetTarget(4);
  EmitMovMemImm(DivFlagWord(mVU), 0);
  mVUemitScalarDivide(mVU, fs, ft, t);
  ClampQuotient(mVU, fs);
  done.SetTarget(4);
  WriteQ(mVU, fs);
  Release(mVU, {t, fs, ft});
}

// Q = sqrt(|ft.ftf|); a negative radicand sets I.
void mVU_SQRT(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseFdiv(mVU, VuOp::SQRT);
  if (pass != mVUpass::Emit) return;
  const u32 c = mVU.code;
  const Register ft = BindComponent(mVU, mVUlowerFt(c), FtComponent(c));
  EmitMovMemImm(DivFlagWord(mVU), 0);
  TakeMagnitudeOfRadicand(mVU, ft);
  if (mVUclampSwitchesOf(mVU).overflow) EmitSIMD3Mem(MINSS, ft, ft, mVUconstOperand(kLargest));
  EmitSIMD3(SQRTSS, ft, ft, ft);
  WriteQ(mVU, ft);
  Release(mVU, {ft});
}

// Q = fs.fsf / sqrt(|ft.ftf|); a negative radicand sets I, a zero root
// gives +-0x7F7FFFFF by the sign of fs and D (I when fs is zero too).
void mVU_RSQRT(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseFdiv(mVU, VuOp::RSQRT);
  if (pass != mVUpass::Emit) return;
  const u32 c = mVU.code;
  const Register ft = BindComponent(mVU, mVUlowerFt(c), FtComponent(c));
  const Register fs = BindComponent(mVU, mVUlowerFs(c), FsComponent(c));
  const Register t = Scratch(mVU);
  EmitMovMemImm(DivFlagWord(mVU), 0);
  TakeMagnitudeOfRadicand(mVU, ft);
  EmitSIMD3(SQRTSS, ft, ft, ft);
  TestZero(t, ft);
  const ForwardJump rootNotZero(4, kCondE);
  StoreZeroDivisorFlags(mVU, t, fs);
  LargestWithSign(fs);
  const ForwardJump done(4, -1);
  rootNotZero.SetTarget(4);
  mVUemitScalarDivide(mVU, fs, ft, t);
  ClampQuotient(mVU, fs);
  done.SetTarget(4);
  WriteQ(mVU, fs);
  Release(mVU, {t, fs, ft});
}

// ---------------------------------------------------------------------------
// Elementary-function unit.

void mVU_ESADD(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::ESADD, [&](const Register& fs) { SumOfSquaresToP(fs); });
}

void mVU_ERSADD(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::ERSADD, [&](const Register& fs) {
    SumOfSquaresToP(fs);
    ReciprocalOfP(mVU, fs);
  });
}

void mVU_ELENG(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::ELENG, [&](const Register& fs) {
    SumOfSquaresToP(fs);
    EmitSIMD3(SQRTSS, P(), P(), P());
  });
}

void mVU_ERLENG(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::ERLENG, [&](const Register& fs) {
    SumOfSquaresToP(fs);
    EmitSIMD3(SQRTSS, P(), P(), P());
    ReciprocalOfP(mVU, fs);
  });
}

// P = (x + w) + (y + z).
void mVU_ESUM(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::ESUM, [&](const Register& fs) {
    const Register t = Scratch(mVU);
    EmitSIMD2Imm(PSHUFD, t, fs, 0x1B);
    mVUsseADDPS(mVU, fs, t, NoRegister, NoRegister);
    EmitSIMD2Imm(PSHUFD, t, fs, 0x01);
    AddSS(mVU, fs, t);
    EmitMovssReg(P(), P(), fs);
    mVU.allocator->clearNeeded(t);
  });
}

void mVU_ERCPR(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::ERCPR, [&](const Register& fs) {
    EmitMovssReg(P(), P(), fs);
    ReciprocalOfP(mVU, fs);
  });
}

void mVU_ESQRT(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::ESQRT, [&](const Register& fs) {
    EmitSIMD3Mem(ANDPS, fs, fs, mVUconstOperand(kMagnitude));
    EmitSIMD3(SQRTSS, P(), P(), fs);
  });
}

void mVU_ERSQRT(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::ERSQRT, [&](const Register& fs) {
    EmitSIMD3Mem(ANDPS, fs, fs, mVUconstOperand(kMagnitude));
    EmitSIMD3(SQRTSS, P(), P(), fs);
    ReciprocalOfP(mVU, fs);
  });
}

void mVU_ESIN(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::ESIN, [&](const Register& fs) {
    const Register t1 = Scratch(mVU);
    const Register t2 = Scratch(mVU);
    EmitMovssReg(P(), P(), fs);
    MulSS(mVU, fs, fs);  // x^2
    EmitMoveXmm(kMovapsSet, t1, fs);
    MulSS(mVU, fs, P());  // x^3
    EmitMoveXmm(kMovapsSet, t2, fs);
    MulConst(fs, kSin[0]);
    AddSS(mVU, P(), fs);
    for (int k = 1; k < 3; ++k) {
      MulSS(mVU, t2, t1);
      EmitMoveXmm(kMovapsSet, fs, t2);
      MulConst(fs, kSin[k]);
      AddSS(mVU, P(), fs);
    }
    MulSS(mVU, t2, t1);  // x^9
    MulConst(t2, kSin[3]);
    AddSS(mVU, P(), t2);
    Release(mVU, {t2, t1});
  });
}

// t = (x - 1) / (x + 1).
void mVU_EATAN(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::EATAN, [&](const Register& fs) {
    const Register t1 = Scratch(mVU);
    const Register t2 = Scratch(mVU);
    EmitMovssReg(P(), P(), fs);
    EmitSIMD3Mem(SUBSS, fs, fs, mVUconstOperand(kOne));
    EmitSIMD3Mem(ADDSS, P(), P(), mVUconstOperand(kOne));
    mVUemitScalarDivide(mVU, fs, P(), NoRegister);
    ArctangentSeries(mVU, fs, t1, t2);
    Release(mVU, {t2, t1});
  });
}

namespace {

// t = (c - x) / (x + c), c the y (0x01) or z (0x02) component.
void EmitArctangentOfPair(microVU& mVU, mVUpass pass, VuOp op, u8 component) {
  EmitEfu(mVU, pass, op, [&](const Register& fs) {
    const Register t1 = Scratch(mVU);
    const Register t2 = Scratch(mVU);
    EmitSIMD2Imm(PSHUFD, t1, fs, component);
    EmitMovssReg(P(), P(), t1);
    mVUsseSUBSS(mVU, t1, fs, NoRegister, NoRegister);
    AddSS(mVU, fs, P());
    mVUemitScalarDivide(mVU, t1, fs, NoRegister);
    ArctangentSeries(mVU, t1, fs, t2);
    Release(mVU, {t2, t1});
  });
}

}  // namespace

void mVU_EATANxy(microVU& mVU, mVUpass pass) { EmitArctangentOfPair(mVU, pass, VuOp::EATANxy, 0x01); }
void mVU_EATANxz(microVU& mVU, mVUpass pass) { EmitArctangentOfPair(mVU, pass, VuOp::EATANxz, 0x02); }

void mVU_EEXP(microVU& mVU, mVUpass pass) {
  EmitEfu(mVU, pass, VuOp::EEXP, [&](const Register& fs) {
    const Register t1 = Scratch(mVU);
    const Register t2 = Scratch(mVU);
    EmitMovssReg(P(), P(), fs);
    MulConst(P(), kExp[0]);
    EmitSIMD3Mem(ADDSS, P(), P(), mVUconstOperand(kOne));
    EmitMoveXmm(kMovapsSet, t1, fs);
    MulSS(mVU, t1, fs);  // x^2
    EmitMoveXmm(kMovapsSet, t2, t1);
    MulConst(t1, kExp[1]);
    AddSS(mVU, P(), t1);
    for (int k = 2; k < 5; ++k) {
      MulSS(mVU, t2, fs);
      EmitMoveXmm(kMovapsSet, t1, t2);
      MulConst(t1, kExp[k]);
      AddSS(mVU, P(), t1);
    }
    MulSS(mVU, t2, fs);  // x^6
    MulConst(t2, kExp[5]);
    AddSS(mVU, P(), t2);
    MulSS(mVU, P(), P());
    MulSS(mVU, P(), P());
    EmitMovssLoad(t2, mVUconstOperand(kOne));
    mVUemitScalarDivide(mVU, t2, P(), NoRegister);
    EmitMovssReg(P(), P(), t2);
    Release(mVU, {t2, t1});
  });
}
