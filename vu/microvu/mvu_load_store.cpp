// Loads and stores of the unit's data memory: ILW, ILWR, ISW, ISWR for VI
// registers and LQ, LQD, LQI, SQ, SQD, SQI for VF registers by mask.
//
// Every address is a quadword number wrapped into the data memory (VU1:
// 1024 quadwords; VU0: 256), except that a VU0 address with bit 10 set
// reaches the first 64 quadwords of VU1's register record (VF0-VF31, then
// the VI slots). The address is computed in eax and turned into a byte
// offset from the data memory in rax; ecx holds a run-time immediate and rcx
// a far base pointer. The allocator hands out neither.
#include "vu/microvu/mvu_load_store.h"

#include "common/emitter/core_forms.h"
#include "common/emitter/emit_buffer.h"
#include "common/emitter/general_forms.h"
#include "common/emitter/jumps_calls.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_checks.h"
#include "vu/microvu/mvu_lane_moves.h"
#include "vu/microvu/mvu_lower_analysis.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_context.h"
#include "vu/vu_instruction_set.h"
#include "vu/vu_settings.h"

using namespace x86Emitter;

namespace {

// ILW's and ILWR's VI result (the rows agree: one register-usage class).
constexpr u8 kIntegerLoadLatency = vuLatency(VuOp::ILW);
static_assert(vuLatency(VuOp::ILWR) == kIntegerLoadLatency);
constexpr u8 kPointerUpdateLatency = 1;
constexpr s32 kVu1LastQuadwordByte = 0x3FF0;

mVUinstrInfo& Pair(microVU& mVU) { return mVUcurrentPair(mVU); }
u8* DataMemory(microVU& mVU) { return mVUcontext(mVU).mem; }

// Where an access goes: data memory + byteOffset, plus rax when indexed.
struct QuadwordAddress {
  bool indexed;
  s32 byteOffset;
};

IndirectOperand Operand(microVU& mVU, const QuadwordAddress& a, s32 componentOffset, s32 size) {
  const Address start = a.indexed ? rax.Offset(0) : Address{};
  const s64 pointer = reinterpret_cast<s64>(DataMemory(mVU)) + a.byteOffset + componentOffset;
  return start.AddPointer(pointer, rcx).Reduced().WithSize(size);
}

// eax holds a quadword address (any upper bits); rax becomes its byte offset
// from the data memory, VU0's register window included.
QuadwordAddress WrapAndWindow(microVU& mVU) {
  if (mVU.index == 1) {
    EmitAluRegImm(AND, eax, 0x3FF);
    EmitShiftRegImm(SHL, rax, 4);
    return {true, 0};
  }
  EmitTestRegImm(eax, 0x400);
  const ForwardJump toWindow(1, kCondNE);
  EmitAluRegImm(AND, eax, 0xFF);
  const ForwardJump toDone(1, kAlways);
  toWindow.SetTarget(1);
  EmitAluRegImm(AND, eax, 0x3F);
  // The window as quadwords counted from VU0's data memory; both places are
  // 16-byte aligned, so the distance is whole quadwords.
  const s64 distance = reinterpret_cast<s64>(&vu1Regs) - reinterpret_cast<s64>(DataMemory(mVU));
  MVU_CHECK(distance % 16 == 0, "VU1 registers not quadword aligned to VU0 memory");
  const s64 quadwords = distance / 16;
  if (FitsS32(quadwords)) {
    EmitAluRegImm(ADD, rax, static_cast<s32>(quadwords));
  } else {
    EmitMovRegImm64(rcx, static_cast<u64>(quadwords), false);
    EmitAluRegReg(ADD, rax, rcx);
  }
  toDone.SetTarget(1);
  EmitShiftRegImm(SHL, rax, 4);
  return {true, 0};
}

// VI[base] + imm11 (LQ, SQ, ILW, ISW): known when compiling for VI0 with the
// immediate compiled in, unless it reaches VU0's window.
QuadwordAddress OffsetAddress(microVU& mVU, s32 base) {
  const u32 c = mVU.code;
  const s32 imm11 = mVUlowerImm11(c);
  const bool atRunTime = vuSettings.runtimeIRegister != 0;
  if (!atRunTime && base == 0) {
    if (mVU.index == 1) return {false, (imm11 & 0x3FF) * 16};
    if ((imm11 & 0x400) == 0) return {false, (imm11 & 0xFF) * 16};
  }
  mVU.allocator->copyVIToGpr(eax, base, false);
  if (atRunTime) {
    EmitMovRegMem(ecx, mVUlowerWordAtRunTime(mVU));
    EmitShiftRegImm(SHL, ecx, 21);
    EmitShiftRegImm(SAR, ecx, 21);
    EmitAluRegReg(ADD, eax, ecx);
  } else if (imm11 != 0) {
    EmitAluRegImm(ADD, eax, imm11);
  }
  return WrapAndWindow(mVU);
}

// VI[base] alone (ILWR, ISWR).
QuadwordAddress RegisterAddress(microVU& mVU, s32 base) {
  if (base == 0) return {false, 0};
  mVU.allocator->copyVIToGpr(eax, base, false);
  return WrapAndWindow(mVU);
}

// VI[base], then VI[base] + 1 (LQI sign-extends the address, SQI does not;
// the wrap makes them equal).
QuadwordAddress PostIncrement(microVU& mVU, s32 base, const ExtendOp& extend) {
  if (base == 0) return {false, 0};
  mVUregAlloc& alloc = *mVU.allocator;
  const Register v = alloc.bindVI(base, base, Pair(mVU).saveVi);
  EmitMovExtendReg(extend, eax, v.Resized(2));
  EmitIncDec(false, v);
  alloc.clearNeededGpr(v);
  return WrapAndWindow(mVU);
}

// VI[base] - 1 first, then the access there. VI0 on VU1 is the last
// quadword, the address the general path gives; on VU0 the general path
// runs on a zeroed scratch register and reaches the window's last slot.
QuadwordAddress PreDecrement(microVU& mVU, s32 base, const ExtendOp& extend) {
  if (base == 0 && mVU.index == 1) return {false, kVu1LastQuadwordByte};
  mVUregAlloc& alloc = *mVU.allocator;
  const Register v = alloc.bindVI(base, base, Pair(mVU).saveVi);
  EmitIncDec(true, v);
  EmitMovExtendReg(extend, eax, v.Resized(2));
  alloc.clearNeededGpr(v);
  return WrapAndWindow(mVU);
}

// The word an integer load reads: the first of x, y, z in the mask, else w.
s32 IntegerLoadOffset(s32 dest) {
  if (dest & 8) return 0;
  if (dest & 4) return 4;
  if (dest & 2) return 8;
  return 12;
}

void AnalyseIntegerLoad(microVU& mVU) {
  const u32 c = mVU.code;
  if (mVUlowerIt(c) == 0) Pair(mVU).lowerIsNop = true;
  mVUanalyzeViRead(mVU, 0, mVUlowerIs(c));
  mVUanalyzeViWrite(mVU, mVUlowerIt(c), kIntegerLoadLatency);
}

void EmitIntegerLoad(microVU& mVU, const QuadwordAddress& a) {
  const u32 c = mVU.code;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register r = alloc.bindVI(-1, mVUlowerIt(c), Pair(mVU).saveVi);
  EmitMovExtendMem(ZeroExtend, r, Operand(mVU, a, IntegerLoadOffset(mVUlowerDest(c)), 2));
  alloc.clearNeededGpr(r);
}

void AnalyseIntegerStore(microVU& mVU) {
  const u32 c = mVU.code;
  Pair(mVU).writesMemory = true;
  mVUanalyzeViRead(mVU, 0, mVUlowerIs(c));
  mVUanalyzeViRead(mVU, 1, mVUlowerIt(c));
}

// VI[it] zero-extended into each word of the mask. When the data memory
// lies out of reach of a displacement, its address goes into rcx once for
// all the words of an indexed store.
void EmitIntegerStore(microVU& mVU, const QuadwordAddress& a) {
  const u32 c = mVU.code;
  const s32 dest = mVUlowerDest(c);
  mVUregAlloc& alloc = *mVU.allocator;
  const Register r = alloc.bindVI(mVUlowerIt(c), -1, false, true);
  const u8* quadword = DataMemory(mVU) + a.byteOffset;
  const bool far = a.indexed && Address::PointerNeedsTemporary(reinterpret_cast<s64>(quadword));
  s32 first = -1;
  const mVUstoreVIWord storeFar(first, quadword, rax, r);
  for (s32 k = 0; k < 4; ++k) {
    if (!(dest & (8 >> k))) continue;
    if (far) {
      storeFar(4 * k);
    } else {
      EmitMovMemReg(Operand(mVU, a, 4 * k, 4), r);
    }
  }
  alloc.clearNeededGpr(r);
}

// LQ's load of ft by the mask. An empty mask or VF0 writes nothing.
void EmitVectorLoad(microVU& mVU, const QuadwordAddress& a) {
  const u32 c = mVU.code;
  const s32 ft = mVUlowerFt(c), dest = mVUlowerDest(c);
  if (ft == 0 || dest == 0 || Pair(mVU).dropLowerVf) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register d = alloc.bindVF(-1, ft, dest);
  mVUloadLanes(d, Operand(mVU, a, 0, 16), dest);
  alloc.clearNeeded(d);
}

// SQ's store of fs by the mask: the whole register for xyzw, otherwise a
// scratch copy (VF0 as its never-stored target), single lanes in lane 0.
void EmitVectorStore(microVU& mVU, const QuadwordAddress& a) {
  const u32 c = mVU.code;
  const s32 fs = mVUlowerFs(c), dest = mVUlowerDest(c);
  if (dest == 0) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register s = alloc.bindVF(fs, dest == 15 ? -1 : 0, dest, true);
  mVUstoreLanes(s, Operand(mVU, a, 0, 16), dest, true);
  alloc.clearNeeded(s);
}

// LQI and LQD: the pointer update even without a VF write.
void AnalysePointerLoad(microVU& mVU) {
  const u32 c = mVU.code;
  const s32 ft = mVUlowerFt(c), is = mVUlowerIs(c);
  mVUanalyzeViRead(mVU, 0, is);
  if (ft != 0) {
    mVUanalyzeLowerVfWrite(mVU, ft, mVUlowerDest(c));
    if (is == 0) return;
  } else if (is == 0) {
    Pair(mVU).lowerIsNop = true;
  } else {
    Pair(mVU).dropLowerVf = true;
  }
  mVUanalyzeDelayedViWrite(mVU, is, kPointerUpdateLatency);
}

void AnalyseVectorStore(microVU& mVU, bool updatesPointer) {
  const u32 c = mVU.code;
  const s32 it = mVUlowerIt(c);
  Pair(mVU).writesMemory = true;
  mVUanalyzeLowerVfRead(mVU, 0, mVUlowerFs(c), mVUlowerDest(c));
  mVUanalyzeViRead(mVU, 1, it);
  if (updatesPointer) mVUanalyzeDelayedViWrite(mVU, it, kPointerUpdateLatency);
}

}  // namespace

