// The upper instructions with code of their own: ABS, the outer product
// pair OPMULA and OPMSUB, and CLIP.
#include "common/emitter/general_forms.h"
#include "common/emitter/simd_forms.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_const_vector.h"
#include "vu/microvu/mvu_flag_update.h"
#include "vu/microvu/mvu_lane_moves.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_sse_ops.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_analysis.h"
#include "vu/microvu/mvu_upper_ops.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_context.h"
#include "vu/vu_instruction_set.h"

using namespace x86Emitter;

namespace {

constexpr mVUconstVector kMagnitudeMask = {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}};
constexpr mVUconstVector kSignMask = {{0x80000000, 0x80000000, 0x80000000, 0x80000000}};
constexpr mVUconstVector kExponentMask = {{0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000}};

constexpr u8 kShuffleYZX = 0xC9;
constexpr u8 kShuffleZXY = 0xD2;

IndirectOperand Mem32(const void* p) { return IndirectOperand::Absolute(p).WithSize(4); }

// PSHUFD that exchanges lane 0 with the one lane of a single y, z or w mask.
void SwapLane0(s32 lanes, const Register& reg) {
  const u8 imm = lanes == 4 ? 0xE1 : lanes == 2 ? 0xC6 : lanes == 1 ? 0x27 : 0;
  if (imm != 0) EmitSIMD2Imm(PSHUFD, reg, reg, imm);
}

// Fs.yzx * Ft.zxy in the returned full copy of Fs, with the sum's clamps.
Register OuterProduct(microVU& mVU) {
  mVUregAlloc& alloc = *mVU.allocator;
  const Register ft = alloc.bindVF(mVUupperFt(mVU.code), 0, 15, true);
  const Register fs = alloc.bindVF(mVUupperFs(mVU.code), 0, 15, true);
  EmitSIMD2Imm(PSHUFD, fs, fs, kShuffleYZX);
  EmitSIMD2Imm(PSHUFD, ft, ft, kShuffleZXY);
  mVUsseMULPS(mVU, fs, ft, NoRegister, NoRegister);
  alloc.clearNeeded(ft);
  return fs;
}

void AnalyseOuterProduct(microVU& mVU, bool writesFd) {
  const u32 code = mVU.code;
  const s32 lanes = mVUupperMask(code);
  mVUcurrentPair(mVU).statusInst.update = true;
  mVUanalyzeUpperRead(mVU, 0, mVUupperFs(code), lanes);
  mVUanalyzeUpperRead(mVU, 1, mVUupperFt(code), lanes);
  if (writesFd) mVUanalyzeUpperWrite(mVU, mVUupperFd(code), lanes);
}

}  // namespace

void mVU_ABS(microVU& mVU, mVUpass pass) {
  const u32 code = mVU.code;
  const s32 lanes = mVUupperMask(code), fs = mVUupperFs(code), ft = mVUupperFt(code);
  const bool emit = mVUupperEmitPass(mVU, pass, vuWritesMacStatus(VuOp::ABS), [&] {
    mVUanalyzeUpperRead(mVU, 0, fs, lanes);
    mVUanalyzeUpperWrite(mVU, ft, lanes);
  });
  if (!emit || ft == 0) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register r = alloc.bindVF(fs, ft, lanes, !(fs == ft && lanes == 15));
  EmitSIMD3Mem(ANDPS, r, r, mVUconstOperand(kMagnitudeMask));
  alloc.clearNeeded(r);
}

// ACC = Fs.yzx * Ft.zxy by the mask.
void mVU_OPMULA(microVU& mVU, mVUpass pass) {
  const bool writesFlags = vuWritesMacStatus(VuOp::OPMULA);
  if (!mVUupperEmitPass(mVU, pass, writesFlags, [&] { AnalyseOuterProduct(mVU, false); })) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const s32 lanes = mVUupperMask(mVU.code);
  const Register product = OuterProduct(mVU);
  // The whole ACC, written; loaded only when some lanes keep their value.
  const Register acc = alloc.bindVF(lanes == 15 ? kVfTemporary : kVfAcc, kVfAcc, 15, false);
  if (mVUisSingleLane(lanes)) {
    SwapLane0(lanes, product);
    SwapLane0(lanes, acc);
    EmitMovssReg(acc, acc, product);
  } else {
    mVUmergeLanes(acc, product, lanes, false);
  }
  mVUemitFlagUpdate(mVU, acc, product, NoRegister, true);
  if (mVUisSingleLane(lanes)) SwapLane0(lanes, acc);
  alloc.clearNeeded(acc);
  alloc.clearNeeded(product);
}

