#include "vu/microvu/mvu_xgkick.h"

#include <algorithm>

#include "common/emitter/core_forms.h"
#include "common/emitter/general_forms.h"
#include "common/emitter/jumps_calls.h"
#include "vu/gs_packet.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_live_regs.h"
#include "vu/microvu/mvu_lower_analysis.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_context.h"
#include "vu/vu_settings.h"

using namespace x86Emitter;

namespace {

constexpr u32 kVu1DataBytes = 0x4000;
constexpr u32 kBytesPerCycle = 8;  // one quadword per two cycles
constexpr u32 kNoLimit = 0xFFFFFFFF;
constexpr u32 kVu1Path = 0;       // the packet walk's index of VU1's path
constexpr u32 kFlushCredit = 99;  // cycles credited by a flushing step

mVUinstrInfo& Pair(microVU& mVU) { return mVUcurrentPair(mVU); }

IndirectOperand Word(const void* p) { return IndirectOperand::Absolute(p).WithSize(4); }

}  // namespace

// ---------------------------------------------------------------------------
// Run-time helpers. The transfer counters are compared as signed values: a
// flush may leave fewer credited cycles than it spent.

ZORVU_HOSTCALL void mVUxgkickAdvance(bool flush) noexcept {
  VUContext& vu = vu1Regs;
  while (vu.xgkickActive) {
    if (!flush && static_cast<s32>(vu.xgkickCycles) < 2) return;
    if (vu.xgkickPacketLeft == 0) {
      // One GIFtag with its data, or the rest of the chain on a flush.
      const u32 r = measureGsPacket(kVu1Path, vu.mem, vu.xgkickAddr, kNoLimit, flush);
      vu.xgkickEop = r >> 31;
      vu.xgkickPacketLeft = r & 0xFFFF;
      vu.xgkickBytesToEnd = kVu1DataBytes - vu.xgkickAddr;
      if (vu.xgkickPacketLeft == 0) {
        vu.xgkickActive = 0;  // nothing measurable: the kick is abandoned
        return;
      }
    }
    u32 n = vu.xgkickPacketLeft;
    if (!flush) n = std::min(n, vu.xgkickCycles * kBytesPerCycle);
    n = std::min(n, vu.xgkickBytesToEnd);  // the rest continues from address 0
    xgkickTransfer(vu.mem + vu.xgkickAddr, n);
    if (flush) vu.cycle += n / kBytesPerCycle;
    vu.xgkickPacketLeft -= n;
    vu.xgkickCycles -= n / kBytesPerCycle;
    vu.xgkickAddr = (vu.xgkickAddr + n) & (kVu1DataBytes - 1);
    vu.xgkickBytesToEnd = kVu1DataBytes - vu.xgkickAddr;
    if (vu.xgkickEop && vu.xgkickPacketLeft == 0) vu.xgkickActive = 0;
  }
}

ZORVU_HOSTCALL void mVUxgkickAll(u32 quadwordAddress) noexcept {
  u8* const mem = vu1Regs.mem;
  const u32 address = (quadwordAddress & 0x3FF) * 16;
  const u32 room = kVu1DataBytes - address;
  // The whole chain's bytes (no end-of-packet bit when the walk measures
  // whole chains; masked like the stepped walk's size otherwise).
  const u32 size = measureGsPacket(kVu1Path, mem, address, kNoLimit, true) & 0xFFFF;
  if (size > room) {
    gifPath1Append(mem + address, room);
    xgkickTransfer(mem, size - room);
  } else {
    xgkickTransfer(mem + address, size);
  }
}

// ---------------------------------------------------------------------------
// Call sequences.

void mVUemitKickStep(microVU& mVU, bool flush) {
  VUContext& vu = vu1Regs;
  const s32 credit = static_cast<s32>(Pair(mVU).kickCredit);
  mVU.allocator->flushCallerSavedRegs(false);
  EmitTestMemImm(Word(&vu.xgkickActive), 1);
  const ForwardJump idle(4, kCondE);
  // The call sees all but the pair's last cycle, which is credited after it.
  EmitAluMemImm(ADD, Word(&vu.xgkickCycles), credit - 1);
  EmitAluMemImm(CMP, Word(&vu.xgkickCycles), 2);
  const ForwardJump tooFew(4, kCondL);
  mVUpushLiveRegs(mVU);
  EmitCallWithImmArgs(mVUxgkickAdvance, flush ? 1 : 0, NoRegister);
  mVUpopLiveRegs(mVU);
  tooFew.SetTarget(4);
  EmitAluMemImm(ADD, Word(&vu.xgkickCycles), 1);
  idle.SetTarget(4);
}

void mVUemitWholeKick(microVU& mVU) {
  mVU.allocator->flushCallerSavedRegs(false);
  mVUpushLiveRegs(mVU);
  EmitCallWithPtrArg(mVUxgkickAll, Word(&mVU.xgkickAddress));
  mVUpopLiveRegs(mVU);
}

// ---------------------------------------------------------------------------

void mVU_XGKICK(microVU& mVU, mVUpass pass) {
  const s32 is = mVUlowerIs(mVU.code);
  const bool timed = vuSettings.xgkickTimed != 0;
  mVUinstrInfo& info = Pair(mVU);
  if (pass == mVUpass::Analyse) {
    if (mVU.index == 0) {
      info.lowerIsNop = true;
      return;
    }
    info.kickOp = true;
    info.kickCredit = 0;
    mVU.compile.workState.kickRun = 0;
    mVUanalyzeViRead(mVU, 0, is);
    if (!timed) {
      // A kick waits for an earlier one's delay; its own is due a cycle on.
      // The pair's first cycle has already counted that delay down: a kick
      // that became due at this very pair (issued by the pair before) still
      // holds this one back by that cycle.
      const u8 pending = info.kickHere ? 1 : mVU.compile.workState.kickStall;
      info.stallCycles = std::max(info.stallCycles, pending);
      mVU.compile.pairHazard.kick = 1;
    }
    return;
  }
  if (pass != mVUpass::Emit || mVU.index == 0) return;

  VUContext& vu = vu1Regs;
  if (timed) {  // what is left of an earlier kick goes first
    info.kickCredit = kFlushCredit;
    mVUemitKickStep(mVU, true);
    info.kickCredit = 0;
  }
  if (info.kickHere) {  // an earlier untimed kick is due at this pair
    mVUemitWholeKick(mVU);
    info.kickHere = false;
  }

  mVUregAlloc& alloc = *mVU.allocator;
  const Register s = alloc.bindVI(is);
  if (!timed) {
    EmitMovMemReg(Word(&mVU.xgkickAddress), s);
  } else {
    EmitMovMemImm(Word(&vu.xgkickActive), 1);
    EmitMovMemImm(Word(&vu.xgkickEop), 0);
    EmitMovMemImm(Word(&vu.xgkickPacketLeft), 0);
    EmitMovMemImm(Word(&vu.xgkickCycles), 0);
    // The cycle of the kick: VU1's counter plus what this run has spent.
    EmitMovRegMem(ecx, Word(&mVU.cycleBudget));
    EmitAluRegMem(SUB, ecx, Word(&mVU.cyclesLeft));
    EmitAluRegMem(ADD, ecx, Word(&vu.cycle));
    EmitMovMemReg(Word(&vu.xgkickLastCycle), ecx);
    EmitMovRegReg(eax, s);
    EmitAluRegImm(AND, eax, 0x3FF);
    EmitShiftRegImm(SHL, eax, 4);
    EmitMovMemReg(Word(&vu.xgkickAddr), eax);
  }
  alloc.clearNeededGpr(s);
}
