// The block compiler: the VU micro code at one start address, entered with
// one pipeline state, becomes a block of host code. An analysis pass models
// the pipeline pair by pair, the flag pass assigns the flag instances, and
// the emission pass writes each pair's code and the block's end. A block
// runs from its start pair to the first of: the delay slot of a branch or
// of an E bit, an M-bit pair on VU0, an illegal opcode, or the pair limit.
#include <cstring>
#include <optional>
#include <vector>

#include "common/emitter/x86_emitter.h"
#include "common/log.h"
#include "vu/microvu/mvu_block_builder.h"
#include "vu/microvu/mvu_block_list.h"
#include "vu/microvu/mvu_branch_end.h"
#include "vu/microvu/mvu_compile_queue.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_emit_operands.h"
#include "vu/microvu/mvu_flag_instances.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_pair_analysis.h"
#include "vu/microvu/mvu_pair_emit.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_program_end.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/microvu/mvu_xgkick.h"
#include "vu/vu_context.h"
#include "vu/vu_instruction_set.h"
#include "vu/vu_settings.h"

namespace {

using namespace x86Emitter;

using vuword::kDbit;
using vuword::kEbit;
using vuword::kIbit;
using vuword::kLowerNop;
using vuword::kMbit;
using vuword::kTbit;

void step(microVU& mVU, s32 words) { mVUsetPosition(mVU, mVU.compile.wordIndex + static_cast<u32>(words)); }

u32 pairAddress(const microVU& mVU) { return mVU.compile.wordIndex / 2 * 8; }

// The pipeline as it stands after a T-bit pair, for the stop's program end:
// the end drains what is pending at the stop, where the emission pass holds
// the block's final state (with the results of later pairs).
struct TStopState {
  mVUpipeState pipe;
  u32 qInstance, pInstance;
};
thread_local std::vector<TStopState> tStopStates;  // by the pair's index in the block

void moveKickRunToCredit(mVUpipeState& s, mVUinstrInfo& info) {
  if (s.kickRun == 0) return;
  info.kickCredit = s.kickRun;
  s.kickRun = 0;
}

// The analysis pass; returns with the word index at the last pair's upper
// word.
void analyseBlock(microVU& mVU, u32 limit) {
  mVUcompileScratch& c = mVU.compile;
  mVUpipeState& s = c.workState;
  const bool iOption = vuSettings.runtimeIRegister != 0;
  // A block of kind 1 starts in an E bit's delay slot: the program ends
  // with its first pair (an M bit there stops nothing more).
  u32 ending = c.block->entryState.blockKind == mVUblockKind::LastPair ? 2 : 0;
  while (c.pairCount < limit) {
    step(mVU, 1);
    const u32 upper = mVU.code;
    const u32 address = pairAddress(mVU);
    if (mVU.index == 0 && (upper & kMbit)) {
      logDevColour(kLogColourGreen, "microVU%d: M-bit set! PC = %x", mVU.index, address);
    }
    if (upper & kDbit) logDevColour(kLogColourGreen, "microVU%d: D-bit set! PC = %x", mVU.index, address);
    if (upper & kTbit) logDevColour(kLogColourGreen, "microVU%d: T-bit set! PC = %x", mVU.index, address);

    mVUinstrInfo& info = mVUcurrentPair(mVU);
    info = mVUinstrInfo{};
    c.pairHazard = mVUpairHazard{};
    mVUadvanceCycles(mVU, 1);
    mVUdispatchUpper(mVU, mVUpass::Analyse);
    if (info.illegalOp && mVU.code != kLowerNop) {
      info.endsBlock = true;
      logDev("microVU Warning: Block contains an illegal opcode...");
    }
    if (upper & kEbit) {
      if (s.blockKind != mVUblockKind::LastPair) {
        info.hasEbit = true;
        ending = 1;
      }
      if (mVU.index == 0) s.exactFlagMask |= kExactAllFlags;
    }
    if (mVU.index == 0 && (upper & kMbit)) {
      const u32 previousUpper = mVUmicroWord(mVU, c.wordIndex - 2);
      if (address == 0 || !(previousUpper & kMbit)) info.hasMbit = true;
    }
    if (upper & kIbit) {
      info.lowerIsNop = true;
      info.hasIbit = true;
      if (iOption) {
        // The immediate word stays out of the program's ranges.
        mVUsetProgramRange(mVU, static_cast<s32>(address), false);
        if (ending < 2) mVUsetProgramRange(mVU, static_cast<s32>(address + 4), true);
      }
    } else {
      step(mVU, -1);
      if (iOption && mVUruntimeImmediateBytes(mVU.code) != 0) {
        mVUsetProgramRange(mVU, static_cast<s32>(address), false);
        if (ending < 2) {
          mVUsetProgramRange(mVU, static_cast<s32>(address + mVUruntimeImmediateBytes(mVU.code)), true);
        }
      }
      mVUdispatchLower(mVU, mVUpass::Analyse);
      step(mVU, 1);
    }
    if (upper & kDbit) info.hasDbit = true;
    if (upper & kTbit) info.hasTbit = true;
    mVUsettlePair(mVU);

    if (info.kickOp) {
      s.kickRun = 1;
      info.kickCredit = 0;
    } else {
      s.kickRun += info.stallCycles + 1u;
      if (info.writesMemory) {
        info.kickCredit = s.kickRun;
        s.kickRun = 0;
      }
    }
    info.qReadSlot = mVU.qInstance;
    info.qWriteSlot = 1 - mVU.qInstance;
    if (mVU.index == 1) {
      info.pReadSlot = mVU.pInstance;
      info.pWriteSlot = 1 - mVU.pInstance;
    }
    if (info.hasTbit) {
      if (tStopStates.size() <= c.pairCount) tStopStates.resize(c.pairCount + 1);
      tStopStates[c.pairCount] = {s, mVU.qInstance, mVU.pInstance};
    }
    ++c.pairCount;
    // The one pair at a branch's destination hands a VI write to where the
    // branch from the delay slot leads, as a delay slot hands one to its
    // branch's destination.
    if (c.block->entryState.blockKind == mVUblockKind::SlotBranch) mVUsaveViForNextBlock(mVU);

    if (ending >= 2) {
      info.endsBlock = true;
      if (ending == 3) info.inDelaySlot = true;
      const mVUinstrInfo& previous = c.pairInfo[((c.wordIndex / 2) + mVU.microWords / 2 - 1) % (mVU.microWords / 2)];
      // A branch in the E bit's delay slot runs (its link, its condition):
      // the program stops where it leads.
      if (previous.hasEbit && c.pendingBranch != 0) {
        logDev("microVU%d Warning: Branch in E-bit delay slot! [%04x]", mVU.index, address);
      }
      if (info.inDelaySlot && !info.branchInSlot) mVUsaveViForNextBlock(mVU);
      moveKickRunToCredit(s, info);
      return;
    }
    if (ending == 1) ending = 2;
    if (c.pendingBranch != 0) {
      mVUmarkSuccessorFlagReads(mVU);
      const mVUblockKind keyKind = c.block->entryState.blockKind;
      if (keyKind == mVUblockKind::LastPair)
        logError("microVU%d Warning: Branch, E-bit, Branch! [%04x]", mVU.index, address);
      if (keyKind == mVUblockKind::SlotBranch)
        logDev("microVU%d Warning: Branch, Branch, Branch! [%04x]", mVU.index, address);
      if (mVUmicroWord(mVU, c.wordIndex + 2) & kEbit) {
        logDev("microVU%d: E-bit in Branch delay slot! [%04x]", mVU.index, address + 8);
        s.blockKind = mVUblockKind::LastPair;
      }
      ending = 3;
      c.pendingBranch = 0;
    }
    if (info.hasMbit && ending == 0 && !info.hasEbit) {
      s.exactFlagMask |= kExactAllFlags;
      mVUsaveViForNextBlock(mVU);
      moveKickRunToCredit(s, info);
      return;
    }
    if (info.endsBlock) {
      moveKickRunToCredit(s, info);
      return;
    }
    step(mVU, 1);
  }
}

// The host condition under which a conditional branch of `kind` is taken
// (its branchCond compared with 0); -1 for the others.
int takenCondition(u32 kind) {
  switch (kind) {
    case kBranchIBEQ: return kCondE;
    case kBranchIBGEZ: return kCondGE;
    case kBranchIBGTZ: return kCondG;
    case kBranchIBLEZ: return kCondLE;
    case kBranchIBLTZ: return kCondL;
    case kBranchIBNE: return kCondNE;
    default: return -1;
  }
}

// The end of a block whose last pair is a branch's delay slot, word index
// at the branch's lower word.
void emitBranchEnd(microVU& mVU, const mVUflagTimeline& timeline) {
  const u32 kind = mVUcurrentPair(mVU).branchKind;
  switch (kind) {
    case kBranchB:
    case kBranchBAL: return mVUemitBranch(mVU, timeline);
    case kBranchJR:
    case kBranchJALR: return mVUemitJump(mVU, timeline);
    default: return mVUemitCondBranch(mVU, timeline, takenCondition(kind));
  }
}

}  // namespace

