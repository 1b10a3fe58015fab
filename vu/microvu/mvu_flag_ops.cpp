// The flag instructions: FSAND, FSEQ, FSOR, FSSET (status), FMAND, FMEQ,
// FMOR (MAC), FCAND, FCEQ, FCOR, FCSET, FCGET (clip).
#include "vu/microvu/mvu_flag_ops.h"

#include "common/emitter/core_forms.h"
#include "common/emitter/general_forms.h"
#include "common/emitter/jumps_calls.h"
#include "common/log.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_emit_operands.h"
#include "vu/microvu/mvu_lower_analysis.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_instruction_set.h"

using namespace x86Emitter;

namespace {

constexpr u8 kViLatency = 1;

// Internal status layout: the per-component groups.
constexpr s32 kZeroGroup = 0xF00;
constexpr s32 kSignGroup = 0xF000;
constexpr s32 kStickyZeroGroup = 0xF;
constexpr s32 kStickySignGroup = 0xF0;

mVUinstrInfo& Pair(microVU& mVU) { return mVUcurrentPair(mVU); }

u32 Imm12(u32 code) { return vuword::imm12(code); }
u32 Imm24(u32 code) { return vuword::imm24(code); }

// The VU's status bit n (0..11) in the internal layout.
u32 InternalStatusBit(u32 n) {
  static constexpr u32 kBits[12] = {kZeroGroup,       kSignGroup,       1u << 16, 1u << 17, 1u << 18, 1u << 19,
                                    kStickyZeroGroup, kStickySignGroup, 1u << 22, 1u << 23, 1u << 24, 1u << 25};
  return kBits[n];
}

u32 InternalStatus(u32 imm12, u32 fromBit) {
  u32 out = 0;
  for (u32 n = fromBit; n < 12; ++n) {
    if (imm12 & (1u << n)) out |= InternalStatusBit(n);
  }
  return out;
}

// A pair of this block analysed before the current one, `back` pairs back.
mVUinstrInfo& PairAt(microVU& mVU, u32 wordIndex) { return mVU.compile.pairInfo[(wordIndex & mVU.microWordMask) / 2]; }

// When the block's key did not ask for this flag's instances exactly, a
// reader in its first pairs may see instances the previous block left
// behind unmatched: a developer note, nothing else.
void NoteMissingState(microVU& mVU, u8 kindBit, char kind) {
  const mVUcompileScratch& c = mVU.compile;
  if (c.pairCount >= 4) return;
  const u8 keyMask = c.block != nullptr ? c.block->entryState.exactFlagMask : 0;
  if (keyMask & kindBit) return;
  logDevColour(kLogColourGreen, "microVU%d: pState's %cFlag Info was expected to be set [%04x]", mVU.index, kind,
               (c.wordIndex / 2) * 8);
}

// Marks the earlier pairs of the block whose status update lies four or
// more cycles before the reader (each pair one cycle plus its stall): they
// must compute the non-sticky status bits, and for a MAC reader the MAC
// flag too.
void MarkFlagSources(microVU& mVU, bool mac) {
  mVUcompileScratch& c = mVU.compile;
  const u32 savedWord = c.wordIndex;
  const u32 savedCode = mVU.code;
  u32 marked = 0;
  u32 cycles = 0;
  u8 leavingStall = Pair(mVU).stallCycles;
  for (u32 i = 0; i < c.pairCount; ++i) {
    c.wordIndex = (c.wordIndex - 2) & mVU.microWordMask;
    mVU.code = mVUmicroWord(mVU, c.wordIndex);
    mVUinstrInfo& p = PairAt(mVU, c.wordIndex);
    if (marked >= 4 && p.upVfOut.reg != 0) break;
    cycles += leavingStall;
    if (p.statusInst.update && cycles >= 3) {
      if (mac) p.macInst.update = true;
      p.statusInst.fullUpdate = true;
      ++marked;
    }
    ++cycles;
    leavingStall = p.stallCycles;
  }
  c.wordIndex = savedWord;
  mVU.code = savedCode;
}

// Analysis of FSAND, FSEQ, FSOR (MAC: FMAND, FMEQ, FMOR, which read is).
void AnalyseStatusOrMacReader(microVU& mVU, bool mac) {
  const u32 c = mVU.code;
  const s32 it = mVUlowerIt(c);
  mVUinstrInfo& info = Pair(mVU);
  info.flagReader = true;
  if (mac) mVUanalyzeViRead(mVU, 0, mVUlowerIs(c));
  if (it == 0) {
    info.lowerIsNop = true;
    return;
  }
  mVUanalyzeViWrite(mVU, it, kViLatency);
  info.lowerFirst = true;
  MarkFlagSources(mVU, mac);
  if (mac) {
    NoteMissingState(mVU, kExactMac, 'm');
  } else {
    NoteMissingState(mVU, kExactStatus, 's');
  }
}

void AnalyseClipReader(microVU& mVU, s32 target) {
  mVUinstrInfo& info = Pair(mVU);
  info.lowerFirst = true;
  info.flagReader = true;
  NoteMissingState(mVU, kExactClip, 'c');
  mVUanalyzeViWrite(mVU, target, kViLatency);
}

void MarkRead(microVU& mVU, u8 kindBit) { mVU.compile.workState.exactFlagMask |= kindBit; }

IndirectOperand ClipInstance(microVU& mVU, u32 slot) { return absolute(&mVU.clipInstances[slot & 3], 4); }

// reg |= bit when t has any bit of `group`.
void OrIfAny(const Register& reg, const Register& t, s32 group, s32 bit) {
  EmitTestRegImm(t, group);
  const ForwardJump none(1, kCondE);
  EmitAluRegImm(OR, reg, bit);
  none.SetTarget(1);
}

// reg = the status instance the pair reads, in the VU's 12-bit layout;
// t is scratch.
void LoadVuStatus(microVU& mVU, const Register& reg, const Register& t) {
  EmitAluRegReg(XOR, reg, reg);
  EmitMovRegReg(t, statusRegister(Pair(mVU).statusInst.readSlot & 3));
  OrIfAny(reg, t, kZeroGroup, 0x1);
  OrIfAny(reg, t, kSignGroup, 0x2);
  OrIfAny(reg, t, kStickyZeroGroup, 0x40);
  OrIfAny(reg, t, kStickySignGroup, 0x80);
  // U, O, I, D (bits 16-19) to bits 2-5, their sticky bits (22-25) to 8-11.
  EmitAluRegImm(AND, t, static_cast<s32>(0xFFFF0000u));
  EmitShiftRegImm(SHR, t, 14);
  EmitAluRegReg(OR, reg, t);
}

// The emission of FSAND (and) and FSOR.
void EmitStatusLogic(microVU& mVU, bool isAnd) {
  const u32 c = mVU.code;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register reg = alloc.bindVI(-1, mVUlowerIt(c), Pair(mVU).saveVi);
  LoadVuStatus(mVU, reg, isAnd ? eax : ecx);
  EmitAluRegImm(isAnd ? AND : OR, reg, static_cast<s32>(Imm12(c)));
  alloc.clearNeededGpr(reg);
}

void NoteStatusImmediate(microVU& mVU, const char* name) {
  const u32 imm = Imm12(mVU.code);
  if (imm & 0xC30) logDevColour(kLogColourGreen, "%s: Checking I/D/IS/DS Flags", name);
  if (imm & 0x30C) logDevColour(kLogColourGreen, "%s: Checking U/O/US/OS Flags", name);
}

enum class MacOp { And, Or, Equal };

void EmitMacReader(microVU& mVU, mVUpass pass, MacOp op) {
  if (pass == mVUpass::Analyse) return AnalyseStatusOrMacReader(mVU, true);
  if (pass == mVUpass::FlagScan) return MarkRead(mVU, kExactMac);
  if (pass != mVUpass::Emit || Pair(mVU).lowerIsNop) return;
  const u32 c = mVU.code;
  EmitMovExtendMem(ZeroExtend, eax, absolute(&mVU.macInstances[Pair(mVU).macInst.readSlot & 3], 2));
  mVUregAlloc& alloc = *mVU.allocator;
  const Register reg = alloc.bindVI(mVUlowerIs(c), mVUlowerIt(c), Pair(mVU).saveVi);
  switch (op) {
    case MacOp::And: EmitAluRegReg(AND, reg, eax); break;
    case MacOp::Or: EmitAluRegReg(OR, reg, eax); break;
    case MacOp::Equal:
      // VI[is] is 16 bits wide, but its host register can carry bits above
      // bit 15 after 32-bit integer arithmetic: only the low half counts.
      EmitAluRegReg(XOR, reg, eax);
      EmitAluRegImm(AND, reg, 0xFFFF);
      EmitAluRegImm(SUB, reg, 1);
      EmitShiftRegImm(SHR, reg, 31);
      break;
  }
  alloc.clearNeededGpr(reg);
}

enum class ClipOp { And, Equal, Or, Get };

void EmitClipReader(microVU& mVU, mVUpass pass, ClipOp op) {
  const u32 c = mVU.code;
  const s32 target = op == ClipOp::Get ? mVUlowerIt(c) : 1;
  if (pass == mVUpass::Analyse) return AnalyseClipReader(mVU, target);
  if (pass == mVUpass::FlagScan) return MarkRead(mVU, kExactClip);
  if (pass != mVUpass::Emit) return;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register reg = alloc.bindVI(-1, target, Pair(mVU).saveVi);
  EmitMovRegMem(reg, ClipInstance(mVU, Pair(mVU).clipInst.readSlot));
  const s32 imm = static_cast<s32>(Imm24(c));
  switch (op) {
    case ClipOp::And:  // 1 when clip & imm is not 0
      EmitAluRegImm(AND, reg, imm);
      EmitAluRegImm(ADD, reg, 0xFFFFFF);
      EmitShiftRegImm(SHR, reg, 24);
      break;
    case ClipOp::Equal:  // 1 when clip == imm
      EmitAluRegImm(XOR, reg, imm);
      EmitAluRegImm(SUB, reg, 1);
      EmitShiftRegImm(SHR, reg, 31);
      break;
    case ClipOp::Or:  // 1 when clip | imm has all 24 bits
      EmitAluRegImm(OR, reg, imm);
      EmitAluRegImm(ADD, reg, 1);
      EmitShiftRegImm(SHR, reg, 24);
      break;
    case ClipOp::Get: EmitAluRegImm(AND, reg, 0xFFF); break;
  }
  alloc.clearNeededGpr(reg);
}

}  // namespace

