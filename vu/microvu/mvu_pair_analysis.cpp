#include "vu/microvu/mvu_pair_analysis.h"

#include <algorithm>
#include <cstring>

#include "common/log.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"

namespace {

u8 countDown(u8 value, u32 n) { return static_cast<u8>(value > n ? value - n : 0); }

// Two 4-bit countdowns in one byte, each counted down by n.
u8 countDownPacked(u8 packed, u32 n) {
  return static_cast<u8>(countDown(packed & 15, n) | countDown(packed >> 4, n) << 4);
}

u8 maxPacked(u8 a, u8 b) { return static_cast<u8>(std::max(a & 15, b & 15) | std::max(a >> 4, b >> 4) << 4); }

bool sharesComponent(const mVUvfUse& a, const mVUvfUse& b) {
  return (a.x && b.x) || (a.y && b.y) || (a.z && b.z) || (a.w && b.w);
}

u32 pairAddress(const microVU& mVU) { return mVU.compile.wordIndex / 2 * 8; }

mVUinstrInfo& pairBack(microVU& mVU, u32 back) {
  const u32 pairs = mVU.microWords / 2;
  return mVU.compile.pairInfo[(mVU.compile.wordIndex / 2 + pairs - back) % pairs];
}

s32 branchOffset(u32 lower) { return static_cast<s32>(lower << 21) >> 21; }

// Whether the pair whose lower word is at `lowerWord` holds a branch or a
// jump (B, BAL, JR, JALR, the six IB branches) in its lower slot.
bool holdsBranch(const microVU& mVU, u32 lowerWord) {
  if (mVUmicroWord(mVU, lowerWord + 1) & (1u << 31)) return false;  // an I-bit immediate
  const u32 op = mVUmicroWord(mVU, lowerWord) >> 25;
  return op == 0x20 || op == 0x21 || op == 0x24 || op == 0x25 || op == 0x28 || op == 0x29 || (op >= 0x2C && op <= 0x2F);
}

}  // namespace

u32 mVUbranchTarget(const microVU& mVU, u32 lowerWord) {
  const s32 offset = branchOffset(mVUmicroWord(mVU, lowerWord));
  return ((lowerWord + 2 + 2 * static_cast<u32>(offset)) & mVU.microWordMask) * 4;
}

u32 mVUafterDelaySlot(const microVU& mVU, u32 lowerWord) { return (((lowerWord + 4) & mVU.microWordMask) / 2) * 8; }

void mVUadvanceCycles(microVU& mVU, u32 n) {
  mVUcompileScratch& c = mVU.compile;
  mVUpipeState& s = c.workState;
  mVUinstrInfo& info = mVUcurrentPair(mVU);
  c.blockCycles += n;
  const u32 step = n & 0xFF;
  for (int reg = 31; reg >= 1; --reg) {
    s.vfStall[reg][0] = countDownPacked(s.vfStall[reg][0], step);
    s.vfStall[reg][1] = countDownPacked(s.vfStall[reg][1], step);
  }
  for (int reg = 15; reg >= 1; --reg) s.viStall[reg] = countDown(s.viStall[reg], step);
  if (s.qStall != 0) {
    const u8 next = countDown(s.qStall, step);
    // The divide flags reach the status flag 4 cycles before Q is ready.
    if (s.qStall > 4 && next <= 4) info.divToStatus = true;
    if (next == 0) mVU.qInstance ^= 1;
    s.qStall = next;
  }
  if (s.pStall != 0) {
    const u8 next = countDown(s.pStall, step);
    if (next == 0 || c.pairHazard.p != 0) mVU.pInstance ^= 1;
    s.pStall = next;
  }
  if (s.kickStall != 0) {
    s.kickStall = countDown(s.kickStall, step);
    if (s.kickStall == 0) {
      info.kickHere = true;
      info.kickDueAt = pairAddress(mVU);
    }
  }
  s.rStall = countDown(s.rStall, step);
}

void mVUsettlePair(microVU& mVU) {
  mVUinstrInfo& info = mVUcurrentPair(mVU);
  const mVUpairHazard& h = mVU.compile.pairHazard;
  mVUadvanceCycles(mVU, info.stallCycles);

  if (h.vfTarget[0] != 0 && h.vfTarget[0] == h.vfTarget[1]) {
    if (h.r != 0 || h.viCycles != 0) {
      info.dropLowerVf = true;
    } else {
      info.lowerIsNop = true;
    }
  }
  if ((info.lowVfIn[0].reg != 0 || info.lowVfIn[1].reg != 0) && info.upVfOut.reg != 0) {
    for (const mVUvfUse& in : info.lowVfIn) {
      if (in.reg == info.upVfOut.reg && sharesComponent(in, info.upVfOut)) info.lowerFirst = true;
    }
  }
  if (info.lowerFirst && (info.upVfIn[0].reg != 0 || info.upVfIn[1].reg != 0) && info.lowVfOut.reg != 0) {
    for (const mVUvfUse& in : info.upVfIn) {
      if (in.reg == info.lowVfOut.reg && sharesComponent(in, info.lowVfOut)) info.saveLowerVf = true;
    }
  }

  mVUpipeState& s = mVU.compile.workState;
  for (int i = 0; i < 2; ++i) {
    const u8 reg = h.vfTarget[i];
    s.vfStall[reg][0] = maxPacked(s.vfStall[reg][0], h.vfNibbles[i][0]);
    s.vfStall[reg][1] = maxPacked(s.vfStall[reg][1], h.vfNibbles[i][1]);
  }
  s.viStall[h.viTarget] = std::max(s.viStall[h.viTarget], h.viCycles);
  s.qStall = std::max(s.qStall, h.q);
  s.pStall = std::max(s.pStall, h.p);
  s.rStall = std::max(s.rStall, h.r);
  s.kickStall = std::max(s.kickStall, h.kick);
}