// With the I-register option, LQ, SQ, ILW, ISW, IADDIU, ISUBIU and IADDI
// read their immediate from micro memory at run time, so a program stays
// valid when only the immediate changes. Only the immediate, though: the
// source register (bits 11-15) and IADDI's function field (bits 0-5) are
// compiled in, and a rewritten program that differs there must not match
// the old code (it would read another register, or run another
// instruction). Ranges are kept in bytes, so this returns how many leading
// bytes of the lower word may be left out of them: the first byte, which
// holds nothing but immediate bits of the 11-bit immediates; none for
// IADDI, whose 5-bit immediate shares its bytes with the function field and
// the register.
u32 mVUruntimeImmediateBytes(u32 lower) {
  const u32 op = lower >> 25;
  return op <= 0x01 || op == 0x04 || op == 0x05 || op == 0x08 || op == 0x09 ? 1 : 0;
}

// Budget test at the head of a block: with no cycle left the run stops here,
// the block's key becomes the unit's last state, and the unit stays running
// to resume at this block.
void mVUemitCycleTest(microVU& mVU, const mVUflagTimeline& timeline) {
  mVUsetPosition(mVU, mVU.compile.startWord);
  EmitMovRegMem(eax, absolute(&mVU.cyclesLeft, 4));
  EmitAluRegImm(SUB, eax, 1);
  const ForwardJump enoughCycles(4, kCondNS);
  EmitLoadPointer(rax, mVU.compile.block);
  EmitCallOrJumpRel(kCall, mVU.copyPLState);
  mVUemitProgramEnd(mVU, timeline, kEndResumable);
  enoughCycles.SetTarget(4);
  EmitAluMemImm(SUB, absolute(&mVU.cyclesLeft, 4), static_cast<s32>(mVU.compile.blockCycles));
}