// ---------------------------------------------------------------------------
// Status.

void mVU_FSAND(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseStatusOrMacReader(mVU, false);
  if (pass == mVUpass::FlagScan) return MarkRead(mVU, kExactStatus);
  if (pass != mVUpass::Emit || Pair(mVU).lowerIsNop) return;
  NoteStatusImmediate(mVU, "mVU_FSAND");
  EmitStatusLogic(mVU, true);
}

void mVU_FSOR(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseStatusOrMacReader(mVU, false);
  if (pass == mVUpass::FlagScan) return MarkRead(mVU, kExactStatus);
  if (pass != mVUpass::Emit || Pair(mVU).lowerIsNop) return;
  EmitStatusLogic(mVU, false);
}

// 1 when the status equals the immediate, a group of per-component bits
// counting as set when any of its bits is.
void mVU_FSEQ(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) return AnalyseStatusOrMacReader(mVU, false);
  if (pass == mVUpass::FlagScan) return MarkRead(mVU, kExactStatus);
  if (pass != mVUpass::Emit || Pair(mVU).lowerIsNop) return;
  NoteStatusImmediate(mVU, "mVU_FSEQ");
  const u32 c = mVU.code;
  mVUregAlloc& alloc = *mVU.allocator;
  const Register reg = alloc.bindVI(-1, mVUlowerIt(c), Pair(mVU).saveVi);
  EmitMovRegReg(reg, statusRegister(Pair(mVU).statusInst.readSlot & 3));
  for (s32 group : {kZeroGroup, kSignGroup, kStickyZeroGroup, kStickySignGroup}) {
    OrIfAny(reg, reg, group, group);
  }
  EmitAluRegImm(XOR, reg, static_cast<s32>(InternalStatus(Imm12(c), 0)));
  EmitAluRegImm(SUB, reg, 1);
  EmitShiftRegImm(SHR, reg, 31);
  alloc.clearNeededGpr(reg);
}

