// The integer ALU of the lower instructions and the moves between and
// within the register files (MOVE, MR32, MFIR, MTIR, MFP). VI values are 32-bit
// in their host registers; the allocator stores the low 16 bits.
#include "vu/microvu/mvu_integer_ops.h"

#include "common/emitter/general_forms.h"
#include "common/emitter/simd_forms.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_lane_moves.h"
#include "vu/microvu/mvu_lower_analysis.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_settings.h"

using namespace x86Emitter;

namespace {

constexpr u8 kViLatency = 1;

mVUinstrInfo& Pair(microVU& mVU) { return mVUcurrentPair(mVU); }

// x = imm15 of the lower word at run time, with y as scratch.
void LoadImm15AtRunTime(microVU& mVU, const Register& x, const Register& y) {
  EmitMovRegMem(x, mVUlowerWordAtRunTime(mVU));
  EmitMovRegReg(y, x);
  // The upper four bits of the immediate sit in bits 21-24 of the word; shifting by 10 brings them
  // to bits 11-14, just above the 11 low bits kept in x. x and y must be different registers,
  // because both parts are held at once until the OR.
  EmitShiftRegImm(SHR, y, 10);
  EmitAluRegImm(AND, y, 0x7800);
  EmitAluRegImm(AND, x, 0x7FF);
  EmitAluRegReg(OR, x, y);
}

// Loads a constant known at compile time. Zero is made with XOR, which changes the host flags, so
// emitted code must not carry a flag result across this.
void SetConstant(Register r, s32 value) {
  if (value == 0) {
    EmitAluRegReg(XOR, r, r);
  } else {
    EmitMovRegImm(r, value, false);
  }
}

// IADD, ISUB, IAND, IOR: id = is op it.
void AnalyseThreeRegister(microVU& mVU) {
  const u32 c = mVU.code;
  // VI0 as destination is settled here by marking the lower half as a no-op; the Emit branches of
  // these four instructions do not test for it again.
  if (mVUlowerId(c) == 0) Pair(mVU).lowerIsNop = true;
  mVUanalyzeViRead(mVU, 0, mVUlowerIs(c));
  mVUanalyzeViRead(mVU, 1, mVUlowerIt(c));
  mVUanalyzeDelayedViWrite(mVU, mVUlowerId(c), kViLatency);
}

// IADDI, IADDIU, ISUBIU: it = is op immediate.
void AnalyseImmediate(microVU& mVU, bool constant, s32 value) {
  const u32 c = mVU.code;
  const s32 it = mVUlowerIt(c), is = mVUlowerIs(c);
  if (it == 0) Pair(mVU).lowerIsNop = true;
  mVUanalyzeViRead(mVU, 0, is);
  mVUanalyzeDelayedViWrite(mVU, it, kViLatency);
  // With VI0 as source the result is the immediate alone, so the value is recorded as known for
  // the block compiler. This is ruled out when immediates are read from the instruction word at
  // run time, since the value seen while compiling need not be the one the code will use then.
  if (constant && is == 0 && it != 0 && !vuSettings.runtimeIRegister) {
    mVU.compile.constVI[it] = {1, value};
  }
}

// Shared by IAND and IOR. The source is bound for writing as id, so the operation works in place
// on that register and its release completes the write.
void EmitLogic(microVU& mVU, const AluOp& op) {
  const u32 c = mVU.code;
  const s32 is = mVUlowerIs(c), it = mVUlowerIt(c), id = mVUlowerId(c);
  mVUregAlloc& alloc = *mVU.allocator;
  const Register t = alloc.bindVI(it);
  const Register s = alloc.bindVI(is, id, Pair(mVU).saveVi);
  // x & x and x | x are both x, so with equal sources the binding of is to id already gives the
  // result. This shortcut holds only for operations with that property, so SUB or XOR could not be
  // passed here.
  if (is != it) EmitAluRegReg(op, s, t);
  alloc.clearNeededGpr(t);
  alloc.clearNeededGpr(s);
}

}  // namespace

