#include "vu/microvu/mvu_fmac.h"

#include "common/emitter/simd_forms.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_clamp.h"
#include "vu/microvu/mvu_flag_update.h"
#include "vu/microvu/mvu_lane_moves.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_word.h"

using namespace x86Emitter;

const mVUscale kFtoi4Scale = {{0x41800000, 0x41800000, 0x41800000, 0x41800000}};
const mVUscale kFtoi12Scale = {{0x45800000, 0x45800000, 0x45800000, 0x45800000}};
const mVUscale kFtoi15Scale = {{0x47000000, 0x47000000, 0x47000000, 0x47000000}};
const mVUscale kItof4Scale = {{0x3D800000, 0x3D800000, 0x3D800000, 0x3D800000}};
const mVUscale kItof12Scale = {{0x39800000, 0x39800000, 0x39800000, 0x39800000}};
const mVUscale kItof15Scale = {{0x38000000, 0x38000000, 0x38000000, 0x38000000}};

namespace {

// 0x4EFFFFFF = 2147483520.0, the largest float below 2^31: as integers, the
// lanes above it are 2^31 or more, +infinity or a positive NaN.
const mVUscale kFtoiLimit = {{0x4EFFFFFF, 0x4EFFFFFF, 0x4EFFFFFF, 0x4EFFFFFF}};

// What every pass-1 routine reads of the instruction.
struct Upper {
  explicit Upper(const microVU& mVU)
      : lanes(mVUupperMask(mVU.code)),
        fs(mVUupperFs(mVU.code)),
        ft(mVUupperFt(mVU.code)),
        fd(mVUupperFd(mVU.code)),
        bc(mVUupperBc(mVU.code)),
        single(mVUisSingleLane(lanes)) {}
  // PSHUFD immediate that exchanges lane 0 with the single lane y, z or w;
  // 0 for x and for every other mask.
  u8 Swap() const { return lanes == 4 ? 0xE1 : lanes == 2 ? 0xC6 : lanes == 1 ? 0x27 : 0; }

  s32 lanes, fs, ft, fd, bc;
  bool single;
};

void SwapLane0(const Upper& u, const Register& reg) {
  if (u.Swap() != 0) EmitSIMD2Imm(PSHUFD, reg, reg, u.Swap());
}

void Clamp(microVU& mVU, int clampSelect, int bit, const Register& reg, s32 lanes) {
  if (clampSelect & bit) mVUclampSigned(mVU, reg, lanes, false);
}

void RunOp(microVU& mVU, int opIndex, bool single, const Register& to, const Register& from, const Register& t1) {
  mVUsseOpTable[single ? kSseScalar + opIndex : opIndex](mVU, to, from, t1, NoRegister);
}

}  // namespace

void mVUprepareFt(microVU& mVU, Register& ft, Register& ftScratch, int operandForm, int clampSelect) {
  mVUregAlloc& alloc = *mVU.allocator;
  const Upper u(mVU);
  const mVUclampSwitches s = mVUclampSwitchesOf(mVU);
  ftScratch = NoRegister;
  switch (operandForm) {
    case kFormVector: {
      const bool willClamp = s.extra || ((clampSelect & kClampFt) && (s.overflow || s.sign));
      if (u.single && u.lanes != 8) {
        ft = alloc.bindVF(u.ft, 0, u.lanes, true);  // private copy, the lane in lane 0
        ftScratch = ft;
      } else if (willClamp) {
        ft = alloc.bindVF(u.ft, 0, 15, true);  // private full copy
        ftScratch = ft;
      } else {
        ft = alloc.bindVF(u.ft);  // the cached register, read only
      }
      return;
    }
    case kFormBroadcast: {
      const Register cached = alloc.bindVF(u.ft);
      ft = alloc.bindVF(kVfTemporary);
      EmitSIMD2Imm(PSHUFD, ft, cached, static_cast<u8>(u.bc * 0x55));
      alloc.clearNeeded(cached);
      ftScratch = ft;
      return;
    }
    case kFormI:
      ft = alloc.bindVF(kVfI, 0, u.lanes, true);  // broadcast unless single lane
      ftScratch = ft;
      return;
    default: {  // kFormQ
      const u32 slot = mVUcurrentPair(mVU).qReadSlot & 3;
      if (!s.extra && u.single && slot == 0) {
        ft = xmm15;
        return;
      }
      ft = alloc.bindVF(kVfTemporary);
      EmitSIMD2Imm(PSHUFD, ft, xmm15, static_cast<u8>(slot * 0x55));
      ftScratch = ft;
      return;
    }
  }
}