void mVU_ILW(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseIntegerLoad(mVU);
  if (pass == mVUpass::Emit) EmitIntegerLoad(mVU, OffsetAddress(mVU, mVUlowerIs(mVU.code)));
}

void mVU_ILWR(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseIntegerLoad(mVU);
  if (pass == mVUpass::Emit) EmitIntegerLoad(mVU, RegisterAddress(mVU, mVUlowerIs(mVU.code)));
}

void mVU_ISW(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseIntegerStore(mVU);
  if (pass == mVUpass::Emit) EmitIntegerStore(mVU, OffsetAddress(mVU, mVUlowerIs(mVU.code)));
}

void mVU_ISWR(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseIntegerStore(mVU);
  if (pass == mVUpass::Emit) EmitIntegerStore(mVU, RegisterAddress(mVU, mVUlowerIs(mVU.code)));
}

void mVU_LQ(microVU& mVU, mVUpass pass) {
  const u32 c = mVU.code;
  if (pass == mVUpass::Analyse) {
    mVUanalyzeViRead(mVU, 0, mVUlowerIs(c));
    if (mVUlowerFt(c) != 0) {
      mVUanalyzeLowerVfWrite(mVU, mVUlowerFt(c), mVUlowerDest(c));
    } else {
      Pair(mVU).lowerIsNop = true;
    }
    return;
  }
  if (pass == mVUpass::Emit) EmitVectorLoad(mVU, OffsetAddress(mVU, mVUlowerIs(c)));
}

void mVU_LQI(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalysePointerLoad(mVU);
  if (pass == mVUpass::Emit) EmitVectorLoad(mVU, PostIncrement(mVU, mVUlowerIs(mVU.code), SignExtend));
}

void mVU_LQD(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalysePointerLoad(mVU);
  if (pass == mVUpass::Emit) EmitVectorLoad(mVU, PreDecrement(mVU, mVUlowerIs(mVU.code), SignExtend));
}

void mVU_SQ(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseVectorStore(mVU, false);
  if (pass == mVUpass::Emit) EmitVectorStore(mVU, OffsetAddress(mVU, mVUlowerIt(mVU.code)));
}

void mVU_SQI(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseVectorStore(mVU, true);
  if (pass == mVUpass::Emit) EmitVectorStore(mVU, PostIncrement(mVU, mVUlowerIt(mVU.code), ZeroExtend));
}

void mVU_SQD(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseVectorStore(mVU, true);
  if (pass == mVUpass::Emit) EmitVectorStore(mVU, PreDecrement(mVU, mVUlowerIt(mVU.code), ZeroExtend));
}
