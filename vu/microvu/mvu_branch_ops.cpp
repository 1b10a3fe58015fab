#include "vu/microvu/mvu_branch_ops.h"

#include "common/emitter/general_forms.h"
#include "common/emitter/jumps_calls.h"
#include "common/log.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_branch_end.h"
#include "vu/microvu/mvu_emit_operands.h"
#include "vu/microvu/mvu_lower_analysis.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_pair_analysis.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"

using namespace x86Emitter;

const char mVUbranchNames[16][8] = {"None", "B",  "BAL",  "IBEQ", "IBGEZ", "IBGTZ", "IBLEZ", "IBLTZ",
                                    "IBNE", "JR", "JALR", "N/A",  "N/A",   "N/A",   "N/A",   "N/A"};

namespace {

IndirectOperand word(const u32& field) { return absolute(&field, 4); }

u32 pairAddress(const microVU& mVU) { return mVU.compile.wordIndex / 2 * 8; }

mVUinstrInfo& previousPair(microVU& mVU) {
  const u32 pairs = mVU.microWords / 2;
  return mVU.compile.pairInfo[(mVU.compile.wordIndex / 2 + pairs - 1) % pairs];
}

// The block being compiled is the one-pair block at the destination of a
// branch whose delay slot held another branch.
bool inChainBlock(const microVU& mVU) {
  return mVU.compile.block != nullptr && mVU.compile.block->entryState.blockKind == mVUblockKind::SlotBranch;
}

// Pass 0: a branch in the delay slot of another branch (of this block, or of
// the block that led here) marks both pairs and makes the successor a
// one-pair block that needs exact flag instances. True when it does.
bool analyseDelaySlot(microVU& mVU) {
  mVUcompileScratch& c = mVU.compile;
  mVUinstrInfo& info = mVUcurrentPair(mVU);
  const auto markSuccessor = [&] {
    c.workState.exactFlagMask |= kExactAllFlags;
    c.workState.blockKind = mVUblockKind::SlotBranch;
    c.workState.flagSlots = 0;
  };
  const char* name = mVUbranchNames[info.branchKind & 15];
  if (inChainBlock(mVU)) {
    info.branchInSlot = true;
    markSuccessor();
    if (info.branchKind == kBranchBAL || info.branchKind == kBranchJALR) {
      logError(
          "microVU%d: %s in branch, branch delay slot requires link [%04x] - If game broken "
          "report to Lumex Team",
          mVU.index, name, pairAddress(mVU));
    } else {
      logDev(
          "microVU%d: %s in branch, branch delay slot! [%04x] - If game broken report to "
          "Lumex Team",
          mVU.index, name, pairAddress(mVU));
    }
    return true;
  }
  if (c.pairCount == 0) return false;
  mVUinstrInfo& previous = previousPair(mVU);
  if (previous.branchKind == 0) return false;
  previous.slotHasBranch = true;
  info.branchInSlot = true;
  markSuccessor();
  logDev("microVU%d: %s in %s delay slot! [%04x]  - If game broken report to Lumex Team", mVU.index, name,
         mVUbranchNames[previous.branchKind & 15], pairAddress(mVU));
  return true;
}

// Pass 0 of BAL and JALR: the link register is written with latency 1 and,
// outside a delay slot, holds a constant known now.
void analyseLink(microVU& mVU) {
  const s32 it = mVUlowerIt(mVU.code);
  if (it == 0) return;
  mVUanalyzeViWrite(mVU, it, 1);
  if (!mVUcurrentPair(mVU).branchInSlot) {
    const s32 link = static_cast<s32>((mVU.compile.wordIndex / 2 + 2) & ((mVU.microMemBytes - 8) / 8));
    mVU.compile.constVI[it] = {1, link};
  }
}

// Pass 1 of BAL and JALR: VI[it] = the pair after the delay slot, in pairs.
// In a delay slot that pair follows the destination of the outer branch,
// known only at run time; the value is kept inside micro memory as the
// compile-time link is.
void emitLink(microVU& mVU, const char* mnemonic) {
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  const s32 it = mVUlowerIt(mVU.code);
  mVUregAlloc& alloc = *mVU.allocator;
  if (!info.branchInSlot) {
    const Register r = alloc.bindVI(-1, it, info.saveVi);
    const s32 link = static_cast<s32>(((pairAddress(mVU) + 16) & (mVU.microMemBytes - 8)) / 8);
    if (link == 0) {
      EmitAluRegReg(XOR, r, r);
    } else {
      EmitMovRegImm(r, link, false);
    }
    alloc.clearNeededGpr(r);
    return;
  }
  const bool chain = inChainBlock(mVU);
  if (!chain || mnemonic[0] == 'B') {
    logDev(
        "Linking %s from %s branch taken/not taken target! - If game broken report to Lumex "
        "Team",
        mnemonic, mVUbranchNames[previousPair(mVU).branchKind & 15]);
  }
  const Register r = alloc.bindVI(-1, it, info.saveVi);
  EmitMovRegMem(r, word(chain ? mVU.slotTarget2 : mVU.slotTarget));
  EmitAluRegImm(ADD, r, 8);
  EmitAluRegImm(AND, r, static_cast<s32>(mVU.microMemBytes - 8));
  EmitShiftRegImm(SHR, r, 3);
  alloc.clearNeededGpr(r);
}

// B and BAL: the fixed target goes where a branch met in a delay slot needs
// it; otherwise the block end knows it at compile time.
void emitFixedTarget(microVU& mVU) {
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  const s32 target = static_cast<s32>(mVUbranchTarget(mVU, mVU.compile.wordIndex));
  if (info.slotHasBranch) EmitMovMemImm(word(mVU.slotTarget), target);
  if (info.branchInSlot) {
    EmitMovMemImm(word(inChainBlock(mVU) ? mVU.slotTarget3 : mVU.slotTarget2), target);
  }
}

void unconditional(microVU& mVU, mVUpass pass, mVUbranchKind kind) {
  const s32 link = kind == kBranchBAL ? mVUlowerIt(mVU.code) : 0;
  mVUoptimizeBranch(mVU, pass, kind, link);
  if (pass == mVUpass::Analyse) {
    if (analyseDelaySlot(mVU) && kind == kBranchB) return;
    if (kind == kBranchBAL) analyseLink(mVU);
    return;
  }
  if (pass != mVUpass::Emit) return;
  if (kind == kBranchBAL) emitLink(mVU, "BAL");
  emitFixedTarget(mVU);
}

// The six IB branches. IBEQ and IBNE compare is with it (their XOR is 0
// exactly when equal); the others compare VI[is] as a signed 16-bit value
// with 0.
void conditional(microVU& mVU, mVUpass pass, mVUbranchKind kind, int cc) {
  mVUoptimizeBranch(mVU, pass, kind, 0);
  const u32 c = mVU.code;
  const s32 is = mVUlowerIs(c), it = mVUlowerIt(c);
  const bool twoOperands = kind == kBranchIBEQ || kind == kBranchIBNE;
  mVUinstrInfo& info = mVUcurrentPair(mVU);
  if (pass == mVUpass::Analyse) {
    mVUanalyzeViRead(mVU, 0, is);
    if (twoOperands) mVUanalyzeViRead(mVU, 1, it);
    if (analyseDelaySlot(mVU)) return;
    mVUbranchViDelay(mVU, is, &info.viFromMemS);
    if (twoOperands) mVUbranchViDelay(mVU, it, &info.viFromMemT);
    return;
  }
  if (pass != mVUpass::Emit) return;
  mVUregAlloc& alloc = *mVU.allocator;
  if (info.viFromMemS) {
    EmitMovRegMem(eax, word(mVU.viBackup));
  } else {
    alloc.copyVIToGpr(eax, is, false);
  }
  if (twoOperands) {
    if (info.viFromMemT) {
      EmitAluRegMem(XOR, eax, word(mVU.viBackup));
    } else if (it != 0) {
      const Register t = alloc.bindVI(it);
      EmitAluRegReg(XOR, eax, t);
      alloc.clearNeededGpr(t);
    }
  }
  if (!info.slotHasBranch && !info.branchInSlot) {
    EmitMovMemReg(word(mVU.branchCond), eax);
  } else {
    mVUemitSlotBranchTarget(mVU, cc);
  }
}

void jump(microVU& mVU, mVUpass pass, mVUbranchKind kind) {
  mVUcompileScratch& c = mVU.compile;
  c.pendingBranch = static_cast<u8>(kind);
  if (pass == mVUpass::Analyse) {
    mVUcurrentPair(mVU).branchKind = kind;
    analyseDelaySlot(mVU);
    mVUanalyzeViRead(mVU, 0, mVUlowerIs(mVU.code));
    if (kind == kBranchJALR) analyseLink(mVU);
    return;
  }
  if (pass != mVUpass::Emit) return;
  mVUsetJumpTarget(mVU);
  if (kind == kBranchJALR) emitLink(mVU, "JALR");
}

}  // namespace