// Loads the registers the block's first pairs read, while enough host
// registers stay free for the opcode emitters; the values stay cached.
void mVUprefetchRegs(microVU& mVU, u32 limit) {
  mVUcompileScratch& c = mVU.compile;
  mVUregAlloc& alloc = *mVU.allocator;
  bool heldVF[34] = {};
  bool heldVI[16] = {};
  for (const mVUxmmEntry& e : alloc.xmm) {
    if (e.heldVF >= 0 && e.heldVF < 34) heldVF[e.heldVF] = true;
  }
  for (const mVUgprEntry& e : alloc.gpr) {
    if (e.heldVI >= 0 && e.heldVI < 16) heldVI[e.heldVI] = true;
  }
  s32 freeX = alloc.countFreeXmms();
  s32 freeG = alloc.countFreeGprs();
  const u32 savedWord = c.wordIndex;
  const u32 savedCode = mVU.code;
  const auto loadVF = [&](s32 reg) {
    if (reg == 0 || heldVF[reg] || freeX <= 3) return;
    alloc.clearNeeded(alloc.bindVF(reg, -1, 0, true));
    heldVF[reg] = true;
    --freeX;
  };
  const auto loadVI = [&](const mVUviUse& use) {
    if (!use.used || use.reg == 0 || heldVI[use.reg] || freeG <= 1) return;
    alloc.clearNeededGpr(alloc.bindVI(use.reg, -1, false, false));
    heldVI[use.reg] = true;
    --freeG;
  };
  const auto partial = [](const mVUvfUse& out) { return out.reg != 0 && !(out.x && out.y && out.z && out.w); };
  for (u32 k = 0; k < limit; ++k) {
    if (freeX < 3 && freeG < 1) break;
    mVUsetPosition(mVU, c.startWord + 2 * k + 1);
    const mVUinstrInfo& info = mVUcurrentPair(mVU);
    if (info.kickHere) break;
    loadVF(info.upVfIn[0].reg);
    loadVF(info.lowVfIn[0].reg);
    loadVI(info.lowViIn[0]);
    loadVF(info.upVfIn[1].reg);
    loadVF(info.lowVfIn[1].reg);
    loadVI(info.lowViIn[1]);
    if (partial(info.upVfOut)) loadVF(info.upVfOut.reg);
    if (partial(info.lowVfOut)) loadVF(info.lowVfOut.reg);
    if (info.branchKind != 0 || info.endsBlock) break;
  }
  c.wordIndex = savedWord;
  mVU.code = savedCode;
}

