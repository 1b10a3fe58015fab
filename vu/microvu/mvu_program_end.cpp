/*
 * Generates the code that carries Q, P, the flags and the resume address from host registers and
 * the unit's record into the context when a program stops. Both kinds of end share emitEnd, which
 * picks one flag instance per kind, drains pending results if the program is over, and then
 * restores the compile state it changed. Before a successor that needs exact instances,
 * mVUprepareBranch reorders them at run time; an end emitted after that needs the timeline from
 * mVUpreparedTimeline, since the old one names slots from before the move.
 */
#include "vu/microvu/mvu_program_end.h"

#include <cstring>
#include <optional>

#include "common/emitter/x86_emitter.h"
#include "common/log.h"
#include "vu/microvu/mvu_emit_operands.h"
#include "vu/microvu/mvu_flag_instances.h"
#include "vu/microvu/mvu_pair_analysis.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/microvu/mvu_xgkick.h"
#include "vu/vu_context.h"
#include "vu/vu_settings.h"

using namespace x86Emitter;

namespace {

bool endsProgram(int type) { return type == kEndProgram || type == kEndProgramNoJump; }

// The instance slot of kind k (0 status, 1 MAC, 2 clip) whose value the
// context gets.
s32 chosenSlot(const microVU& mVU, const mVUflagTimeline& t, int type, int k) {
  // A finished program has no later cycle to wait for, so the newest write counts even if it would
  // not be visible yet.
  if (endsProgram(type)) {
    const s32(&table)[4] = k == 0 ? t.statusAt : k == 1 ? t.macAt : t.clipAt;
    return latestSlotAt(table, 0x7FFFFFFF);
  }
  const mVUpipeState& entry = mVU.compile.block != nullptr ? mVU.compile.block->entryState : mVU.compile.workState;
  // Exact instances stand in time order, which puts the latest in slot 3.
  if (entry.exactFlagMask & (1 << k)) return 3;
  // The fields for status, MAC and clip start at bits 2, 4 and 6, and the slot before the stored
  // one is taken, modulo 4. With flagSlots 0x24 the status field is 1 and gives slot 0, the MAC
  // field 2 gives 1, and the clip field 0 wraps to 3.
  return ((entry.flagSlots >> (2 + 2 * k)) - 1) & 3;
}

// Collapses a group of flag bits into one: the generated code jumps over the OR into eax when none
// of the test bits is set, so eax must be cleared beforehand.
void emitTestOr(const Register& value, s32 test, s32 bits) {
  EmitTestRegImm(value, test);
  const ForwardJump skip(1, kCondE);
  EmitAluRegImm(OR, eax, bits);
  skip.SetTarget(1);
}

void emitEnd(microVU& mVU, const mVUflagTimeline& t, int type, bool tStop) {
  VUContext& vu = mVUcontext(mVU);
  mVUcompileScratch& c = mVU.compile;
  const s32 fStatus = chosenSlot(mVU, t, type, 0);
  const s32 fMac = chosenSlot(mVU, t, type, 1);
  const s32 fClip = chosenSlot(mVU, t, type, 2);
  const mVUpipeState saved = c.workState;
  const bool ends = endsProgram(type);
  // What the end changes at compile time is put back afterwards: the pair
  // record and pending results it drains, the Q/P instances, and for a T
  // stop (code that runs only when the stop is taken, with the block
  // carrying on behind it) the allocator's tables, which the kick calls'
  // register saving would otherwise leave claiming stores never made.
  const mVUinstrInfo savedPair = mVUcurrentPair(mVU);
  const mVUpairHazard savedHazard = c.pairHazard;
  const u32 savedQ = mVU.qInstance;
  const u32 savedP = mVU.pInstance;
  const u32 savedCycles = c.blockCycles;
  std::optional<mVUregAlloc> savedAlloc;
  if (tStop) savedAlloc.emplace(*mVU.allocator);

  if (ends && !tStop) {
    mVU.allocator->flushAllRegs(true);
  } else {
    mVU.allocator->writeBackAllVF();
  }
  u32 qInst = 0;
  u32 pInst = 0;
  if (ends) {
    mVUinstrInfo& info = mVUcurrentPair(mVU);
    // With a cleared record, whatever the drain below finds in it was put there by the drain. A T
    // stop keeps the record, because its pair's own kick is tested further down.
    if (!tStop) {
      info = mVUinstrInfo{};
      c.pairHazard = mVUpairHazard{};
    }
    // Let pending Q, P and kick results complete.
    mVUadvanceCycles(mVU, 100);
    // The 100 cycles only run the countdowns out and are not time spent by the block, so its count
    // gets them back.
    c.blockCycles -= 100;
    qInst = mVU.qInstance;
    pInst = mVU.pInstance;
    c.workState.kickRun = 0;
    if (info.divToStatus) {
      info.statusInst.update = true;
      info.statusInst.writeSlot = static_cast<u8>(fStatus);
      EmitAluRegImm(AND, statusRegister(fStatus), static_cast<s32>(0xFFF3FFFF));
      EmitAluRegMem(OR, statusRegister(fStatus), absolute(&mVU.divFlagWord, 4));
    }
    // A kick still pending is delivered, a stepped one finished.
    const bool kickDue = tStop ? info.kickHere && mVU.compile.wordIndex / 2 * 8 >= info.kickDueAt : info.kickHere;
    // For a T stop the recorded kick may be due only at a later pair: at word index 10 the address
    // is 0x28, so a kick due at 0x30 is not sent here.
    if (kickDue) mVUemitWholeKick(mVU);
    if (mVU.index == 1 && vuSettings.xgkickTimed) {
      info.kickCredit = 99;
      mVUemitKickStep(mVU, true);
    }
    if (mVU.index == 0) {
      EmitCallWithRegArgs64(mVUforgetLastStateVU0, NoRegister, NoRegister);
    } else {
      EmitCallWithRegArgs64(mVUforgetLastStateVU1, NoRegister, NoRegister);
    }
    // Instance 1 means the current Q sits in lane 1; swapping the low lanes lets the stores below
    // read it from lane 0. A resumable end leaves qInst and pInst at 0 and takes the lanes as they
    // stand.
    if (qInst == 1) EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xE1);
  }

