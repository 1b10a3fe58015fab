/*
 * Emits the host instructions that move chosen lanes of a VF value between memory and XMM
 * registers or from one register to another. Masks have x in bit 3 and w in bit 0, the reverse of
 * host lane order, where x is lane 0. A single lane may travel in lane 0 instead of its own place,
 * and srcSingleInLane0 says so for merges and stores. Partial stores write only the selected
 * components, in one or two instructions.
 */
#include "vu/microvu/mvu_lane_moves.h"

#include "common/emitter/simd_forms.h"

using namespace x86Emitter;

namespace {

IndirectOperand At(const IndirectOperand& m, s32 offset, s32 size) { return m.Plus(offset).WithSize(size); }

void StoreLow64(const IndirectOperand& m, s32 offset, const Register& r) {
  EmitSIMDStoreForm(MOVLPS, At(m, offset, 8), r);
}
void StoreHigh64(const IndirectOperand& m, s32 offset, const Register& r) {
  EmitSIMDStoreForm(MOVHPS, At(m, offset, 8), r);
}
void StoreLane0(const IndirectOperand& m, s32 offset, const Register& r) { EmitMovssStore(At(m, offset, 4), r); }
void ExtractLane(const IndirectOperand& m, s32 lane, const Register& r) {
  EmitExtractpsMem(At(m, 4 * lane, 4), r, static_cast<u8>(lane));
}

}  // namespace

void mVUloadLanes(const Register& dst, const IndirectOperand& src, s32 mask) {
  // A single lane lands in lane 0, not in its own place, and MOVSS from memory clears the other
  // three. Other masks load the whole vector, unselected lanes included.
  if (mVUisSingleLane(mask)) {
    EmitMovssLoad(dst, At(src, mVUsingleLaneOffset(mask), 4));
    return;
  }
  EmitLoadXmm(kMovapsSet, dst, src.WithSize(16));
}

void mVUmergeLanes(const Register& dst, const Register& src, s32 mask, bool srcSingleInLane0) {
  mask &= 15;
  if (dst.number == src.number || mask == 0) return;
  // x belongs in lane 0 either way, so srcSingleInLane0 makes no difference here.
  if (mask == 8) {
    EmitMovssReg(dst, dst, src);
  } else if (mask == 15) {
    EmitMoveXmm(kMovapsSet, dst, src);
  } else if (srcSingleInLane0 && (mask == 1 || mask == 2 || mask == 4)) {
    // INSERTPS imm: source lane in bits 6-7 (0), destination lane in 4-5.
    const u8 lane = mask == 4 ? 1 : mask == 2 ? 2 : 3;
    // For y the lane is 1 and the immediate 0x10.
    EmitInsertps(dst, dst, src, static_cast<u8>(lane << 4));
  } else {
    // BLENDPS takes lane 0 from bit 0, so the mask is reversed: xy, 12, becomes 3.
    EmitSIMD3Imm(BLENDPS, dst, dst, src, static_cast<u8>(mVUreverseLanes(mask)));
  }
}

// Some cases shuffle src in place before storing, so the caller must not count on its lane order
// afterwards.
void mVUstoreLanes(const Register& src, const IndirectOperand& dst, s32 mask, bool srcSingleInLane0) {
  switch (mask & 15) {
    case 0:  // no lane: nothing is written (a whole store would overwrite memory
             // that an instruction with an empty mask leaves alone)
      return;
    case 1:  // w
      if (!srcSingleInLane0) EmitSIMD2Imm(PSHUFD, src, src, 0xFF);
      StoreLane0(dst, 12, src);
      return;
    case 2:  // z
      if (!srcSingleInLane0) EmitSIMD2Imm(PSHUFD, src, src, 0xAA);
      StoreLane0(dst, 8, src);
      return;
    case 3:  // zw
      StoreHigh64(dst, 8, src);
      return;
    case 4:  // y
      if (!srcSingleInLane0) EmitSIMD2Imm(PSHUFD, src, src, 0x55);
      StoreLane0(dst, 4, src);
      return;
    case 5:  // yw
      ExtractLane(dst, 1, src);
      ExtractLane(dst, 3, src);
      return;
    case 6:  // yz: y and z side by side into the low half first
      // 0xC9 orders the lanes y, z, x, w, so one 8-byte store at offset 4 covers y and z.
      EmitSIMD2Imm(PSHUFD, src, src, 0xC9);
      StoreLow64(dst, 4, src);
      return;
    case 7:  // yzw
      StoreHigh64(dst, 8, src);
      ExtractLane(dst, 1, src);
      return;
    case 8:  // x
      StoreLane0(dst, 0, src);
      return;
    case 9:  // xw
      StoreLane0(dst, 0, src);
      ExtractLane(dst, 3, src);
      return;
    case 10:  // xz
      StoreLane0(dst, 0, src);
      ExtractLane(dst, 2, src);
      return;
    case 11:  // xzw
      StoreLane0(dst, 0, src);
      StoreHigh64(dst, 8, src);
      return;
    case 12:  // xy
      StoreLow64(dst, 0, src);
      return;
    case 13:  // xyw
      StoreLow64(dst, 0, src);
      ExtractLane(dst, 3, src);
      return;
    case 14:  // xyz
      StoreLow64(dst, 0, src);
      ExtractLane(dst, 2, src);
      return;
    default:  // xyzw
      EmitStoreXmm(kMovapsSet, dst.WithSize(16), src);
      return;
  }
}