// Adds in place on a register bound from is and written as id. When either source is VI0 the sum
// is just the other operand, and a register move replaces the addition.
void mVU_IADD(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseThreeRegister(mVU);
  if (pass != mVUpass::Emit) return;
  const u32 c = mVU.code;
  const s32 is = mVUlowerIs(c), it = mVUlowerIt(c), id = mVUlowerId(c);
  mVUregAlloc& alloc = *mVU.allocator;
  if (is != 0 && it != 0) {
    const Register t = alloc.bindVI(it);
    const Register s = alloc.bindVI(is, id, Pair(mVU).saveVi);
    EmitAluRegReg(ADD, s, t);
    alloc.clearNeededGpr(t);
    alloc.clearNeededGpr(s);
  } else {
    // If both sources are VI0 this binds VI0 itself, and the move yields 0. The -1 in the next
    // binding asks for no source value, because the move overwrites the whole register.
    const Register s = alloc.bindVI(is != 0 ? is : it);
    const Register d = alloc.bindVI(-1, id, Pair(mVU).saveVi);
    EmitMovRegReg(d, s);
    alloc.clearNeededGpr(s);
    alloc.clearNeededGpr(d);
  }
}

// Subtracts in place: the register bound from is holds the minuend and becomes id, so the operands
// cannot be exchanged as they could in an addition.
void mVU_ISUB(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseThreeRegister(mVU);
  if (pass != mVUpass::Emit) return;
  const u32 c = mVU.code;
  const s32 is = mVUlowerIs(c), it = mVUlowerIt(c), id = mVUlowerId(c);
  mVUregAlloc& alloc = *mVU.allocator;
  // Equal sources give 0 whatever they hold, so neither is bound and XOR clears the destination.
  if (is == it) {
    const Register d = alloc.bindVI(-1, id, Pair(mVU).saveVi);
    EmitAluRegReg(XOR, d, d);
    alloc.clearNeededGpr(d);
    return;
  }
  const Register t = alloc.bindVI(it);
  const Register s = alloc.bindVI(is, id, Pair(mVU).saveVi);
  EmitAluRegReg(SUB, s, t);
  alloc.clearNeededGpr(t);
  alloc.clearNeededGpr(s);
}

void mVU_IAND(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseThreeRegister(mVU);
  if (pass == mVUpass::Emit) EmitLogic(mVU, AND);
}

void mVU_IOR(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseThreeRegister(mVU);
  if (pass == mVUpass::Emit) EmitLogic(mVU, OR);
}

// Adds a signed 5-bit immediate. The value is either built into the emitted code or, with
// runtimeIRegister set, extracted from the instruction word each time the code runs.
void mVU_IADDI(microVU& mVU, mVUpass pass) {
  const u32 c = mVU.code;
  const s32 imm5 = mVUlowerImm5(c);
  if (pass == mVUpass::Analyse) return AnalyseImmediate(mVU, true, imm5);
  if (pass != mVUpass::Emit) return;
  const s32 is = mVUlowerIs(c), it = mVUlowerIt(c);
  mVUregAlloc& alloc = *mVU.allocator;
  const bool atRunTime = vuSettings.runtimeIRegister;
  if (is == 0) {
    const Register r = alloc.bindVI(-1, it, Pair(mVU).saveVi);
    if (atRunTime) {
      EmitMovRegMem(r, mVUlowerWordAtRunTime(mVU));
      // The immediate is in bits 6-10. Shifting left by 21 puts its top bit in bit 31, and the
      // arithmetic shift right by 27 brings it down with its sign: a field of 0x1F becomes -1 and
      // 0x10 becomes -16.
      EmitShiftRegImm(SHL, r, 21);
      EmitShiftRegImm(SAR, r, 27);
    } else {
      SetConstant(r, imm5);
    }
    alloc.clearNeededGpr(r);
    return;
  }
  const Register r = alloc.bindVI(is, it, Pair(mVU).saveVi);
  if (atRunTime) {
    // Here r already holds the source operand, so the word is decoded in eax; in the VI0 case
    // above, r is free and serves for the decoding itself.
    EmitMovRegMem(eax, mVUlowerWordAtRunTime(mVU));
    EmitShiftRegImm(SHL, eax, 21);
    EmitShiftRegImm(SAR, eax, 27);
    EmitAluRegReg(ADD, r, eax);
  } else if (imm5 != 0) {
    // An immediate of 0 needs no instruction, as the binding alone copies is to it.
    EmitAluRegImm(ADD, r, imm5);
  }
  alloc.clearNeededGpr(r);
}

