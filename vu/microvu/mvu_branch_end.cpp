#include "vu/microvu/mvu_branch_end.h"

#include "common/emitter/x86_emitter.h"
#include "common/log.h"
#include "vu/microvu/mvu_block_list.h"
#include "vu/microvu/mvu_compile_queue.h"
#include "vu/microvu/mvu_emit_operands.h"
#include "vu/microvu/mvu_lower_analysis.h"
#include "vu/microvu/mvu_pair_analysis.h"
#include "vu/microvu/mvu_pair_emit.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_program_end.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_context.h"

using namespace x86Emitter;

namespace {

IndirectOperand tpcWord(microVU& mVU) { return absolute(&mVUcontext(mVU).VI[REG_TPC], 4); }

// Leaves to the dispatcher, the unit resuming at `address`.
void leaveAt(microVU& mVU, u32 address) {
  EmitMovMemImm(tpcWord(mVU), static_cast<s32>(address));
  EmitJccKnownTarget(kAlways, mVU.exitFunc);
}

// The T-bit stop taken at run time when the unit's T-enable bit is set in
// FBRST: the stop bit in VPU_STAT and the end interrupt request. The jump
// returned skips the stop.
ForwardJump emitTbitStopTest(microVU& mVU) {
  const bool vu0 = mVU.index == 0;
  EmitTestMemImm(absolute(&fbrstRegister(), 4), static_cast<s32>(vu0 ? kFbrstVu0TEnable : kFbrstVu1TEnable));
  const ForwardJump notEnabled(4, kCondE);
  EmitAluMemImm(OR, absolute(&vpuStat(), 4), vu0 ? 0x4 : 0x400);
  EmitAluMemImm(OR, absolute(&mVUcontext(mVU).flags, 4), static_cast<s32>(kVuFlagEndInterrupt));
  return notEnabled;
}

// Makes the block's end state the unit's last state at run time.
void emitCopyEndStateToLast(microVU& mVU) {
  mVUblock& block = *mVU.compile.block;
  block.endState = mVU.compile.workState;
  EmitLoadPointer(rax, &block.endState);
  EmitCallOrJumpRel(kCall, mVU.copyPLState);
}

// Leaves at the branch target when the condition holds, else after the
// delay slot.
void leaveByCondition(microVU& mVU, int cc, u32 target, u32 notTaken) {
  EmitAluMemImm(CMP, absolute(&mVU.branchCond, 2), 0);
  const ForwardJump taken(4, cc);
  leaveAt(mVU, notTaken);
  taken.SetTarget(4);
  leaveAt(mVU, target);
}

void leaveThroughBranchCond(microVU& mVU) {
  EmitMovRegMem(eax, absolute(&mVU.branchCond, 4));
  EmitMovMemReg(tpcWord(mVU), eax);
  EmitJccKnownTarget(kAlways, mVU.exitFunc);
}

mVUblockList& blockListAt(microVU& mVU, u32 address) {
  mVUblockList*& list = mVU.currentProgram->blockLists[(address & mVUstartMask(mVU)) / 8];
  if (!list) list = new mVUblockList;
  return *list;
}

}  // namespace