// Replaces the sticky bits of the status instance the pair writes; the
// other bits come from this pair's status result or, without one, from
// the last instance written.
void mVU_FSSET(microVU& mVU, mVUpass pass) {
  mVUinstrInfo& info = Pair(mVU);
  if (pass == mVUpass::Analyse) {
    info.fssetOp = true;
    info.flagReader = true;
    return;
  }
  if (pass != mVUpass::Emit) return;
  const u32 sticky = InternalStatus(Imm12(mVU.code), 6);
  const Register w = statusRegister(info.statusInst.writeSlot & 3);
  if (!info.statusInst.update && !info.divToStatus) {
    EmitMovRegReg(w, statusRegister(info.statusInst.lastSlot & 3));
  }
  EmitAluRegImm(AND, w, 0xFFF00);
  if (sticky != 0) EmitAluRegImm(OR, w, static_cast<s32>(sticky));
}

// ---------------------------------------------------------------------------
// MAC.

void mVU_FMAND(microVU& mVU, mVUpass pass) { EmitMacReader(mVU, pass, MacOp::And); }
void mVU_FMEQ(microVU& mVU, mVUpass pass) { EmitMacReader(mVU, pass, MacOp::Equal); }
void mVU_FMOR(microVU& mVU, mVUpass pass) { EmitMacReader(mVU, pass, MacOp::Or); }

// ---------------------------------------------------------------------------
// Clip.

void mVU_FCAND(microVU& mVU, mVUpass pass) { EmitClipReader(mVU, pass, ClipOp::And); }
void mVU_FCEQ(microVU& mVU, mVUpass pass) { EmitClipReader(mVU, pass, ClipOp::Equal); }
void mVU_FCOR(microVU& mVU, mVUpass pass) { EmitClipReader(mVU, pass, ClipOp::Or); }
void mVU_FCGET(microVU& mVU, mVUpass pass) { EmitClipReader(mVU, pass, ClipOp::Get); }

void mVU_FCSET(microVU& mVU, mVUpass pass) {
  if (pass == mVUpass::Analyse) {
    Pair(mVU).clipInst.update = true;
    return;
  }
  if (pass != mVUpass::Emit) return;
  const u32 imm = Imm24(mVU.code);
  if (imm == 0) {
    EmitAluRegReg(XOR, eax, eax);
  } else {
    EmitMovRegImm(eax, imm, false);
  }
  EmitMovMemReg(ClipInstance(mVU, Pair(mVU).clipInst.writeSlot), eax);
}
