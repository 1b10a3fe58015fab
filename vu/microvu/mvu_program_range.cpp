// The ranges of micro memory a program's code was compiled from. The front
// range is the one the compile in progress extends; whenever a range grows,
// the program's copy of those bytes is refreshed, so that later entries can
// tell by comparing the copy whether the program is still in memory.
#include <algorithm>
#include <cstring>

#include "common/emitter/x86_emitter.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_block_builder.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/vu_settings.h"

namespace {

void copyRange(microVU& unit, const mVUprogRange& range) {
  if (range.start < 0 || range.end <= range.start) return;
  const s32 end = std::min(range.end, static_cast<s32>(unit.microMemBytes));
  std::memcpy(unit.currentProgram->microCopy + range.start, mVUmicroMemory(unit) + range.start,
              static_cast<size_t>(end - range.start));
}

}  // namespace

void mVUsetProgramRange(microVU& unit, s32 pc, bool opening) {
  std::deque<mVUprogRange>& ranges = *unit.currentProgram->ranges;
  const s32 memoryEnd = static_cast<s32>(unit.microMemBytes);
  if (pc > memoryEnd) logError("microVU%d: PC outside of VU memory PC=0x%04x", unit.index, pc);

  if (opening) {
    for (auto it = ranges.begin(); it != ranges.end(); ++it) {
      if (it->start <= pc && pc <= it->end && it->start != it->end) {
        const mVUprogRange found = *it;
        ranges.erase(it);
        ranges.push_front(found);
        return;
      }
    }
    ranges.push_front({pc, -1});
    return;
  }

  mVUprogRange& front = ranges.front();
  if (pc == 0 && front.start > 0) pc = memoryEnd;  // the code ran up to the end of memory
  if (front.end >= pc) return;

  if (front.start <= pc) {
    // Ranges the front now touches merge into it. (Erasing from the middle
    // of a deque moves its elements, so the front is widened in a copy.)
    mVUprogRange widened{front.start, pc};
    std::deque<mVUprogRange> kept;
    for (auto it = ranges.begin() + 1; it != ranges.end(); ++it) {
      const bool startsInside = it->start >= widened.start && it->start <= widened.end;
      const bool endsInside = it->end >= widened.start && it->end <= widened.end;
      if (startsInside || endsInside) {
        widened.start = std::min(widened.start, it->start);
        widened.end = std::max(widened.end, it->end);
      } else {
        kept.push_back(*it);
      }
    }
    kept.push_front(widened);
    ranges.swap(kept);
  } else {
    // The compile wrapped past the end of micro memory: the front range
    // closes there and a new one runs from address 0. The closed range's
    // bytes are copied too; otherwise the program would never match
    // memory again.
    front.end = memoryEnd;
    logDevColour(kLogColourGreen, "microVU%d: Prog Range Wrap [%04x] [%04x] PC %x", unit.index, front.start, front.end,
                 pc);
    copyRange(unit, front);
    ranges.push_front({0, pc});
  }
  copyRange(unit, ranges.front());
}

void mVUnoteScannedWord(microVU& unit, u32 wordIndex, bool lower) {
  mVUprogram* program = unit.currentProgram;
  if (!program) return;
  const u32 address = (wordIndex & unit.microWordMask) * 4;
  const u32 word = mVUmicroWord(unit, wordIndex & unit.microWordMask);
  const u32 skip = lower && vuSettings.runtimeIRegister != 0 ? mVUruntimeImmediateBytes(word) : 0;
  const mVUprogRange range{static_cast<s32>(address + skip), static_cast<s32>(address + 4)};
  for (const mVUprogRange& known : *program->scanned) {
    if (known.start <= range.start && range.end <= known.end) return;
  }
  program->scanned->push_back(range);
  std::memcpy(program->microCopy + range.start, mVUmicroMemory(unit) + range.start,
              static_cast<size_t>(range.end - range.start));
}