void mVUemitCondBranch(microVU& mVU, const mVUflagTimeline& t, int cc) {
  mVUcompileScratch& c = mVU.compile;
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  const u32 b = c.wordIndex;
  const u32 target = mVUbranchTarget(mVU, b);
  const u32 notTaken = mVUafterDelaySlot(mVU, b);
  mVUprepareBranch(mVU, t);
  // The stops and the end below run behind the reordering: the instance
  // they report is the latest in the new order.
  const mVUflagTimeline prepared = mVUpreparedTimeline(mVU, t);
  if (info.hasTbit) {
    logDev("T-Bit on branch, please report if broken");
    const ForwardJump notEnabled = emitTbitStopTest(mVU);
    mVUemitTbitProgramEnd(mVU, prepared, kEndProgramNoJump);
    leaveByCondition(mVU, cc, target, notTaken);
    notEnabled.SetTarget(4);
    mVUsetPosition(mVU, b);
  }
  if (info.hasMbit) {
    emitCopyEndStateToLast(mVU);
    mVUemitProgramEnd(mVU, t, kEndResumableNoJump);
    leaveByCondition(mVU, cc, target, notTaken);
    mVUsetPosition(mVU, b);
  }
  if (info.hasEbit) {
    if (info.branchInSlot) {
      logDev("End on evil branch! - Not implemented! - If game broken report to Lumex Team");
    }
    mVUemitProgramEnd(mVU, prepared, kEndProgramNoJump);
    // With a branch in the delay slot the pair at the destination never
    // runs: the unit stops where that branch leads.
    if (info.slotHasBranch) return mVUleaveAtSlotTarget(mVU);
    leaveByCondition(mVU, cc, target, notTaken);
    return;
  }
  EmitAluMemImm(CMP, absolute(&mVU.branchCond, 2), 0);
  if (mVUblock* known = blockListAt(mVU, notTaken).find(mVU, c.workState)) {
    EmitJccKnownTarget(InvertCondition(cc), known->codeStart);
    mVUfindOrBuildBlock(mVU, target);
    return;
  }
  // Neither side is known: the not-taken side is compiled right behind, the
  // taken one after it, and the jump to it patched then.
  u8* const displacement = EmitJccRel32(cc, 0);
  const mVUpipeState saved = c.workState;
  mVUfindOrBuildBlock(mVU, notTaken);
  mVUbuildBlockAndPatch(mVU, target, saved, displacement);
}

void mVUemitBranch(microVU& mVU, const mVUflagTimeline& t) {
  mVUcompileScratch& c = mVU.compile;
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  const u32 b = c.wordIndex;
  const u32 target = mVUbranchTarget(mVU, b);
  if (info.hasTbit) {
    mVU.allocator->flushAllRegs(false);
    const ForwardJump notEnabled = emitTbitStopTest(mVU);
    mVUsetPosition(mVU, target / 4);
    mVUemitTbitProgramEnd(mVU, t, kEndProgram);
    notEnabled.SetTarget(4);
    mVUsetPosition(mVU, b);
  }
  if (info.hasMbit) {
    logDev("M-Bit on normal branch, report if broken");
    // The state copy uses vector registers the allocator hands out: the
    // registers are written back first.
    mVUprepareBranch(mVU, t);
    emitCopyEndStateToLast(mVU);
    mVUemitProgramEnd(mVU, t, kEndResumableNoJump);
    leaveAt(mVU, target);
    mVUsetPosition(mVU, b);
  }
  if (info.hasEbit) {
    mVUsetPosition(mVU, target / 4);
    mVUemitProgramEnd(mVU, t, info.slotHasBranch ? kEndProgramNoJump : kEndProgram);
    mVUsetPosition(mVU, b);
    if (info.slotHasBranch) mVUleaveAtSlotTarget(mVU);
    return;
  }
  mVUprepareBranch(mVU, t);
  mVUfindOrBuildBlock(mVU, target);
}

void mVUemitJump(microVU& mVU, const mVUflagTimeline& t) {
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  if (info.hasMbit) logDev("M-Bit on Jump! Please report if broken");
  if (info.hasTbit) {
    mVU.allocator->flushAllRegs(false);
    const ForwardJump notEnabled = emitTbitStopTest(mVU);
    mVUemitTbitProgramEnd(mVU, t, kEndProgramNoJump);
    leaveThroughBranchCond(mVU);
    notEnabled.SetTarget(4);
  }
  if (info.hasEbit) {
    mVUemitProgramEnd(mVU, t, kEndProgramNoJump);
    if (info.slotHasBranch) return mVUleaveAtSlotTarget(mVU);
    leaveThroughBranchCond(mVU);
    return;
  }
  mVUemitDynamicJump(mVU, t, false);
}

void mVUemitSlotBranchProgramEnd(microVU& mVU, const mVUflagTimeline& t, int cc) {
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  const u32 b = mVU.compile.wordIndex;
  if (info.hasTbit) {
    // The program ends with this pair anyway: an enabled T bit only adds
    // the stop bit and the interrupt.
    const ForwardJump notEnabled = emitTbitStopTest(mVU);
    notEnabled.SetTarget(4);
  }
  // The end drains the pipeline behind the branch's pair, as any program
  // end does, and leaves by the branch.
  mVUsetPosition(mVU, b + 2);
  mVUemitProgramEnd(mVU, t, kEndProgramNoJump);
  mVUsetPosition(mVU, b);
  switch (info.branchKind) {
    case kBranchB:
    case kBranchBAL: return leaveAt(mVU, mVUbranchTarget(mVU, b));
    case kBranchJR:
    case kBranchJALR: return leaveThroughBranchCond(mVU);
    default: return leaveByCondition(mVU, cc, mVUbranchTarget(mVU, b), mVUafterDelaySlot(mVU, b - 2));
  }
}