void mVUemitFMAC(microVU& mVU, mVUpass pass, int operandForm, int opIndex, bool toAcc, int clampSelect) {
  const bool leavesFlags = opIndex == kSseMax || opIndex == kSseMin;
  if (!mVUupperEmitPass(mVU, pass, !leavesFlags, [&] { mVUanalyzeUpperOp(mVU, operandForm, toAcc, leavesFlags); })) {
    return;
  }

  mVUregAlloc& alloc = *mVU.allocator;
  const Upper u(mVU);
  if (operandForm == kFormVector && opIndex == kSseSub && u.ft == u.fs) {
    // x - x is +0 in every lane, whatever x holds (infinities and NaNs too).
    const Register r = alloc.bindVF(kVfTemporary, toAcc ? kVfAcc : u.fd, u.lanes);
    EmitSIMD3(PXOR, r, r, r);
    mVUemitFlagUpdate(mVU, r, NoRegister, NoRegister, true);
    alloc.clearNeeded(r);
    return;
  }
  Register ft, ftScratch;
  mVUprepareFt(mVU, ft, ftScratch, operandForm, clampSelect);
  Register fs, acc;
  if (toAcc) {
    fs = alloc.bindVF(u.fs, 0, u.lanes, true);
    // The whole ACC, written; loaded only when some lanes keep their value.
    acc = alloc.bindVF(u.lanes == 15 ? kVfTemporary : kVfAcc, kVfAcc, 15, false);
    if (u.single) SwapLane0(u, acc);
  } else {
    fs = alloc.bindVF(u.fs, u.fd, u.lanes, true);
  }
  Clamp(mVU, clampSelect, kClampFt, ft, u.lanes);
  Clamp(mVU, clampSelect, kClampFs, fs, u.lanes);
  RunOp(mVU, opIndex, u.single, fs, ft, NoRegister);  // fs holds the result

  if (toAcc) {
    if (u.single) {
      EmitMovssReg(acc, acc, fs);
    } else {
      mVUmergeLanes(acc, fs, u.lanes, false);
    }
    mVUemitFlagUpdate(mVU, acc, fs, ftScratch, true);
    if (u.single) SwapLane0(u, acc);
    alloc.clearNeeded(acc);
  } else if (!leavesFlags) {
    mVUemitFlagUpdate(mVU, fs, ftScratch, NoRegister, true);
  }
  alloc.clearNeeded(fs);
  alloc.clearNeeded(ft);
}

void mVUemitFMACacc(microVU& mVU, mVUpass pass, int operandForm, int opIndex, int clampSelect) {
  if (!mVUupperEmitPass(mVU, pass, true, [&] { mVUanalyzeUpperOp(mVU, operandForm, true, false); })) {
    return;
  }

  mVUregAlloc& alloc = *mVU.allocator;
  const Upper u(mVU);
  Register ft, ftScratch;
  mVUprepareFt(mVU, ft, ftScratch, operandForm, clampSelect);
  const Register fs = alloc.bindVF(u.fs, 0, u.lanes, true);
  const Register acc = alloc.bindVF(kVfAcc, kVfAcc, 15, false);
  if (u.single) SwapLane0(u, acc);
  Clamp(mVU, clampSelect, kClampFt, ft, u.lanes);
  Clamp(mVU, clampSelect, kClampFs, fs, u.lanes);
  RunOp(mVU, kSseMul, u.single, fs, ft, NoRegister);

  if (u.single) {
    RunOp(mVU, opIndex, true, acc, fs, ftScratch);
    mVUemitFlagUpdate(mVU, acc, fs, ftScratch, true);
    SwapLane0(u, acc);
  } else if (u.lanes == 15) {
    RunOp(mVU, opIndex, false, acc, fs, ftScratch);
    mVUemitFlagUpdate(mVU, acc, fs, ftScratch, true);
  } else {
    // The other lanes of ACC keep their value: the sum goes through a
    // temporary and a blend.
    const Register t = alloc.bindVF(kVfTemporary);
    EmitMoveXmm(kMovapsSet, t, acc);
    RunOp(mVU, opIndex, false, t, fs, ftScratch);
    mVUmergeLanes(acc, t, u.lanes, false);
    mVUemitFlagUpdate(mVU, acc, fs, ftScratch, true);
    alloc.clearNeeded(t);
  }
  alloc.clearNeeded(acc);
  alloc.clearNeeded(fs);
  alloc.clearNeeded(ft);
}