  // Q and pending Q from lanes 0 and 1; on VU1 P and pending P from 2 and 3.
  EmitMovssStore(absolute(&vu.VI[REG_Q], 4), xmm15);
  EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xE1);
  EmitMovssStore(absolute(&vu.recPendingQ, 4), xmm15);
  EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xE1);
  if (mVU.index == 1) {
    if (pInst == 1) EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xB4);
    // EmitMovssStore writes lane 0 only, so each value has to pass through it. From [Q, pending Q,
    // P, pending P], 0xC6 brings P to the front, 0x87 then brings pending P there, and 0x27
    // restores the starting order.
    EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0xC6);
    EmitMovssStore(absolute(&vu.VI[REG_P], 4), xmm15);
    EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0x87);
    EmitMovssStore(absolute(&vu.recPendingP, 4), xmm15);
    EmitSIMD2Imm(PSHUFD, xmm15, xmm15, 0x27);
  }

  // The status word from the chosen instance.
  EmitAluRegReg(XOR, eax, eax);
  // The work is done on a copy, because the instance itself is stored unchanged further down.
  EmitMovRegReg(ecx, statusRegister(fStatus));
  emitTestOr(ecx, 0x0F00, 0x001);
  emitTestOr(ecx, 0xF000, 0x002);
  emitTestOr(ecx, 0x000F, 0x040);
  emitTestOr(ecx, 0x00F0, 0x080);
  EmitAluRegImm(AND, ecx, static_cast<s32>(0xFFFF0000));
  // Bit 16 moves to bit 2, so the divide bits 18 and 19 land on 4 and 5. An instance of 0x00040300
  // gives 0x001 from the first test and 0x010 from this shift, together 0x011.
  EmitShiftRegImm(SHR, ecx, 14);
  EmitAluRegReg(OR, eax, ecx);
  EmitMovMemReg(absolute(&vu.VI[REG_STATUS_FLAG], 4), eax);

  EmitMovExtendMem(ZeroExtend, eax, absolute(&mVU.macInstances[fMac], 2));
  EmitMovRegMem(ecx, absolute(&mVU.clipInstances[fClip], 4));
  EmitMovMemReg(absolute(&vu.VI[REG_MAC_FLAG], 4), eax);
  EmitMovMemReg(absolute(&vu.VI[REG_CLIP_FLAG], 4), ecx);

  if (ends) {
    // One value in all four instances.
    EmitMovdLoad(xmm0, absolute(&vu.VI[REG_CLIP_FLAG], 4));
    EmitShufps(xmm0, xmm0, xmm0, 0);
    EmitStoreXmm(kMovapsSet, absolute(vu.microClipFlags, 16), xmm0);
    EmitMovdLoad(xmm0, absolute(&vu.VI[REG_MAC_FLAG], 4));
    EmitShufps(xmm0, xmm0, xmm0, 0);
    EmitStoreXmm(kMovapsSet, absolute(vu.microMacFlags, 16), xmm0);
    EmitMovdFromGpr(xmm0, statusRegister(fStatus));
    EmitShufps(xmm0, xmm0, xmm0, 0);
    EmitStoreXmm(kMovapsSet, absolute(vu.microStatusFlags, 16), xmm0);
  } else {
    // A program that resumes can still read older flag values, so all four instances are kept
    // apart, each in its own slot.
    EmitLoadXmm(kMovapsSet, xmm0, absolute(mVU.macInstances, 16));
    EmitStoreXmm(kMovapsSet, absolute(vu.microMacFlags, 16), xmm0);
    EmitLoadXmm(kMovapsSet, xmm0, absolute(mVU.clipInstances, 16));
    EmitStoreXmm(kMovapsSet, absolute(vu.microClipFlags, 16), xmm0);
    for (s32 i = 0; i < 4; ++i) {
      EmitMovMemReg(absolute(&vu.microStatusFlags[i], 4), statusRegister(i));
    }
  }
  EmitMovMemImm(absolute(&vu.VI[REG_TPC], 4), static_cast<s32>(c.wordIndex / 2 * 8));
  if (ends) {
    // Only a real end clears the running bit; after a resumable stop the unit still counts as
    // running.
    const u32 running = mVU.index == 0 ? kVpuStatVu0Running : kVpuStatVu1Running;
    EmitAluMemImm(AND, absolute(&vpuStat(), 4), static_cast<s32>(~running));
  }
  const bool jumps = tStop ? type == kEndProgram : (type == kEndResumable || type == kEndProgram);
  if (jumps) EmitJccKnownTarget(kAlways, mVU.exitFunc);
  c.workState = saved;
  mVUcurrentPair(mVU) = savedPair;
  c.pairHazard = savedHazard;
  mVU.qInstance = savedQ;
  mVU.pInstance = savedP;
  c.blockCycles = savedCycles;
  if (savedAlloc) *mVU.allocator = *savedAlloc;
}

}  // namespace