void mVUemitSlotBranchTarget(microVU& mVU, int cc) {
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  const s32 target = static_cast<s32>(mVUbranchTarget(mVU, mVU.compile.wordIndex));
  const Register condition{2, 0};  // ax
  if (info.slotHasBranch) {
    EmitMovMemReg(word(mVU.branchCond), eax);
    EmitMovMemImm(word(mVU.slotTarget), target);
    EmitAluRegImm(CMP, condition, 0);
    const ForwardJump taken(1, cc);
    EmitMovMemImm(word(mVU.slotTarget), static_cast<s32>(mVUafterDelaySlot(mVU, mVU.compile.wordIndex)));
    taken.SetTarget(1);
    return;
  }
  // Not taken, the branch continues after the pair that runs at the
  // destination of the branch it sits behind (wrapping at the end of micro
  // memory). Behind a branch with the E bit that pair never runs: the
  // program stops at that destination.
  const bool chain = inChainBlock(mVU);
  const bool ending = !chain && previousPair(mVU).hasEbit;
  u32& destination = chain ? mVU.slotTarget3 : mVU.slotTarget2;
  u32& ranBefore = chain ? mVU.slotTarget2 : mVU.slotTarget;
  EmitMovMemImm(word(destination), target);
  EmitAluRegImm(CMP, condition, 0);
  const ForwardJump taken(1, cc);
  EmitMovRegMem(ecx, word(ranBefore));
  if (!ending) {
    EmitAluRegImm(ADD, ecx, 8);
    EmitAluRegImm(AND, ecx, static_cast<s32>(mVU.microMemBytes - 8));
  }
  EmitMovMemReg(word(destination), ecx);
  taken.SetTarget(1);
  if (!chain) {
    const u32 previous = previousPair(mVU).branchKind;
    if (previous == kBranchJR || previous == kBranchJALR) {
      logDev("Conditional in JALR/JR delay slot - If game broken report to Lumex Team");
    }
  }
}

