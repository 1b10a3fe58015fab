#include "vu/microvu/mvu_flag_instances.h"

#include <vector>

#include "common/log.h"
#include "vu/microvu/mvu_block_builder.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_pair_analysis.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/vu_instruction_set.h"

namespace {

using vuword::kEbit;
using vuword::kIbit;
using vuword::kTbit;

u32 pairsInMemory(const microVU& mVU) { return mVU.microWords / 2; }

mVUinstrInfo& blockPair(microVU& mVU, u32 k) {
  return mVU.compile.pairInfo[(mVU.compile.startWord / 2 + k) % pairsInMemory(mVU)];
}

const mVUpipeState& blockKey(const microVU& mVU) {
  return mVU.compile.block != nullptr ? mVU.compile.block->entryState : mVU.compile.workState;
}

// FSSET overwrites the status flag: earlier status updates of the block up
// to the last full one need not be made.
// Returns whether it removed any.
bool dropOverwrittenStatus(microVU& mVU, u32 k) {
  mVUinstrInfo& fsset = blockPair(mVU, k);
  s64 from;
  if (fsset.statusInst.update) {
    fsset.statusInst.fullUpdate = true;
    from = static_cast<s64>(k) - 1;
  } else {
    s64 i = static_cast<s64>(k) - 1;
    for (; i >= 0; --i) {
      mVUinstrInfo& p = blockPair(mVU, static_cast<u32>(i));
      if (p.statusInst.fullUpdate) return false;
      if (p.statusInst.update) break;
    }
    if (i < 0) return false;
    blockPair(mVU, static_cast<u32>(i)).statusInst.fullUpdate = true;
    from = i - 1;
  }
  bool removed = false;
  for (s64 i = from; i >= 0; --i) {
    mVUinstrInfo& p = blockPair(mVU, static_cast<u32>(i));
    if (p.statusInst.fullUpdate) break;
    removed = removed || p.statusInst.update;
    p.statusInst.update = false;
  }
  logDevColour(kLogColourGreen, "microVU%d: FSSET Optimization", mVU.index);
  return removed;
}

struct ScanLimit {
  u32 pairsLeft;  // pairs the scans of one mark may still look at
};

// Where a walk of the scan began, and how far into the successor's window
// it was then.
struct ScanVisit {
  u32 pc, cycles, found;
};

void scanFlagReads(microVU& mVU, u32 pc, u32 cycles, u32 found, std::vector<ScanVisit>& visited, ScanLimit& limit) {
  // An earlier walk from pc that had counted no more cycles, and had found
  // no flag write unless this one has, looked at least as far as this one
  // would. One that came later into the window stopped sooner: a read it did
  // not reach may lie within this walk's reach, so pc is walked again.
  bool again = false;
  for (ScanVisit& v : visited) {
    if (v.pc != pc) continue;
    if (v.cycles <= cycles && v.found <= found) return;
    v = {pc, cycles, found};
    again = true;
    break;
  }
  if (!again) visited.push_back({pc, cycles, found});
  mVUcompileScratch& c = mVU.compile;
  u8& mask = c.workState.exactFlagMask;
  const u32 savedWord = c.wordIndex;
  const u32 savedCode = mVU.code;
  const u8 savedBranch = c.pendingBranch;
  c.pendingBranch = 0;
  if (cycles < 4) {
    u32 ending = 0;
    u32 target = 0;
    c.wordIndex = (pc / 4) & mVU.microWordMask;
    for (;;) {
      if (limit.pairsLeft == 0) {
        // Flag-free code that loops without end: assume every flag is read.
        mask |= kExactAllFlags;
        break;
      }
      --limit.pairsLeft;
      mask &= kExactAllFlags;
      const bool inBranchSlot = ending >= 3 && ending <= 5;
      c.wordIndex = (c.wordIndex + 1) & mVU.microWordMask;
      mVU.code = mVUmicroWord(mVU, c.wordIndex);
      const u32 upper = mVU.code;
      // What the walk reads decides the block's code as much as its own
      // pairs do: a rewrite of these words must not find the old code.
      mVUnoteScannedWord(mVU, c.wordIndex, false);
      mVUdispatchUpper(mVU, mVUpass::FlagScan);
      found |= (mask & kFlagScanWriteMark) ? 1u : 0u;
      mask &= kExactAllFlags;
      if (upper & kEbit) ending = 1;
      if (upper & kTbit) ending = 6;
      if (!(upper & kIbit)) {
        c.wordIndex = (c.wordIndex - 1) & mVU.microWordMask;
        mVU.code = mVUmicroWord(mVU, c.wordIndex);
        mVUnoteScannedWord(mVU, c.wordIndex, true);
        mVUdispatchLower(mVU, mVUpass::FlagScan);
        c.wordIndex = (c.wordIndex + 1) & mVU.microWordMask;
      }
      if (inBranchSlot && (c.pendingBranch != 0 || (upper & kEbit))) {
        // A branch in a branch's delay slot: one pair at the outer target
        // runs, then the inner target's code. An E bit there: the pair at
        // the target runs as the E bit's delay slot. Neither path is the
        // one this walk would follow; whatever is read there must find
        // exact instances.
        if (cycles + found < 4) mask |= kExactAllFlags;
        break;
      }
      if (ending >= 2) {
        if (ending == 3) {
          scanFlagReads(mVU, target, cycles + found, found, visited, limit);
          break;
        }
        if (ending == 4) {
          scanFlagReads(mVU, target, cycles + found, found, visited, limit);
          ending = 0;
        } else {
          if (ending == 5 && cycles + found < 4) mask |= kExactAllFlags;
          // VU0's program end hands the current flags to the host: the
          // instances it reads must be exact, as for an end in the block.
          if (ending == 2 && mVU.index == 0 && cycles + found < 4) mask |= kExactAllFlags;
          // Whether a T bit stops the unit is known only when it runs (the
          // T-enable bit in FBRST). A stop hands the flags over, and without
          // one the code past it runs on and may read them: either way
          // they must be exact.
          if (ending == 6 && cycles + found < 4) mask |= kExactAllFlags;
          break;  // 5 jump, 2 after an E bit's delay slot, 6 T bit
        }
      } else if (ending == 1) {
        ending = 2;
      }
      // A branch on an E-bit pair leads nowhere: the program ends after its
      // delay slot, which the end of the walk above must see.
      if (c.pendingBranch != 0) {
        if (ending != 2) {
          ending = c.pendingBranch > kBranchIBNE ? 5 : c.pendingBranch <= kBranchBAL ? 3 : 4;
          target = mVUbranchTarget(mVU, (c.wordIndex - 1) & mVU.microWordMask);
        }
        c.pendingBranch = 0;
      }
      c.wordIndex = (c.wordIndex + 1) & mVU.microWordMask;
      if ((mask & kExactAllFlags) == kExactAllFlags) break;
      cycles += found;
      if (cycles >= 4) break;
    }
  }
  mask &= kExactAllFlags;
  c.wordIndex = savedWord;
  mVU.code = savedCode;
  c.pendingBranch = savedBranch;
}

}  // namespace