u8* mVUbuildBlock(microVU& mVU, u32 startPC, const mVUpipeState* state) {
  mVUcompileScratch& c = mVU.compile;
  u8* const code = GetEmitPtr();
  // A block of kind 2 is the one pair at a branch's destination. One of
  // kind 1 starts in an E bit's delay slot and ends the program with that
  // pair, unless the pair has an E bit itself, which moves the end on.
  const u32 limit = state->blockKind == mVUblockKind::SlotBranch ? 1 : mVU.microMemBytes / 8;
  startPC &= mVUstartMask(mVU);
  mVUsetProgramRange(mVU, static_cast<s32>(startPC), true);
  mVU.allocator->resetRegs(false);
  c.startWord = startPC / 4;
  c.pendingBranch = 0;
  c.blockCycles = 0;
  c.pairCount = 0;
  mVU.qInstance = 0;
  mVU.pInstance = 0;
  if (state != &c.workState) std::memcpy(&c.workState, state, sizeof(mVUpipeState));
  if (state != &mVU.lastState) std::memcpy(&mVU.lastState, state, sizeof(mVUpipeState));
  c.endState = mVUpipeState{};
  c.codeStart = code;
  c.targetCache = nullptr;
  for (mVUconstVI& k : c.constVI) k = mVUconstVI{};
  c.constVI[0].valid = 1;
  c.block = mVUblockList::findOrAdd(mVU.currentProgram->blockLists[startPC / 8], mVU, &c);
  mVUpipeState& s = c.workState;
  s.viSaved = 0;
  s.blockKind = mVUblockKind::Normal;
  s.flagSlots = 0;
  s.exactFlagMask = c.block->entryState.blockKind != mVUblockKind::Normal ? kExactAllFlags : 0;
  c.flagOptimise = vuSettings.flagShortcut;

  // Analysis and flag instances.
  mVUsetPosition(mVU, c.startWord);
  analyseBlock(mVU, limit);
  const u32 endWord = c.wordIndex;
  s.reserved13 = 0;
  s.reserved14 = 0;
  mVUflagTimeline timeline;
  const u32 window = mVUflagWindow(mVU);
  mVUassignFlagInstances(mVU, timeline, window);
  c.wordIndex = endWord;
  mVUnormalizeEndState(mVU);
  c.block->endState = s;
  mVUemitCycleTest(mVU, timeline);

  // Emission.
  mVUsetPosition(mVU, c.startWord);
  c.pendingBranch = 0;
  mVUprefetchRegs(mVU, limit);
  u32 emitted = 0;
  u32 pairIndex = 0;
  VUContext& vu = mVUcontext(mVU);
  // The one pair that runs at a branch's destination while the branch from
  // its delay slot is pending: a stop there resumes where that one leads.
  const bool chainPair = c.block->entryState.blockKind == mVUblockKind::SlotBranch;
  while (emitted < limit) {
    const mVUinstrInfo& info = mVUcurrentPair(mVU);
    if (info.endsBlock) emitted = 0xFFFF;
    if (info.hasMbit) EmitAluMemImm(OR, absolute(&vu.flags, 4), static_cast<s32>(kVuFlagMBitStop));
    if (mVU.index == 1 && info.kickCredit != 0 && vuSettings.xgkickTimed) {
      mVUemitKickStep(mVU, false);
    }
    mVUemitPairOps(mVU);
    if (!info.inDelaySlot && info.branchKind == 0) {
      if (info.hasTbit) {
        // The T bit stops the unit only while its T enable bit is set.
        const bool vu0 = mVU.index == 0;
        EmitTestMemImm(absolute(&fbrstRegister(), 4), static_cast<s32>(vu0 ? kFbrstVu0TEnable : kFbrstVu1TEnable));
        const ForwardJump notEnabled(4, kCondE);
        EmitAluMemImm(OR, absolute(&vpuStat(), 4), vu0 ? 0x4 : 0x400);
        EmitAluMemImm(OR, absolute(&vu.flags, 4), static_cast<s32>(kVuFlagEndInterrupt));
        // An untimed kick that became due at this pair is delivered after
        // the pair, which a taken stop never reaches: the stop delivers it
        // (the end itself looks only at the pair it resumes at). The kick
        // call's register saving is undone at compile time for the path
        // that carries on.
        std::optional<mVUregAlloc> beforeKick;
        if (info.kickHere) {
          beforeKick.emplace(*mVU.allocator);
          mVUemitWholeKick(mVU);
        }
        mVUflagTimeline atStop;
        mVUflagTimelineAt(mVU, atStop, pairIndex + 1);
        step(mVU, 1);
        // The end drains the pipeline as it stands after this pair, not the
        // block's final state, which also holds the Q, P and kick results of
        // later pairs that a stop here never runs. A kick issued at this
        // pair becomes due, and the divide flags of a division reach the
        // status, through that drain; the record of the pair resumed at is
        // left out of the decision (past the block's last pair it is not
        // even this block's, and may hold another program's facts).
        mVUinstrInfo& resume = mVUcurrentPair(mVU);
        const mVUinstrInfo resumeRecord = resume;
        const mVUpipeState blockEnd = s;
        const u32 qInstance = mVU.qInstance, pInstance = mVU.pInstance;
        const TStopState& atPair = tStopStates[pairIndex];
        s = atPair.pipe;
        mVU.qInstance = atPair.qInstance;
        mVU.pInstance = atPair.pInstance;
        resume = mVUinstrInfo{};
        mVUemitTbitProgramEnd(mVU, atStop, chainPair ? kEndProgramNoJump : kEndProgram);
        if (chainPair) mVUleaveAtSlotTarget(mVU);
        resume = resumeRecord;
        s = blockEnd;
        mVU.qInstance = qInstance;
        mVU.pInstance = pInstance;
        step(mVU, -1);
        if (beforeKick) *mVU.allocator = *beforeKick;
        notEnabled.SetTarget(4);
      }
      // A pair with both bits stops at the T bit when that is enabled and
      // at the M bit otherwise: the analysis ended the block at it.
      if (info.hasMbit && !info.hasEbit && !info.endsBlock) {
        // The M bit stops VU0 after this pair; the next run resumes at the
        // next pair with this block's end state.
        mVUprepareBranch(mVU, timeline);
        const u32* words = reinterpret_cast<const u32*>(&s);
        u32* last = reinterpret_cast<u32*>(&mVU.lastState);
        for (int i = 0; i < 23; ++i) {
          EmitMovMemImm(absolute(&last[i], 4), static_cast<s32>(words[i]));
        }
        step(mVU, 2);
        mVUsetProgramRange(mVU, static_cast<s32>(pairAddress(mVU)), false);
        if (chainPair) {
          mVUemitProgramEnd(mVU, timeline, kEndResumableNoJump);
          mVUleaveAtSlotTarget(mVU);
        } else {
          mVUemitProgramEnd(mVU, timeline, kEndResumable);
          mVUfindOrBuildBlock(mVU, pairAddress(mVU));
        }
        step(mVU, -2);
        return code;
      }
    }
    // An untimed kick that became due here (the XGKICK emitter delivered
    // it already when this pair is itself a kick).
    if (info.kickHere) mVUemitWholeKick(mVU);
    if (chainPair) {
      // On to where the branch from the delay slot leads.
      step(mVU, 1);
      mVUsetProgramRange(mVU, static_cast<s32>(pairAddress(mVU)), false);
      step(mVU, -1);
      mVUemitDynamicJump(mVU, timeline, true);
      return code;
    }
    if (info.inDelaySlot) {
      step(mVU, 1);
      mVUsetProgramRange(mVU, static_cast<s32>(pairAddress(mVU)), false);
      step(mVU, -4);
      emitBranchEnd(mVU, timeline);
      return code;
    }
    if (pairAddress(mVU) + 8 == mVU.microMemBytes) {
      // The code runs on at address 0, in a new range.
      mVUsetProgramRange(mVU, static_cast<s32>(mVU.microMemBytes), false);
      mVUsetProgramRange(mVU, 0, true);
    }
    step(mVU, 1);
    ++emitted;
    ++pairIndex;
  }
  if (emitted == limit && limit != 1) {
    logError("microVU%d: Possible infinite compiling loop!", mVU.index);
  }
  mVUsetProgramRange(mVU, static_cast<s32>(pairAddress(mVU)), false);
  // A branch as the last pair of a program sits in the E bit's delay slot
  // (of the pair before it, or of the branch that led to this one-pair
  // block): the unit stops where it leads.
  step(mVU, -2);
  const u32 lastKind = mVUcurrentPair(mVU).branchKind;
  if (lastKind != 0) {
    mVUemitSlotBranchProgramEnd(mVU, timeline, takenCondition(lastKind));
    return code;
  }
  step(mVU, 2);
  mVUemitProgramEnd(mVU, timeline, kEndProgram);
  return code;
}