// Same structure as IADDI, but the immediate is 15 bits and unsigned, so it ranges from 0 to 32767
// and is never sign-extended.
void mVU_IADDIU(microVU& mVU, mVUpass pass) {
  const u32 c = mVU.code;
  const u32 imm15 = mVUlowerImm15(c);
  if (pass == mVUpass::Analyse) return AnalyseImmediate(mVU, true, static_cast<s32>(imm15));
  if (pass != mVUpass::Emit) return;
  const s32 is = mVUlowerIs(c), it = mVUlowerIt(c);
  mVUregAlloc& alloc = *mVU.allocator;
  const bool atRunTime = vuSettings.runtimeIRegister;
  if (is == 0) {
    const Register r = alloc.bindVI(-1, it, Pair(mVU).saveVi);
    if (atRunTime) {
      LoadImm15AtRunTime(mVU, r, eax);
    } else {
      SetConstant(r, static_cast<s32>(imm15));
    }
    alloc.clearNeededGpr(r);
    return;
  }
  const Register r = alloc.bindVI(is, it, Pair(mVU).saveVi);
  if (atRunTime) {
    // Decoding needs two scratch registers, and r is taken by the source operand, so eax and ecx
    // are used, both of which are overwritten.
    LoadImm15AtRunTime(mVU, eax, ecx);
    EmitAluRegReg(ADD, r, eax);
  } else if (imm15 != 0) {
    EmitAluRegImm(ADD, r, static_cast<s32>(imm15));
  }
  alloc.clearNeededGpr(r);
}

void mVU_ISUBIU(microVU& mVU, mVUpass pass) {
  const u32 c = mVU.code;
  const u32 imm15 = mVUlowerImm15(c);
  // Passing false means no known value is recorded for the destination, even when the source is
  // VI0.
  if (pass == mVUpass::Analyse) return AnalyseImmediate(mVU, false, 0);
  if (pass != mVUpass::Emit) return;
  mVUregAlloc& alloc = *mVU.allocator;
  // VI0 has no case of its own: it is bound like any other source and the immediate is subtracted
  // from it.
  const Register r = alloc.bindVI(mVUlowerIs(c), mVUlowerIt(c), Pair(mVU).saveVi);
  if (vuSettings.runtimeIRegister) {
    LoadImm15AtRunTime(mVU, eax, ecx);
    EmitAluRegReg(SUB, r, eax);
  } else if (imm15 != 0) {
    EmitAluRegImm(SUB, r, static_cast<s32>(imm15));
  }
  alloc.clearNeededGpr(r);
}

void mVU_MOVE(microVU& mVU, mVUpass pass) {
  const u32 c = mVU.code;
  const s32 ft = mVUlowerFt(c), fs = mVUlowerFs(c), dest = mVUlowerDest(c);
  if (pass == mVUpass::Analyse) {
    // A move onto the same register changes nothing, whatever the mask, so it counts as a no-op
    // just like a write to VF0.
    if (ft == 0 || ft == fs) Pair(mVU).lowerIsNop = true;
    mVUanalyzeLowerVfRead(mVU, 0, fs, dest);
    mVUanalyzeLowerVfWrite(mVU, ft, dest);
    return;
  }
  if (pass != mVUpass::Emit) return;
  // The binding does all the work: it delivers the lanes of fs in a register marked to be written
  // as ft by the mask, and releasing that register completes the move.
  mVU.allocator->clearNeeded(mVU.allocator->bindVF(fs, ft, dest, true));
}

void mVU_MR32(microVU& mVU, mVUpass pass) {
  const u32 c = mVU.code;
  const s32 ft = mVUlowerFt(c), fs = mVUlowerFs(c), dest = mVUlowerDest(c);
  if (pass == mVUpass::Analyse) {
    if (ft == 0) Pair(mVU).lowerIsNop = true;
    // x reads y, y reads z, z reads w, w reads x. With x in bit 3 and w in
    // bit 0 the lanes read are the mask rotated right by one.
    const s32 read = ((dest >> 1) | (dest << 3)) & 15;
    // For example dest 12 (xy) gives 6 (yz), and dest 1 (w) wraps round to 8 (x).
    mVUanalyzeLowerVfRead(mVU, 0, fs, read);
    mVUanalyzeLowerVfWrite(mVU, ft, dest);
    return;
  }
  if (pass != mVUpass::Emit) return;
  mVUregAlloc& alloc = *mVU.allocator;
  // Source and destination are bound as separate registers, so the rotation also works when ft and
  // fs are the same.
  const Register s = alloc.bindVF(fs, -1, 0, true);
  const Register d = alloc.bindVF(-1, ft, dest, true);
  if (mVUisSingleLane(dest)) {
    // The allocator expects a single lane in lane 0, so the wanted source component is broadcast:
    // for dest x that is y (0x55), for dest w it is x (0x00).
    const u8 broadcast = dest == 8 ? 0x55 : dest == 4 ? 0xAA : dest == 2 ? 0xFF : 0x00;
    EmitSIMD2Imm(PSHUFD, d, s, broadcast);
  } else {
    // 0x39 rotates all four lanes at once: lanes 0 to 3 take source lanes 1, 2, 3 and 0. The mask
    // given to the binding decides which of them reach ft.
    EmitSIMD2Imm(PSHUFD, d, s, 0x39);
  }
  alloc.clearNeeded(d);
  alloc.clearNeeded(s);
}