void mVUemitProgramEnd(microVU& mVU, const mVUflagTimeline& timeline, int type) { emitEnd(mVU, timeline, type, false); }

void mVUemitTbitProgramEnd(microVU& mVU, const mVUflagTimeline& timeline, int type) {
  emitEnd(mVU, timeline, type, true);
}

// The flush comes first because the moves below use eax, ecx, edx, xmm0 and xmm1 as scratch. Kinds
// without their bit in exactFlagMask keep their present slots.
void mVUprepareBranch(microVU& mVU, const mVUflagTimeline& t) {
  mVU.allocator->flushAllRegs(true);
  const mVUpipeState& s = mVU.compile.workState;
  if ((s.flagSlots & 1) && s.exactFlagMask != 0) logDevError("mVU ERROR!!!");
  if (s.exactFlagMask & kExactStatus) {
    s32 b[4];
    const s32 changes = mVUflagSlotsAhead(t.statusAt, b, t.cycles);
    const Register F[4] = {statusRegister(0), statusRegister(1), statusRegister(2), statusRegister(3)};
    // b[i] is the slot whose value belongs in instance i, and the cases differ in how many
    // distinct slots occur. With just one, the source register is skipped by the test and so
    // survives the loop.
    if (changes == 1) {
      for (s32 i = 0; i < 4; ++i) {
        if (i != b[i]) EmitMovRegReg(F[i], F[b[i]]);
      }
    } else if (changes == 2) {
      // The later value is saved before its register can be overwritten. For b = {2, 2, 1, 1}, eax
      // keeps the old F[1] while F[0] and F[1] take F[2], and then F[2] and F[3] take eax.
      EmitMovRegReg(eax, F[b[3]]);
      EmitMovRegReg(F[0], F[b[0]]);
      EmitMovRegReg(F[1], b[1] == b[0] ? F[b[1]] : eax);
      EmitMovRegReg(F[2], b[2] == b[0] ? F[b[2]] : eax);
      EmitMovRegReg(F[3], eax);
    } else if (changes == 3) {
      // g is the middle one of the three slots in time order. For b = {3, 0, 1, 1} it is 0, so the
      // old F[0] waits in eax and the old F[1] in ecx while F[0] receives F[3].
      const s32 g = b[0] == b[1] ? b[2] : b[1];
      EmitMovRegReg(eax, F[g]);
      EmitMovRegReg(ecx, F[b[3]]);
      EmitMovRegReg(F[0], F[b[0]]);
      EmitMovRegReg(F[1], g == b[1] ? eax : F[b[1]]);
      EmitMovRegReg(F[2], g == b[2] ? eax : ecx);
      EmitMovRegReg(F[3], ecx);
    } else {
      // Every register is free after the flush.
      EmitMovRegReg(eax, F[b[0]]);
      EmitMovRegReg(ecx, F[b[1]]);
      EmitMovRegReg(edx, F[b[2]]);
      // The fourth value needs no scratch register, since F[0] to F[2] are still untouched at this
      // point.
      EmitMovRegReg(F[3], F[b[3]]);
      EmitMovRegReg(F[0], eax);
      EmitMovRegReg(F[1], ecx);
      EmitMovRegReg(F[2], edx);
    }
  }
  const auto reorder = [](const s32(&table)[4], s32 cycles, u32* instances, const Register& x) {
    s32 b[4];
    mVUflagSlotsAhead(table, b, cycles);
    EmitLoadXmm(kMovapsSet, x, absolute(instances, 16));
    // Two selector bits per lane make lane i take old lane b[i]; b = {2, 2, 3, 3} gives 0xFA.
    EmitShufps(x, x, x, static_cast<u8>(b[3] << 6 | b[2] << 4 | b[1] << 2 | b[0]));
    EmitStoreXmm(kMovapsSet, absolute(instances, 16), x);
  };
  if (s.exactFlagMask & kExactMac) reorder(t.macAt, t.cycles, mVU.macInstances, xmm0);
  if (s.exactFlagMask & kExactClip) reorder(t.clipAt, t.cycles, mVU.clipInstances, xmm1);
  if (mVU.qInstance != 0 || mVU.pInstance != 0) {
    // Swaps the Q lanes, the P lanes or both: 0xE1 for Q alone, 0xB4 for P alone, 0xB1 for both.
    // The instance numbers must then go to 0 to agree with the new lanes.
    EmitSIMD2Imm(PSHUFD, xmm15, xmm15, static_cast<u8>((mVU.qInstance ? 0x01 : 0x04) | (mVU.pInstance ? 0xB0 : 0xE0)));
    mVU.qInstance = 0;
    mVU.pInstance = 0;
  }
}

mVUflagTimeline mVUpreparedTimeline(const microVU& mVU, const mVUflagTimeline& t) {
  const u8 exact = mVU.compile.workState.exactFlagMask;
  mVUflagTimeline prepared = t;
  s32(*const tables[3])[4] = {&prepared.statusAt, &prepared.macAt, &prepared.clipAt};
  for (int k = 0; k < 3; ++k) {
    if (!(exact & (1 << k))) continue;
    // At t.cycles = 20 the slots get 20, 21, 22 and 23, so a search for the latest write finds
    // slot 3.
    for (s32 slot = 0; slot < 4; ++slot) (*tables[k])[slot] = t.cycles + slot;
  }
  return prepared;
}
