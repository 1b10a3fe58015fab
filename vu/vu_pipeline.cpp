/*
 * Models timing by moving the unit's `cycle` counter against work in flight, kept in two four-slot
 * rings (FMAC, integer loads) and two single slots (FDIV, EFU). The tests push `cycle` past
 * stalls, retirement frees what is done, and the issue calls stamp new work with the current
 * cycle. An FMAC entry must be claimed before either issue call, and the upper half issued before
 * the lower, which adds to the same entry.
 */
#include "vu/vu_pipeline.h"

#include "vu/interp_xgkick.h"
#include "vu/vu_flags.h"

namespace {

// Work started at cycle 100 with latency 4 is pending from 100 to 103 and done at 104. The
// subtraction is unsigned, so a start cycle ahead of `cycle` would wrap and read as done.
bool pending(const VUContext& vu, u64 startCycle, u32 latency) { return vu.cycle - startCycle < latency; }

// Moves the cycle to the end of the work when it is still ahead.
void waitFor(VUContext& vu, u64 startCycle, u32 latency) {
  if (startCycle + latency > vu.cycle) vu.cycle = startCycle + latency;
}

void testSources(VUContext& vu, const VURegisterUsage& u) {
  // Number 0 has to be skipped: an operation with destination VF0 still records its mask, so a
  // lookup for register 0 could match it.
  if (u.vfSrc0) fmacStallOnRead(vu, u.vfSrc0, u.vfSrc0Mask);
  if (u.vfSrc1) fmacStallOnRead(vu, u.vfSrc1, u.vfSrc1Mask);
}

}  // namespace

void fmacStallOnRead(VUContext& vu, u32 reg, u32 mask) {
  // A hit moves `cycle`, so later entries are judged against the new time and the wait ends at the
  // latest hit. Both halves of a pair share an entry, hence the two register checks.
  for (s32 i = 0; i < vu.fmacCount; ++i) {
    const VuFmacEntry& e = vu.fmacRing[(vu.fmacReadPos + i) & 3];
    if (!pending(vu, e.startCycle, e.latency)) continue;
    const bool hit = (e.regUpper == reg && (e.maskUpper & mask)) || (e.regLower == reg && (e.maskLower & mask));
    if (hit) waitFor(vu, e.startCycle, e.latency);
  }
}

void pipeTestUpper(VUContext& vu, const VURegisterUsage& upper) {
  if (upper.pipe == kPipeFmac) testSources(vu, upper);
}

void pipeTestLower(VUContext& vu, const VURegisterUsage& lower) {
  switch (lower.pipe) {
    case kPipeFmac: testSources(vu, lower); break;
    case kPipeFdiv:
      testSources(vu, lower);
      if (vu.fdivSlot.busy) waitFor(vu, vu.fdivSlot.startCycle, vu.fdivSlot.latency);
      break;
    case kPipeEfu:
      testSources(vu, lower);
      if (vu.efuSlot.busy) {
        // A second EFU instruction waits until one cycle before the end of
        // the one in flight; the retirement of the same pair delivers P.
        vu.efuSlot.latency -= 1;
        // The shortened latency stays in the slot, so pipeRetireEntries finds it done at the cycle
        // reached here: start 100 with latency 29 becomes 28, and the wait ends at 128.
        waitFor(vu, vu.efuSlot.startCycle, vu.efuSlot.latency);
      }
      break;
    case kPipeBranch:
      for (s32 i = 0; i < vu.ialuCount; ++i) {
        const VuIaluEntry& e = vu.ialuRing[(vu.ialuReadPos + i) & 3];
        if (pending(vu, e.startCycle, e.latency) && (e.viWriteSet & lower.viReadSet))
          waitFor(vu, e.startCycle, e.latency);
      }
      break;
    default: break;
  }
}

void pipeRetireEntries(VUContext& vu) {
  bool retired = true;
  while (retired) {
    retired = false;
    while (vu.fmacCount > 0) {
      // Entries leave oldest first, so flags are committed in issue order and the loop can stop at
      // the first pending one.
      const VuFmacEntry& e = vu.fmacRing[vu.fmacReadPos];
      if (pending(vu, e.startCycle, e.latency)) break;
      commitFmacFlags(vu, e);
      vu.fmacReadPos = (vu.fmacReadPos + 1) & 3;
      vu.fmacCount -= 1;
      retired = true;
    }
    if (vu.fdivSlot.busy && !pending(vu, vu.fdivSlot.startCycle, vu.fdivSlot.latency)) {
      vu.VI[REG_Q].UL = vu.fdivSlot.value.UL;
      commitFdivStatus(vu, vu.fdivSlot.status);
      vu.fdivSlot.busy = 0;
      retired = true;
    }
    if (vu.efuSlot.busy && !pending(vu, vu.efuSlot.startCycle, vu.efuSlot.latency)) {
      vu.VI[REG_P].UL = vu.efuSlot.value.UL;
      vu.efuSlot.busy = 0;
      retired = true;
    }
    while (vu.ialuCount > 0) {
      // These entries hold only timing and a register set, so retiring one commits no value.
      const VuIaluEntry& e = vu.ialuRing[vu.ialuReadPos];
      if (pending(vu, e.startCycle, e.latency)) break;
      vu.ialuReadPos = (vu.ialuReadPos + 1) & 3;
      vu.ialuCount -= 1;
      retired = true;
    }
  }
}