void mVUemitDynamicJump(microVU& mVU, const mVUflagTimeline& t, bool slotForm) {
  mVUcompileScratch& c = mVU.compile;
  mVUblock& block = *c.block;
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  // An E bit on the pair at a branch's destination, while the branch from
  // that branch's delay slot is pending: the pair where that one leads is
  // the E bit's delay slot, a one-pair block that ends the program.
  const bool endsAfterSlot = slotForm && info.hasEbit && info.branchKind == 0;
  if (endsAfterSlot) c.workState.blockKind = mVUblockKind::LastPair;
  block.endState = c.workState;
  mVUprepareBranch(mVU, t);
  mVU.allocator->flushAllRegs(true);
  const IndirectOperand qpSave = absolute(mVU.xmmSaveSlots[15], 16);
  EmitStoreXmm(kMovapsSet, qpSave, xmm15);
  if (!block.targetCache) block.targetCache = new mVUjumpCache{};
  if (slotForm && info.hasEbit && !endsAfterSlot) {
    // A branch here with the E bit: the program ends at once, at where the
    // branch from the delay slot leads (the pair there, the E bit's delay
    // slot, is left out). The program end calls the host and uses ecx: the
    // destination is read after it.
    mVUemitProgramEnd(mVU, mVUpreparedTimeline(mVU, t), kEndProgramNoJump);
    EmitMovRegMem(ecx, absolute(&mVU.slotTarget2, 4));
    EmitMovRegMem(eax, absolute(&mVU.slotTarget3, 4));
    EmitMovMemReg(absolute(&mVU.slotTarget2, 4), eax);
    EmitMovMemReg(tpcWord(mVU), ecx);
    EmitJccKnownTarget(kAlways, mVU.exitFunc);
    return;
  }
  if (slotForm) {
    EmitMovRegMem(ecx, absolute(&mVU.slotTarget2, 4));
    EmitMovRegMem(eax, absolute(&mVU.slotTarget3, 4));
    EmitMovMemReg(absolute(&mVU.slotTarget2, 4), eax);
  } else {
    EmitMovRegMem(ecx, absolute(&mVU.branchCond, 4));
  }
  EmitLoadPointer(rdx, &block);
  if (mVU.index == 0) {
    EmitCallWithRegArgs64(mVUresolveJumpVU0, rcx, rdx);
  } else {
    EmitCallWithRegArgs64(mVUresolveJumpVU1, rcx, rdx);
  }
  EmitLoadXmm(kMovapsSet, xmm15, qpSave);
  EmitJumpOrCallReg(kJump, rax);
}

void mVUleaveAtSlotTarget(microVU& mVU) {
  EmitMovRegMem(eax, absolute(&mVU.slotTarget2, 4));
  EmitMovMemReg(tpcWord(mVU), eax);
  EmitJccKnownTarget(kAlways, mVU.exitFunc);
}

void mVUsetJumpTarget(microVU& mVU) {
  const mVUinstrInfo& info = mVUcurrentPair(mVU);
  mVU.allocator->copyVIToGpr(eax, mVUlowerIs(mVU.code), false);
  EmitShiftRegImm(SHL, eax, 3);
  EmitAluRegImm(AND, eax, static_cast<s32>(mVU.microMemBytes - 8));
  u32* destination = &mVU.branchCond;
  if (info.branchInSlot) {
    const bool chain =
        mVU.compile.block != nullptr && mVU.compile.block->entryState.blockKind == mVUblockKind::SlotBranch;
    destination = chain ? &mVU.slotTarget3 : &mVU.slotTarget2;
  }
  EmitMovMemReg(absolute(destination, 4), eax);
  if (info.slotHasBranch) EmitMovMemReg(absolute(&mVU.slotTarget, 4), eax);
}
