/*
 * Generates host code for one instruction pair by moving the compile position between its two
 * words and dispatching the instruction found there. mVUemitPairOps picks one of three orders from
 * the pair's analysis record, so the analysis must have run first. Each order ends at the upper
 * word and merges the divide flags right after the upper instruction, so that they land on top of
 * its status result.
 */
#include "vu/microvu/mvu_pair_emit.h"

#include "common/emitter/x86_emitter.h"
#include "common/log.h"
#include "vu/microvu/mvu_emit_operands.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_context.h"
#include "vu/vu_settings.h"

using namespace x86Emitter;

namespace {

void step(microVU& mVU, s32 words) {
  // A step of -1 becomes 0xFFFFFFFF and moves back by unsigned wrap; the mask then keeps the index
  // inside micro memory.
  mVUsetPosition(mVU, (mVU.compile.wordIndex + static_cast<u32>(words)) & mVU.microWordMask);
}

bool overflowClamp(const microVU& mVU) {
  return mVU.index == 0 ? vuSettings.vu0ClampOverflow : vuSettings.vu1ClampOverflow;
}

}  // namespace

void mVUsetPosition(microVU& mVU, u32 wordIndex) {
  mVU.compile.wordIndex = wordIndex & mVU.microWordMask;
  mVU.code = mVUmicroWord(mVU, mVU.compile.wordIndex);
}

void mVUemitDivFlagMerge(microVU& mVU) {
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  if (!info.divToStatus) return;
  const Register s = statusRegister(info.statusInst.writeSlot);
  // When the pair makes no status update of its own, the write slot does not hold the current
  // flags, so the last instance is copied in before bits 18 and 19 are replaced.
  if (!info.statusInst.update) EmitMovRegReg(s, statusRegister(info.statusInst.lastSlot));
  EmitAluRegImm(AND, s, static_cast<s32>(0xFFF3FFFF));
  EmitAluRegMem(OR, s, absolute(&mVU.divFlagWord, 4));
}

void mVUemitIbitImmediate(microVU& mVU) {
  if (!mVUcurrentPair(mVU).hasIbit) return;
  step(mVU, -1);
  u32 value = mVU.code;
  VUContext& vu = mVUcontext(mVU);
  mVU.allocator->forgetVF(kVfI);
  if (vuSettings.runtimeIRegister) {
    EmitMovRegMem(eax, absolute(mVUmicroMemory(mVU) + mVU.compile.wordIndex * 4, 4));
    EmitMovMemReg(absolute(&vu.VI[REG_I], 4), eax);
  } else {
    // Infinities and NaNs become the largest finite number of the same sign: 0xFF800000 is stored
    // as 0xFF7FFFFF.
    if (overflowClamp(mVU) && (value & 0x7FFFFFFF) >= 0x7F800000) {
      logDevColour(mVUlogColour(mVU), "microVU%d: Clamping I Reg", mVU.index);
      value = (value & 0x80000000) | 0x7F7FFFFF;
    }
    EmitMovMemImm(absolute(&vu.VI[REG_I], 4), static_cast<s32>(value));
  }
  step(mVU, 1);
}

void mVUemitSwappedPair(microVU& mVU) {
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  mVUregAlloc& alloc = *mVU.allocator;
  if (info.saveLowerVf && !info.dropLowerVf) {
    const s32 w = info.lowVfOut.reg;
    logDevColour(mVUlogColour(mVU), "microVU%d: Backing Up VF Reg [%04x]", mVU.index, mVU.compile.wordIndex / 2 * 8);
    const Register t1 = alloc.bindVF(w, -1, 0, true);
    const Register t2 = alloc.bindVF(kVfTemporary);
    EmitMoveXmm(kMovapsSet, t2, t1);
    alloc.clearNeeded(t1);
    mVUdispatchLower(mVU, mVUpass::Emit);
    const Register t3 = alloc.bindVF(w, w, 0xF, false);
    // Swap: the allocator's VF[w] gets the old value back for the upper
    // instruction, t2 keeps the lower result.
    EmitSIMD3(XORPS, t2, t2, t3);
    // With the old value A and the lower result B, t2 is now A^B; this line makes t3 = A and the
    // next makes t2 = B, without a third register.
    EmitSIMD3(XORPS, t3, t3, t2);
    EmitSIMD3(XORPS, t2, t2, t3);
    alloc.clearNeeded(t3);
    step(mVU, 1);
    mVUdispatchUpper(mVU, mVUpass::Emit);
    mVUemitDivFlagMerge(mVU);
    const Register t4 = alloc.bindVF(-1, w, 0xF, false);
    EmitMoveXmm(kMovapsSet, t4, t2);
    alloc.clearNeeded(t4);
    alloc.clearNeeded(t2);
    return;
  }
  mVUdispatchLower(mVU, mVUpass::Emit);
  step(mVU, 1);
  mVUdispatchUpper(mVU, mVUpass::Emit);
  mVUemitDivFlagMerge(mVU);
}

void mVUemitPairOps(microVU& mVU) {
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  if (info.lowerIsNop) {
    step(mVU, 1);
    mVUdispatchUpper(mVU, mVUpass::Emit);
    mVUemitDivFlagMerge(mVU);
    mVUemitIbitImmediate(mVU);
  } else if (info.lowerFirst) {
    mVUemitSwappedPair(mVU);
  } else {
    step(mVU, 1);
    mVUdispatchUpper(mVU, mVUpass::Emit);
    mVUemitDivFlagMerge(mVU);
    step(mVU, -1);
    mVUdispatchLower(mVU, mVUpass::Emit);
    step(mVU, 1);
  }
}