void mVUoptimizeBranch(microVU& mVU, mVUpass pass, int kind, int link) {
  mVUinstrInfo& info = mVUcurrentPair(mVU);
  const u32 prevKind = pairBack(mVU, 1).branchKind;
  const s32 offset = branchOffset(mVU.code);
  // In the one-pair block at a branch's destination the branch sits in a
  // delay slot whatever record the pair before it holds: it must stay. In
  // an E bit's delay slot (after an E-bit pair, or in the one-pair block
  // that ends a program) it decides where the unit stops: its destination
  // is not the pair it would go on to. Keeping a branch is always correct.
  // With a branch in its own delay slot it makes the pair after that slot
  // the one pair that runs at its destination, whose stops resume where
  // the inner branch leads, not a delay slot.
  const mVUblockKind entryKind =
      mVU.compile.block != nullptr ? mVU.compile.block->entryState.blockKind : mVUblockKind::Normal;
  const bool endingSlot = entryKind == mVUblockKind::LastPair || pairBack(mVU, 1).hasEbit;
  const bool dropped = offset == 1 && link == 0 && prevKind == 0 && entryKind != mVUblockKind::SlotBranch &&
                       !endingSlot && !holdsBranch(mVU, mVU.compile.wordIndex + 2);
  if (pass == mVUpass::Analyse) {
    if (dropped) {
      logDevColour(kLogColourGreen, "microVU%d: Branch Optimization", mVU.index);
      info.lowerIsNop = true;
    } else {
      mVU.compile.pendingBranch = static_cast<u8>(kind);
      info.branchKind = static_cast<u32>(kind);
    }
  } else if (pass == mVUpass::Emit || pass == mVUpass::FlagScan) {
    if (!dropped) mVU.compile.pendingBranch = static_cast<u8>(kind);
  }
}

namespace {

// The run of writes of vi that a branch after its last one would not see
// yet: writes that keep the old value for the next pair (viDelayWrite), in
// consecutive pairs, each but the first without a stall of its pair. Counts
// the writes from `back` pairs before the current one on, of the `inBlock`
// pairs that lie from there to the block's start; *open tells whether the
// run reaches the block's start still unbroken.
u32 viDelayRun(microVU& mVU, int vi, u32 back, u32 inBlock, bool* open) {
  u32 writes = 0;
  *open = true;
  while (*open && writes < inBlock) {
    const mVUinstrInfo& p = pairBack(mVU, back + writes);
    if (!p.viDelayWrite || p.lowViOut.reg != vi) {
      *open = false;
      break;
    }
    ++writes;
    *open = p.stallCycles == 0;
  }
  return writes;
}

bool savedByPreviousBlock(const microVU& mVU, int vi) {
  return mVU.compile.block != nullptr && mVU.compile.block->entryState.viSaved == vi;
}

}  // namespace

// The unit keeps the value from before a VI write for the next pair's
// conditional branch; a write in the pair right after one to the same
// register, without a stall between, keeps the value from before the first.
// So the branch sees the value from before the run of such writes that ends
// right before it, unless its own pair stalls. The run may begin in the
// block before (the pair that ended it saved the value then).
void mVUbranchViDelay(microVU& mVU, int vi, bool* fromMem) {
  if (vi == 0) return;
  const mVUinstrInfo& branch = mVUcurrentPair(mVU);
  const u32 address = pairAddress(mVU);
  if (branch.stallCycles != 0) {
    logDev("microVU%d: %d cycle stall on branch instruction [%04x]", mVU.index, branch.stallCycles, address);
    return;
  }
  bool open = false;
  const u32 writes = viDelayRun(mVU, vi, 1, mVU.compile.pairCount, &open);
  if (open && savedByPreviousBlock(mVU, vi)) {
    logDevColour(kLogColourGreen, "microVU%d: Loading Branch VI value from previous block", mVU.index);
    *fromMem = true;
    return;
  }
  if (writes == 0) return;
  if (!*fromMem) {
    pairBack(mVU, writes).saveVi = true;
    *fromMem = true;
  }
  logDevColour(kLogColourGreen, "microVU%d: Branch VI-Delay (%d) [%04x][%03d]", mVU.index, writes, address,
               mVU.currentProgram != nullptr ? mVU.currentProgram->serial : 0);
}

void mVUsaveViForNextBlock(microVU& mVU) {
  const mVUinstrInfo& last = mVUcurrentPair(mVU);
  if (!last.viDelayWrite) return;
  const int vi = last.lowViOut.reg;
  bool open = false;
  // The block compiler has counted the last pair already.
  const u32 writes = viDelayRun(mVU, vi, 0, mVU.compile.pairCount, &open);
  // A run that began in the block before was saved there already.
  if (!(open && savedByPreviousBlock(mVU, vi))) pairBack(mVU, writes - 1).saveVi = true;
  mVU.compile.workState.viSaved = static_cast<u8>(vi);
}
