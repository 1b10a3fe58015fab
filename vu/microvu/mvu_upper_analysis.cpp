/*
 * Records which VF components an instruction pair reads and writes, and how long the pair must
 * wait for them. Reads look up the countdowns in the compile's working pipeline state and raise
 * the pair's stall; writes put new countdowns into the separate pair hazard record, so a write
 * noted here does not delay reads of the same pair. The upper and lower halves share these
 * routines and differ only in the operand slots they fill.
 */
#include "vu/microvu/mvu_upper_analysis.h"

#include <algorithm>

#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_lower_analysis.h"
#include "vu/microvu/mvu_upper_word.h"

namespace {

// Lane k of a mask (k 0 = x ... 3 = w) and its 4-bit countdown, packed as
// [x | y << 4][z | w << 4].
bool HasLane(s32 lanes, int k) { return (lanes >> (3 - k)) & 1; }
// For example, with packed = {0x21, 0x43}, k = 2 (z) takes byte 1 with shift 0 and gives 3, and k
// = 3 (w) shifts by 4 and gives 4.
u8 Countdown(const u8 (&packed)[2], int k) { return (packed[k >> 1] >> (4 * (k & 1))) & 15; }
void SetCountdown(u8 (&packed)[2], int k, u8 value) {
  u8& b = packed[k >> 1];
  const int shift = 4 * (k & 1);
  // Clears the lane's nibble first and keeps its neighbour; value must fit in 4 bits or it would
  // spill over.
  b = static_cast<u8>((b & ~(15 << shift)) | value << shift);
}
u8& ComponentOf(mVUvfUse& use, int k) { return k == 0 ? use.x : k == 1 ? use.y : k == 2 ? use.z : use.w; }

}  // namespace

namespace {

// The stall is the longest countdown among the lanes read, shared by all reads of the pair:
// countdowns of 1 and 3 give 3. VF0 leaves the slot untouched.
void ReadVf(microVU& mVU, mVUvfUse& use, s32 reg, s32 lanes) {
  if (reg == 0) return;
  mVUinstrInfo& info = mVUcurrentPair(mVU);
  const mVUpipeState& state = mVU.compile.workState;
  for (int k = 0; k < 4; ++k) {
    if (!HasLane(lanes, k)) continue;
    info.stallCycles = std::max(info.stallCycles, Countdown(state.vfStall[reg], k));
    use.reg = static_cast<u8>(reg);
    ComponentOf(use, k) = 1;
  }
}

// unitSlot 0 for the upper instruction's pending result, 1 for the lower's.
void WriteVf(microVU& mVU, int unitSlot, mVUvfUse& out, s32 reg, s32 lanes) {
  if (reg == 0) return;
  mVUpairHazard& hazard = mVU.compile.pairHazard;
  for (int k = 0; k < 4; ++k) {
    if (!HasLane(lanes, k)) continue;
    hazard.vfTarget[unitSlot] = static_cast<u8>(reg);
    SetCountdown(hazard.vfNibbles[unitSlot], k, 4);
    out.reg = static_cast<u8>(reg);
    ComponentOf(out, k) = 4;
  }
}

}  // namespace

void mVUanalyzeUpperRead(microVU& mVU, int slot, s32 reg, s32 lanes) {
  ReadVf(mVU, mVUcurrentPair(mVU).upVfIn[slot], reg, lanes);
}

void mVUanalyzeUpperWrite(microVU& mVU, s32 reg, s32 lanes) {
  WriteVf(mVU, 0, mVUcurrentPair(mVU).upVfOut, reg, lanes);
}

void mVUanalyzeLowerVfRead(microVU& mVU, int slot, s32 reg, s32 lanes) {
  ReadVf(mVU, mVUcurrentPair(mVU).lowVfIn[slot], reg, lanes);
}

void mVUanalyzeLowerVfWrite(microVU& mVU, s32 reg, s32 lanes) {
  WriteVf(mVU, 1, mVUcurrentPair(mVU).lowVfOut, reg, lanes);
}

void mVUanalyzeUpperOp(microVU& mVU, int form, bool accDest, bool noFlagUpdate) {
  mVUinstrInfo& info = mVUcurrentPair(mVU);
  const u32 code = mVU.code;
  const s32 lanes = mVUupperMask(code);
  const s32 ft = mVUupperFt(code);
  if (form >= kFormVector && form <= kFormQ) info.statusInst.update = true;
  mVUanalyzeUpperRead(mVU, 0, mVUupperFs(code), lanes);
  if (form == kFormVector) {
    mVUanalyzeUpperRead(mVU, 1, ft, lanes);
  } else if (form == kFormBroadcast) {
    // Bc 0 to 3 selects x to w, so bc 2 gives 8 >> 2 = 2, the z lane.
    mVUanalyzeUpperRead(mVU, 1, ft, 8 >> mVUupperBc(code));  // only the broadcast lane
  }
  // An ACC destination records no VF write, hence no countdown.
  if (!accDest) mVUanalyzeUpperWrite(mVU, mVUupperFd(code), lanes);
  if (noFlagUpdate) info.statusInst.update = false;
}