s32 latestSlotAt(const s32 (&table)[4], s32 c) {
  s32 best = 0;
  s32 bestAt = -1;
  for (s32 slot = 0; slot < 4; ++slot) {
    if (table[slot] <= c && table[slot] > bestAt) {
      best = slot;
      bestAt = table[slot];
    }
  }
  return best;
}

s32 mVUflagSlotsAhead(const s32 (&table)[4], s32 (&slots)[4], s32 c) {
  for (s32 k = 0; k < 4; ++k) slots[k] = latestSlotAt(table, c + k);
  s32 changes = 1;
  for (s32 k = 0; k < 3; ++k) changes += slots[k] != slots[k + 1] ? 1 : 0;
  return changes;
}

u32 mVUflagWindow(microVU& mVU) {
  mVUcompileScratch& c = mVU.compile;
  // A T-bit stop inside the block ends the program there when it is taken:
  // the updates before it are made whole as for the block's end.
  for (u32 k = 0; k + 1 < c.pairCount; ++k) {
    if (!blockPair(mVU, k).hasTbit) continue;
    for (u32 a = 0; a <= k; ++a) {
      mVUinstrInfo& p = blockPair(mVU, k - a);
      if (!p.statusInst.update) continue;
      p.macInst.update = true;
      p.statusInst.fullUpdate = true;
      if (a >= 3) break;
    }
  }
  const u8 exact = c.workState.exactFlagMask;
  u32 a = 0;
  for (; a < c.pairCount; ++a) {
    mVUinstrInfo& p = blockPair(mVU, c.pairCount - 1 - a);
    if (!p.statusInst.update) continue;
    if (exact & kExactMac) p.macInst.update = true;
    if (exact & kExactStatus) p.statusInst.fullUpdate = true;
    if (a >= 3) break;
  }
  return a;
}

