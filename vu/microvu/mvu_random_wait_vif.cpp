// The random-number register R (RINIT, RXOR, RGET, RNEXT), the waits for Q
// and P (WAITQ, WAITP) and the reads of the unit's VIF registers (XTOP,
// XITOP).
//
// R is slot 20 of the unit's VI array: a float in [1.0, 2.0), the exponent
// of 1.0 over a 23-bit mantissa that RNEXT steps as a shift register.
#include "vu/microvu/mvu_random_wait_vif.h"

#include <algorithm>

#include "common/emitter/general_forms.h"
#include "common/emitter/simd_forms.h"
#include "vu/ee_state.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_lane_moves.h"
#include "vu/microvu/mvu_lower_analysis.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_context.h"

using namespace x86Emitter;

namespace {

constexpr u32 kRMantissa = 0x7FFFFF;
constexpr s32 kROne = 0x3F800000;
constexpr u8 kRLatency = 1;
constexpr u8 kViLatency = 1;

mVUinstrInfo& Pair(microVU& mVU) { return mVUcurrentPair(mVU); }

IndirectOperand RRegister(microVU& mVU) { return IndirectOperand::Absolute(&mVUcontext(mVU).VI[REG_R].UL).WithSize(4); }

const VifRegisterBlock& Vif(const microVU& mVU) { return mVU.index == 1 ? vuEeHardware.vif1 : vuEeHardware.vif0; }

void MarkR(microVU& mVU) { mVU.compile.pairHazard.r = kRLatency; }

// RINIT, RXOR: a read of fs.fsf.
void AnalyseRFromVf(microVU& mVU) {
  const u32 c = mVU.code;
  mVUanalyzeLowerVfRead(mVU, 0, mVUlowerFs(c), 1 << (3 - mVUlowerFsf(c)));
  MarkR(mVU);
}

// RGET, RNEXT: ft by the mask.
void AnalyseRToVf(microVU& mVU, bool stillUpdatesR) {
  const u32 c = mVU.code;
  const s32 ft = mVUlowerFt(c);
  if (ft == 0) {
    (stillUpdatesR ? Pair(mVU).dropLowerVf : Pair(mVU).lowerIsNop) = true;
  } else {
    mVUanalyzeLowerVfWrite(mVU, ft, mVUlowerDest(c));
  }
  MarkR(mVU);
}

// The masked components of ft = the value in `value`.
void WriteRToVf(microVU& mVU, const Register& value) {
  const u32 c = mVU.code;
  const s32 ft = mVUlowerFt(c), dest = mVUlowerDest(c);
  if (ft == 0 || dest == 0 || Pair(mVU).dropLowerVf) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register d = alloc.bindVF(-1, ft, dest);
  EmitMovdFromGpr(d, value);
  if (!mVUisSingleLane(dest)) EmitSIMD2Imm(PSHUFD, d, d, 0x00);
  alloc.clearNeeded(d);
}

// eax = fs.fsf & 0x7FFFFF. False (and no code) when fs.fsf is a zero
// component of VF0.
bool LoadMantissaSource(microVU& mVU, Register* source) {
  const u32 c = mVU.code;
  const s32 fs = mVUlowerFs(c), fsf = mVUlowerFsf(c);
  if (fs == 0 && fsf != 3) return false;
  *source = mVU.allocator->bindVF(fs, 0, 1 << (3 - fsf), true);  // the component in lane 0
  EmitMovdToGpr(eax, *source);
  EmitAluRegImm(AND, eax, kRMantissa);
  return true;
}

}  // namespace

void mVU_RINIT(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseRFromVf(mVU);
  if (pass != mVUpass::Emit) return;
  Register s = NoRegister;
  if (!LoadMantissaSource(mVU, &s)) {
    EmitMovMemImm(RRegister(mVU), kROne);
    return;
  }
  EmitAluRegImm(OR, eax, kROne);
  EmitMovMemReg(RRegister(mVU), eax);
  mVU.allocator->clearNeeded(s);
}

