/*
 * Notes the VI reads and writes of the current pair in its analysis record and the compile state,
 * and locates its lower word for generated code.
 */
#include "vu/microvu/mvu_lower_analysis.h"

#include <algorithm>

#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/microvu/mvu_upper_word.h"

void mVUanalyzeViRead(microVU& mVU, int slot, s32 reg) {
  if (reg == 0) return;
  mVUinstrInfo& info = mVUcurrentPair(mVU);
  // The pair waits for its slowest source, so a second read can only lengthen the stall.
  info.stallCycles = std::max(info.stallCycles, mVU.compile.workState.viStall[reg]);
  info.lowViIn[slot] = {static_cast<u8>(reg), 1};
}

void mVUanalyzeViWrite(microVU& mVU, s32 reg, u8 latency) {
  if (reg == 0) return;
  mVU.compile.constVI[reg].valid = 0;
  // Kept apart from viStall until mVUsettlePair merges it, so the pair does not stall on its own
  // result.
  mVU.compile.pairHazard.viTarget = static_cast<u8>(reg);
  mVU.compile.pairHazard.viCycles = latency;
  mVUcurrentPair(mVU).lowViOut = {static_cast<u8>(reg), latency};
}

void mVUanalyzeDelayedViWrite(microVU& mVU, s32 reg, u8 latency) {
  if (reg == 0) return;
  mVUanalyzeViWrite(mVU, reg, latency);
  mVUcurrentPair(mVU).viDelayWrite = true;
}

x86Emitter::IndirectOperand mVUlowerWordAtRunTime(microVU& mVU) {
  const u8* word = mVUmicroMemory(mVU) + (mVU.compile.wordIndex & mVU.microWordMask) * 4;
  return x86Emitter::IndirectOperand::Absolute(word).WithSize(4);
}