namespace {

// The instance slots as the block's entry state leaves them: the timeline
// at cycle 0 and the next write slots.
struct SlotCursor {
  u32 xS = 0, xM = 0, xC = 0;
};

SlotCursor startTimeline(const microVU& mVU, mVUflagTimeline& t) {
  const mVUpipeState& key = blockKey(mVU);
  SlotCursor x;
  for (s32 i = 0; i < 4; ++i) t.statusAt[i] = t.macAt[i] = t.clipAt[i] = i;
  if (!(key.exactFlagMask & kExactStatus)) {
    x.xS = (key.flagSlots >> 2) & 3;
    for (s32& v : t.statusAt) v = -1;
    t.statusAt[(x.xS - 1) & 3] = 0;
  }
  if (!(key.exactFlagMask & kExactMac)) {
    // The first MAC update goes to slot 0; until it is visible, readers
    // take slot 3, which holds the MAC flag the block started with.
    for (s32& v : t.macAt) v = -1;
    t.macAt[3] = 0;
  }
  if (!(key.exactFlagMask & kExactClip)) {
    x.xC = (key.flagSlots >> 6) & 3;
    for (s32& v : t.clipAt) v = -1;
    t.clipAt[(x.xC - 1) & 3] = 0;
  }
  t.cycles = 0;
  return x;
}

// Which instance kinds a pair took a new slot of: bit 0 status, 1 MAC,
// 2 clip.
constexpr u8 kTookStatus = 1, kTookMac = 2, kTookClip = 4;

// The slots each pair of the block being compiled took in the instance
// pass. An FSSET removes status updates of earlier pairs after they took
// their slots; the slots stay taken (only never written), so a later look at
// the timeline must follow what the pass did, not the updates left.
thread_local std::vector<u8> slotsTaken;

u8 slotsOf(const mVUinstrInfo& p) {
  return static_cast<u8>((p.statusInst.update || p.fssetOp || p.divToStatus ? kTookStatus : 0) |
                         (p.macInst.update ? kTookMac : 0) | (p.clipInst.update ? kTookClip : 0));
}

// The pair's writes of new instances.
void advanceTimeline(u8 taken, mVUflagTimeline& t, SlotCursor& x) {
  if (taken & kTookStatus) {
    t.statusAt[x.xS] = t.cycles + 4;
    x.xS = (x.xS + 1) & 3;
  }
  if (taken & kTookMac) {
    t.macAt[x.xM] = t.cycles + 4;
    x.xM = (x.xM + 1) & 3;
  }
  if (taken & kTookClip) {
    t.clipAt[x.xC] = t.cycles + 4;
    x.xC = (x.xC + 1) & 3;
  }
  t.cycles += 1;
}

// Status updates that an FSSET removed keep their slots, which nothing
// writes now. Each pair before the FSSET that builds its status instance on
// the one before (a status update, a divide-flag merge) takes the last slot
// really written instead: the I and D bits a merge put there would
// otherwise be lost. Returns the last slot written before pair k.
u32 relinkStatusChain(microVU& mVU, u32 k, u32 entrySlot) {
  u32 written = entrySlot;
  for (u32 i = 0; i < k; ++i) {
    if (!(slotsTaken[i] & kTookStatus)) continue;
    mVUinstrInfo& p = blockPair(mVU, i);
    p.statusInst.lastSlot = static_cast<u8>(written);
    if (p.statusInst.update || p.fssetOp || p.divToStatus) written = p.statusInst.writeSlot;
  }
  return written;
}

}  // namespace