void mVU_RXOR(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseRFromVf(mVU);
  if (pass != mVUpass::Emit) return;
  Register s = NoRegister;
  if (!LoadMantissaSource(mVU, &s)) return;  // R ^ 0
  EmitAluMemReg(XOR, RRegister(mVU), eax);
  mVU.allocator->clearNeeded(s);
}

void mVU_RGET(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseRToVf(mVU, false);
  if (pass != mVUpass::Emit) return;
  EmitMovRegMem(eax, RRegister(mVU));
  WriteRToVf(mVU, eax);
}

// The mantissa shifts left by one; bit 0 becomes bit 4 XOR bit 22 of the old
// value; the exponent of 1.0 is set again.
void mVU_RNEXT(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseRToVf(mVU, true);
  if (pass != mVUpass::Emit) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register t = alloc.bindVI(-1, 0);  // a scratch register, never stored
  EmitMovRegMem(t, RRegister(mVU));
  EmitMovRegReg(eax, t);
  EmitShiftRegImm(SHR, eax, 4);
  EmitAluRegImm(AND, eax, 1);
  EmitMovRegReg(ecx, t);
  EmitShiftRegImm(SHR, ecx, 22);
  EmitAluRegImm(AND, ecx, 1);
  EmitShiftRegImm(SHL, t, 1);
  EmitAluRegReg(XOR, eax, ecx);
  EmitAluRegReg(XOR, t, eax);
  EmitAluRegImm(AND, t, kRMantissa);
  EmitAluRegImm(OR, t, kROne);
  EmitMovMemReg(RRegister(mVU), t);
  WriteRToVf(mVU, t);
  alloc.clearNeededGpr(t);
}

void mVU_WAITQ(microVU& mVU, mVUpass pass) {
  if (pass != mVUpass::Analyse) return;
  mVUinstrInfo& info = Pair(mVU);
  info.stallCycles = std::max(info.stallCycles, mVU.compile.workState.qStall);
}

void mVU_WAITP(microVU& mVU, mVUpass pass) {
  if (pass != mVUpass::Analyse) return;
  mVUinstrInfo& info = Pair(mVU);
  if (mVU.index == 0) {
    info.lowerIsNop = true;
    return;
  }
  const u8 p = mVU.compile.workState.pStall;
  info.stallCycles = std::max<u8>(info.stallCycles, p == 0 ? 0 : p - 1);
}

void mVU_XTOP(microVU& mVU, mVUpass pass) {
  const s32 it = mVUlowerIt(mVU.code);
  if (pass == mVUpass::Analyse) {
    if (mVU.index == 0 || it == 0) Pair(mVU).lowerIsNop = true;
    if (mVU.index == 1) mVUanalyzeViWrite(mVU, it, kViLatency);
    return;
  }
  if (pass != mVUpass::Emit || mVU.index == 0) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register r = alloc.bindVI(-1, it, Pair(mVU).saveVi);
  EmitMovExtendMem(ZeroExtend, r, IndirectOperand::Absolute(&Vif(mVU).TOP.value).WithSize(2));
  alloc.clearNeededGpr(r);
}

// ITOP keeps 10 bits on VU1 and 8 on VU0.
void mVU_XITOP(microVU& mVU, mVUpass pass) {
  const s32 it = mVUlowerIt(mVU.code);
  if (pass == mVUpass::Analyse) {
    if (it == 0) Pair(mVU).lowerIsNop = true;
    mVUanalyzeViWrite(mVU, it, kViLatency);
    return;
  }
  if (pass != mVUpass::Emit) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register r = alloc.bindVI(-1, it, Pair(mVU).saveVi);
  EmitMovExtendMem(ZeroExtend, r, IndirectOperand::Absolute(&Vif(mVU).ITOP.value).WithSize(2));
  EmitAluRegImm(AND, r, mVU.index == 1 ? 0x3FF : 0xFF);
  alloc.clearNeededGpr(r);
}