void mVU_B(microVU& mVU, mVUpass pass) { unconditional(mVU, pass, kBranchB); }
void mVU_BAL(microVU& mVU, mVUpass pass) { unconditional(mVU, pass, kBranchBAL); }
void mVU_IBEQ(microVU& mVU, mVUpass pass) { conditional(mVU, pass, kBranchIBEQ, kCondE); }
void mVU_IBGEZ(microVU& mVU, mVUpass pass) { conditional(mVU, pass, kBranchIBGEZ, kCondGE); }
void mVU_IBGTZ(microVU& mVU, mVUpass pass) { conditional(mVU, pass, kBranchIBGTZ, kCondG); }
void mVU_IBLEZ(microVU& mVU, mVUpass pass) { conditional(mVU, pass, kBranchIBLEZ, kCondLE); }
void mVU_IBLTZ(microVU& mVU, mVUpass pass) { conditional(mVU, pass, kBranchIBLTZ, kCondL); }
void mVU_IBNE(microVU& mVU, mVUpass pass) { conditional(mVU, pass, kBranchIBNE, kCondNE); }
void mVU_JR(microVU& mVU, mVUpass pass) { jump(mVU, pass, kBranchJR); }
void mVU_JALR(microVU& mVU, mVUpass pass) { jump(mVU, pass, kBranchJALR); }
