/*
 * Emits the host code that reduces an FMAC result to one zero and one sign bit per lane. With a
 * MAC update the bits go to a MAC instance in memory; with a status update they are folded into a
 * status instance held in a host register. The slots chosen for the current pair select the
 * instances. The emitted code overwrites eax and ecx.
 */
#include "vu/microvu/mvu_flag_update.h"

#include "common/emitter/general_forms.h"
#include "common/emitter/simd_forms.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_lane_moves.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_word.h"

using namespace x86Emitter;

namespace {

Register StatusInstance(u32 slot) { return {4, static_cast<s32>(12 + (slot & 3))}; }

}  // namespace

void mVUemitFlagUpdate(microVU& mVU, const Register& result, Register t1, Register t2, bool singleLane) {
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  const bool status = info.statusInst.update;
  const bool mac = info.macInst.update;
  if (!status && !mac) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const s32 lanes = mVUupperMask(mVU.code);
  const bool oneLane = singleLane && mVUisSingleLane(lanes);
  const Register s = StatusInstance(info.statusInst.writeSlot);

  const bool tookT1 = t1.IsNone();
  if (tookT1) t1 = alloc.bindVF(kVfTemporary);
  bool tookT2 = false;
  Register signs = result;
  if (mac && !oneLane) {
    // Lanes reversed (w in lane 0), so that the masks come out in MAC order.
    tookT2 = t2.IsNone();
    if (tookT2) t2 = alloc.bindVF(kVfTemporary);
    EmitSIMD2Imm(PSHUFD, t2, result, 0x1B);
    signs = t2;
  }
  if (status) {
    // The new instance starts as a copy of the last one, so the sticky bits carry over. A full
    // update then clears bits 8-17 and leaves the divide flags in 18-19.
    EmitMovRegReg(s, StatusInstance(info.statusInst.lastSlot));
    if (info.statusInst.fullUpdate) EmitAluRegImm(AND, s, static_cast<s32>(0xFFFC00FFu));
  }
  EmitMovmskps(eax, signs);
  EmitSIMD3(XORPS, t1, t1, t1);
  EmitCmpPS(kCmpEQ, t1, t1, signs);
  EmitMovmskps(ecx, t1);

  // Without a MAC update the register is not reversed, so the mask is: xy is 12 in MAC order but 3
  // in host lane order.
  const s32 m = oneLane ? 1 : mac ? lanes : mVUreverseLanes(lanes);
  EmitAluRegImm(AND, eax, m);
  EmitShiftRegImm(SHL, eax, 4);
  EmitAluRegImm(AND, ecx, m);
  EmitAluRegReg(OR, eax, ecx);  // zero flags in bits 0-3, sign flags in 4-7

  if (mac) {
    // A lone lane was tested in bit 0, so it moves to its MAC place: a negative x gives 0x10,
    // shifted by 3 to 0x80.
    if (oneLane && lanes != 1) EmitShiftRegImm(SHL, eax, lanes == 8 ? 3 : lanes == 4 ? 2 : 1);
    EmitMovMemReg(IndirectOperand::Absolute(&mVU.macInstances[info.macInst.writeSlot & 3]).WithSize(4), eax);
  }
  if (status) {
    EmitAluRegImm(AND, eax, 0xFF);
    EmitAluRegReg(OR, s, eax);
    if (info.statusInst.fullUpdate) {
      EmitShiftRegImm(SHL, eax, 8);
      EmitAluRegReg(OR, s, eax);
    }
  }
  if (tookT2) alloc.clearNeeded(t2);
  if (tookT1) alloc.clearNeeded(t1);
}