// ft.dest = VI[is] as a signed 32-bit integer. The sign extension is made in
// eax: extending the cached VI register in place would leave the allocator
// believing its upper half zero, and a later store of it would write
// 0xFFFFxxxx.
void mVU_MFIR(microVU& mVU, mVUpass pass) {
  const u32 c = mVU.code;
  const s32 ft = mVUlowerFt(c), is = mVUlowerIs(c), dest = mVUlowerDest(c);
  if (pass == mVUpass::Analyse) {
    if (ft == 0) Pair(mVU).lowerIsNop = true;
    mVUanalyzeViRead(mVU, 0, is);
    mVUanalyzeLowerVfWrite(mVU, ft, dest);
    return;
  }
  if (pass != mVUpass::Emit) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register d = alloc.bindVF(-1, ft, dest, true);
  if (is != 0) {
    const Register v = alloc.bindVI(is);
    // Only the low 16 bits are read, so 0x8000 becomes 0xFFFF8000 in eax while the cached register
    // stays unchanged.
    EmitMovExtendReg(SignExtend, eax, v.Resized(2));
    EmitMovdFromGpr(d, eax);
    // MOVD fills lane 0, which is where a single lane is expected; a wider mask needs the value in
    // every lane.
    if (!mVUisSingleLane(dest)) EmitSIMD2Imm(PSHUFD, d, d, 0x00);
    alloc.clearNeededGpr(v);
  } else {
    EmitSIMD3(PXOR, d, d, d);
  }
  alloc.clearNeeded(d);
}

// VI[it] = low 16 bits of fs.fsf.
void mVU_MTIR(microVU& mVU, mVUpass pass) {
  const u32 c = mVU.code;
  const s32 it = mVUlowerIt(c), fs = mVUlowerFs(c), fsf = mVUlowerFsf(c);
  // fsf counts from x, while the mask has x in bit 3: fsf 0 gives 8 and fsf 3 gives 1.
  const s32 lane = 1 << (3 - fsf);
  if (pass == mVUpass::Analyse) {
    if (it == 0) Pair(mVU).lowerIsNop = true;
    mVUanalyzeLowerVfRead(mVU, 0, fs, lane);
    mVUanalyzeDelayedViWrite(mVU, it, kViLatency);
    return;
  }
  if (pass != mVUpass::Emit) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register s = alloc.bindVF(fs, 0, lane, true);  // the component in lane 0
  const Register r = alloc.bindVI(-1, it, Pair(mVU).saveVi);
  EmitMovdToGpr(r, s);
  alloc.clearNeededGpr(r);
  alloc.clearNeeded(s);
}

// ft.dest = P, the instance the pair reads, from lane 2 or 3 of xmm15. VU0
// has no P register here: nothing.
void mVU_MFP(microVU& mVU, mVUpass pass) {
  const u32 c = mVU.code;
  const s32 ft = mVUlowerFt(c), dest = mVUlowerDest(c);
  if (pass == mVUpass::Analyse) {
    if (mVU.index == 0 || ft == 0) Pair(mVU).lowerIsNop = true;
    if (mVU.index == 1) mVUanalyzeLowerVfWrite(mVU, ft, dest);
    return;
  }
  // Unlike its neighbours, this emitter repeats the no-op conditions itself and also emits nothing
  // for an empty mask.
  if (pass != mVUpass::Emit || mVU.index == 0 || ft == 0 || dest == 0) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register d = alloc.bindVF(-1, ft, dest, true);
  // The broadcast puts P in lane 0 as well, so a single-lane mask needs no separate case.
  EmitSIMD2Imm(PSHUFD, d, xmm15, Pair(mVU).pReadSlot == 0 ? 0xAA : 0xFF);
  alloc.clearNeeded(d);
}