void pipeRetire(VUContext& vu) {
  pipeRetireEntries(vu);
  if (vu.index == 1 && vu.xgkickActive) {
    // Credits the cycles up to the one before the current one.
    const u32 cycles = static_cast<u32>(vu.cycle) - static_cast<u32>(vu.xgkickLastCycle) - 1;
    interpXgkickAdvance(static_cast<s32>(cycles), false);
  }
}

void fmacClaimEntry(VUContext& vu) {
  // The reset drops the slot's old registers and masks, which a pair with one FMAC half would
  // otherwise keep. The write position stays put because the issue calls fill this same slot.
  vu.fmacRing[vu.fmacWritePos] = VuFmacEntry{};
  vu.fmacCount += 1;
}

namespace {
void captureFlags(VUContext& vu, VuFmacEntry& e) {
  e.startCycle = vu.cycle;
  e.latency = kFmacLatency;
  e.mac = vu.macFlag;
  e.status = vu.statusFlag;
  e.clip = vu.clipFlag;
}
}  // namespace

void pipeIssueUpper(VUContext& vu, const VURegisterUsage& upper) {
  if (upper.pipe != kPipeFmac) return;
  VuFmacEntry& e = vu.fmacRing[vu.fmacWritePos];
  captureFlags(vu, e);
  e.regUpper = upper.vfDest;
  e.maskUpper = upper.vfDestMask;
  // Assigned here but ORed in pipeIssueLower, so issuing the lower half first would lose its bits.
  e.viWriteSet = upper.viWriteSet;
}

void pipeIssueLower(VUContext& vu, const VURegisterUsage& lower) {
  switch (lower.pipe) {
    case kPipeFmac: {
      VuFmacEntry& e = vu.fmacRing[vu.fmacWritePos];
      captureFlags(vu, e);
      e.regLower = lower.vfDest;
      e.maskLower = lower.vfDestMask;
      e.viWriteSet |= lower.viWriteSet;
      break;
    }
    case kPipeFdiv:
      // WAITQ uses this pipe without writing Q and must not restart the slot. For the others
      // `pendingQ` has to hold the result already.
      if (lower.viWriteSet & kUsageQ) {
        vu.fdivSlot.startCycle = vu.cycle;
        vu.fdivSlot.value.UL = vu.pendingQ.UL;
        vu.fdivSlot.status = vu.statusFlag;
        vu.fdivSlot.busy = 1;
        vu.fdivSlot.latency = static_cast<u32>(lower.latency);
      }
      break;
    case kPipeEfu:
      if (lower.viWriteSet & kUsageP) {
        vu.efuSlot.startCycle = vu.cycle;
        vu.efuSlot.value.UL = vu.pendingP.UL;
        vu.efuSlot.busy = 1;
        vu.efuSlot.latency = static_cast<u32>(lower.latency);
      }
      break;
    case kPipeIalu:
      if (lower.latency != 0) {
        VuIaluEntry& e = vu.ialuRing[vu.ialuWritePos];
        e.startCycle = vu.cycle;
        e.latency = static_cast<u32>(lower.latency);
        e.viWriteSet = lower.viWriteSet;
        vu.ialuCount += 1;
        vu.ialuWritePos = (vu.ialuWritePos + 1) & 3;
      }
      break;
    default: break;
  }
}

void pipeDrainAll(VUContext& vu) {
  // Results are committed ahead of time, then `cycle` is extended to the latest end. FDIV status
  // goes in before the FMAC flags here, the reverse of pipeRetireEntries.
  if (vu.fdivSlot.busy) {
    vu.VI[REG_Q].UL = vu.fdivSlot.value.UL;
    commitFdivStatus(vu, vu.fdivSlot.status);
    vu.fdivSlot.busy = 0;
    waitFor(vu, vu.fdivSlot.startCycle, vu.fdivSlot.latency);
  }
  if (vu.efuSlot.busy) {
    vu.VI[REG_P].UL = vu.efuSlot.value.UL;
    vu.efuSlot.busy = 0;
    waitFor(vu, vu.efuSlot.startCycle, vu.efuSlot.latency);
  }
  while (vu.fmacCount > 0) {
    const VuFmacEntry& e = vu.fmacRing[vu.fmacReadPos];
    commitFmacFlags(vu, e);
    waitFor(vu, e.startCycle, e.latency);
    vu.fmacReadPos = (vu.fmacReadPos + 1) & 3;
    vu.fmacCount -= 1;
  }
  while (vu.ialuCount > 0) {
    const VuIaluEntry& e = vu.ialuRing[vu.ialuReadPos];
    waitFor(vu, e.startCycle, e.latency);
    vu.ialuReadPos = (vu.ialuReadPos + 1) & 3;
    vu.ialuCount -= 1;
  }
}

void pipeDrainAtProgramEnd(VUContext& vu) {
  const u64 before = vu.cycle;
  pipeDrainAll(vu);
  vu.endWaitCycles += vu.cycle - before;
}