void mVUemitFMACmadd(microVU& mVU, mVUpass pass, int operandForm, int clampSelect) {
  if (!mVUupperEmitPass(mVU, pass, true, [&] { mVUanalyzeUpperOp(mVU, operandForm, false, false); })) {
    return;
  }

  mVUregAlloc& alloc = *mVU.allocator;
  const Upper u(mVU);
  Register ft, ftScratch;
  mVUprepareFt(mVU, ft, ftScratch, operandForm, clampSelect);
  // ACC is read from its cached register. The swap below is undone, but the
  // clamps (here and in the addition under extra clamping) change the cached
  // copy in place, so later instructions of the block see clamped values.
  const Register acc = alloc.bindVF(kVfAcc);
  const Register fs = alloc.bindVF(u.fs, u.fd, u.lanes, true);
  if (u.single) SwapLane0(u, acc);
  Clamp(mVU, clampSelect, kClampFt, ft, u.lanes);
  Clamp(mVU, clampSelect, kClampFs, fs, u.lanes);
  Clamp(mVU, clampSelect, kClampAcc, acc, u.lanes);
  RunOp(mVU, kSseMul, u.single, fs, ft, NoRegister);
  RunOp(mVU, kSseAdd, u.single, fs, acc, ftScratch);
  if (u.single) SwapLane0(u, acc);
  mVUemitFlagUpdate(mVU, fs, ftScratch, NoRegister, true);
  alloc.clearNeeded(fs);
  alloc.clearNeeded(ft);
  alloc.clearNeeded(acc);
}

void mVUemitFMACmsub(microVU& mVU, mVUpass pass, int operandForm, int clampSelect) {
  if (!mVUupperEmitPass(mVU, pass, true, [&] { mVUanalyzeUpperOp(mVU, operandForm, false, false); })) {
    return;
  }

  mVUregAlloc& alloc = *mVU.allocator;
  const Upper u(mVU);
  Register ft, ftScratch;
  mVUprepareFt(mVU, ft, ftScratch, operandForm, clampSelect);
  const Register fs = alloc.bindVF(u.fs, 0, u.lanes, true);
  const Register d = alloc.bindVF(kVfAcc, u.fd, u.lanes, true);  // ACC's lanes, written as fd
  Clamp(mVU, clampSelect, kClampFt, ft, u.lanes);
  Clamp(mVU, clampSelect, kClampFs, fs, u.lanes);
  Clamp(mVU, clampSelect, kClampAcc, d, u.lanes);
  RunOp(mVU, kSseMul, u.single, fs, ft, NoRegister);
  RunOp(mVU, kSseSub, u.single, d, fs, ftScratch);
  mVUemitFlagUpdate(mVU, d, fs, ftScratch, true);
  alloc.clearNeeded(d);
  alloc.clearNeeded(ft);
  alloc.clearNeeded(fs);
}

namespace {

// Pass 0 of FTOI and ITOF: reads of fs and writes of ft by the mask.
void AnalyseConversion(microVU& mVU) {
  const Upper u(mVU);
  mVUanalyzeUpperRead(mVU, 0, u.fs, u.lanes);
  mVUanalyzeUpperWrite(mVU, u.ft, u.lanes);
}

// Fs bound for the write into ft; in place when it is ft itself, whole.
Register BindConversionSource(microVU& mVU, const Upper& u) {
  return mVU.allocator->bindVF(u.fs, u.ft, u.lanes, !(u.fs == u.ft && u.lanes == 15));
}

}  // namespace

void mVUemitFTOI(microVU& mVU, mVUpass pass, const mVUscale* scale) {
  if (!mVUupperEmitPass(mVU, pass, false, [&] { AnalyseConversion(mVU); })) return;
  const Upper u(mVU);
  if (u.ft == 0) return;  // VF0 is never written
  mVUregAlloc& alloc = *mVU.allocator;
  const Register fs = BindConversionSource(mVU, u);
  const Register t = alloc.bindVF(kVfTemporary);
  if (scale != nullptr) EmitSIMD3Mem(MULPS, fs, fs, mVUconstOperand(*scale));
  EmitSIMD3Mem(PCMPGTD, t, fs, mVUconstOperand(kFtoiLimit));
  EmitCvttps2dq(fs, fs);       // out-of-range lanes give 0x80000000
  EmitSIMD3(PXOR, fs, fs, t);  // ... which the positive ones turn into 0x7FFFFFFF
  alloc.clearNeeded(fs);
  alloc.clearNeeded(t);
}

void mVUemitITOF(microVU& mVU, mVUpass pass, const mVUscale* scale) {
  if (!mVUupperEmitPass(mVU, pass, false, [&] { AnalyseConversion(mVU); })) return;
  const Upper u(mVU);
  if (u.ft == 0) return;
  const Register fs = BindConversionSource(mVU, u);
  EmitCvtdq2ps(fs, fs);
  if (scale != nullptr) EmitSIMD3Mem(MULPS, fs, fs, mVUconstOperand(*scale));
  mVU.allocator->clearNeeded(fs);
}