// Fd = ACC - Fs.yzx * Ft.zxy by the mask.
void mVU_OPMSUB(microVU& mVU, mVUpass pass) {
  const bool writesFlags = vuWritesMacStatus(VuOp::OPMSUB);
  if (!mVUupperEmitPass(mVU, pass, writesFlags, [&] { AnalyseOuterProduct(mVU, true); })) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const s32 lanes = mVUupperMask(mVU.code);
  const bool single = mVUisSingleLane(lanes);
  const Register product = OuterProduct(mVU);
  // ACC's lanes, written as fd (a single lane arrives in lane 0).
  const Register d = alloc.bindVF(kVfAcc, mVUupperFd(mVU.code), lanes, true);
  if (single) SwapLane0(lanes, product);
  mVUsseOpTable[single ? kSseScalar + kSseSub : kSseSub](mVU, d, product, NoRegister, NoRegister);
  mVUemitFlagUpdate(mVU, d, product, NoRegister, true);
  alloc.clearNeeded(d);
  alloc.clearNeeded(product);
}

// Judges Fs.x, Fs.y and Fs.z against |Ft.w| and shifts the six new bits into
// the 24-bit clip flag. The compares are integer compares of the bit
// patterns, denormals and zeros counting as +0.
void mVU_CLIP(microVU& mVU, mVUpass pass) {
  const u32 code = mVU.code;
  const s32 fs = mVUupperFs(code), ft = mVUupperFt(code);
  mVUinstrInfo& pair = mVUcurrentPair(mVU);
  const bool emit = mVUupperEmitPass(mVU, pass, vuWritesMacStatus(VuOp::CLIP), [&] {
    pair.clipInst.update = true;
    mVUanalyzeUpperRead(mVU, 0, fs, mVUupperMask(code));
    mVUanalyzeUpperRead(mVU, 1, ft, 1);
  });
  if (!emit) return;
  mVUregAlloc& alloc = *mVU.allocator;
  VUContext& vu = mVUcontext(mVU);
  const Register value = alloc.bindVF(fs, 0, 15, true);
  const Register w = alloc.bindVF(ft, 0, 1, true);  // w in lane 0
  const Register t1 = alloc.bindVF(kVfTemporary);
  const Register t2 = alloc.bindVF(kVfTemporary);
  EmitSIMD2Imm(PSHUFD, w, w, 0);

  const u8 last = pair.clipInst.lastSlot;
  EmitMovRegMem(eax, Mem32(last < 4 ? static_cast<const void*>(&mVU.clipInstances[last]) : &vu.VI[REG_CLIP_FLAG].UL));
  EmitShiftRegImm(SHL, eax, 6);

  EmitSIMD3Mem(PAND, t1, value, mVUconstOperand(kExponentMask));
  EmitSIMD3(PXOR, t2, t2, t2);
  EmitSIMD3(PCMPEQD, t1, t1, t2);
  EmitSIMD3(PANDN, t1, t1, value);  // zeros and denormals are +0 now
  EmitSIMD3Mem(PAND, w, w, mVUconstOperand(kMagnitudeMask));
  EmitSIMD3Mem(PXOR, value, t1, mVUconstOperand(kSignMask));  // negated
  EmitSIMD3(PCMPGTD, t1, t1, w);                              // above +|w|
  EmitSIMD3(PCMPGTD, value, value, w);                        // below -|w|
  EmitSIMD3Imm(PBLENDW, value, value, t1, 0x55);
  EmitSIMD3(PACKSSWB, value, value, value);
  EmitPmovmskb(ecx, value);  // bits 0-5: +x -x +y -y +z -z

  EmitAluRegImm(AND, ecx, 0x3F);
  EmitAluRegImm(AND, eax, 0xFFFFFF);
  EmitAluRegReg(OR, eax, ecx);
  const u8 slot = pair.clipInst.writeSlot;
  EmitMovMemReg(Mem32(slot < 4 ? static_cast<void*>(&mVU.clipInstances[slot]) : &vu.VI[REG_CLIP_FLAG].UL), eax);
  alloc.clearNeeded(value);
  alloc.clearNeeded(w);
  alloc.clearNeeded(t1);
  alloc.clearNeeded(t2);
}