void mVUassignFlagInstances(microVU& mVU, mVUflagTimeline& t, u32 window) {
  mVUcompileScratch& c = mVU.compile;
  SlotCursor x = startTimeline(mVU, t);
  const u32 entrySlot = (x.xS - 1) & 3;
  const u8 exact = c.workState.exactFlagMask;
  slotsTaken.assign(c.pairCount, 0);
  for (u32 k = 0; k < c.pairCount; ++k) {
    mVUinstrInfo& p = blockPair(mVU, k);
    bool relinked = false;
    if (p.fssetOp && !((exact & kExactStatus) && c.pairCount - k <= window)) {
      relinked = dropOverwrittenStatus(mVU, k);
    }
    t.cycles += p.stallCycles;
    p.statusInst.readSlot = static_cast<u8>(latestSlotAt(t.statusAt, t.cycles));
    p.macInst.readSlot = static_cast<u8>(latestSlotAt(t.macAt, t.cycles));
    p.clipInst.readSlot = static_cast<u8>(latestSlotAt(t.clipAt, t.cycles));
    p.statusInst.writeSlot = static_cast<u8>(x.xS);
    p.macInst.writeSlot = static_cast<u8>(x.xM);
    p.clipInst.writeSlot = static_cast<u8>(x.xC);
    p.statusInst.lastSlot = static_cast<u8>(relinked ? relinkStatusChain(mVU, k, entrySlot) : (x.xS - 1) & 3);
    p.macInst.lastSlot = static_cast<u8>((x.xM - 1) & 3);
    p.clipInst.lastSlot = static_cast<u8>((x.xC - 1) & 3);
    if (c.flagOptimise && !p.statusInst.fullUpdate) p.statusInst.update = false;
    slotsTaken[k] = slotsOf(p);
    advanceTimeline(slotsTaken[k], t, x);
  }
  c.workState.flagSlots |=
      static_cast<u8>(((exact & kExactStatus) ? 0 : x.xS << 2) | x.xM << 4 | ((exact & kExactClip) ? 0 : x.xC << 6));
}

void mVUflagTimelineAt(microVU& mVU, mVUflagTimeline& t, u32 pairs) {
  SlotCursor x = startTimeline(mVU, t);
  for (u32 k = 0; k < pairs && k < mVU.compile.pairCount; ++k) {
    const mVUinstrInfo& p = blockPair(mVU, k);
    t.cycles += p.stallCycles;
    advanceTimeline(k < slotsTaken.size() ? slotsTaken[k] : slotsOf(p), t, x);
  }
}

void mVUscanFlagReadsFrom(microVU& mVU, u32 byteAddress, u32 cycles, u32 found) {
  std::vector<ScanVisit> visited;
  ScanLimit limit{pairsInMemory(mVU)};
  scanFlagReads(mVU, byteAddress, cycles, found, visited, limit);
}

void mVUmarkSuccessorFlagReads(microVU& mVU) {
  mVUcompileScratch& c = mVU.compile;
  u8& mask = c.workState.exactFlagMask;
  const u32 lowerWord = (c.wordIndex & ~1u) & mVU.microWordMask;
  const u32 savedWord = c.wordIndex;
  const u32 savedCode = mVU.code;
  const u32 kind = c.pendingBranch;
  if (kind == kBranchB || kind == kBranchBAL) {
    mVUscanFlagReadsFrom(mVU, mVUbranchTarget(mVU, lowerWord), 0, 0);
    mask &= kExactAllFlags;
  } else if (kind >= kBranchIBEQ && kind <= kBranchIBNE) {
    mVUscanFlagReadsFrom(mVU, mVUbranchTarget(mVU, lowerWord), 0, 0);
    const u8 kept = mask;
    mask = 0;
    mVUscanFlagReadsFrom(mVU, mVUafterDelaySlot(mVU, lowerWord), 0, 0);
    mask = static_cast<u8>((kept | mask) & kExactAllFlags);
  } else if (kind >= kBranchJR) {
    mask = kExactAllFlags;
  }
  c.wordIndex = savedWord;
  mVU.code = savedCode;
}
