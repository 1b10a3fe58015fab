/*
 * Decodes intra macroblocks one after another, converts each to RGB and pushes it to the output
 * FIFO, until a code that is no address increment ends the slice. idecBody runs the phases and
 * macroblockLoop the steps within one; both keep their place in progress.step, so a run that stops
 * for input or output goes on from there. Samples pass through the decoder's buffers, so header,
 * blocks, conversion and push must keep that order.
 */
#include "ipu/idec.h"

#include <cstring>

#include "ipu/block_decoder.h"
#include "ipu/block_output.h"
#include "ipu/clear_buffer.h"
#include "ipu/colour_stage.h"
#include "ipu/decode_command_steps.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "ipu/shim_events.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/mpeg_tables.h"
#include "ipu/vlc_commands.h"
#include "ipu/vlc_header_tables.h"

namespace ipu {

namespace {

enum IdecPhase : s32 { kStart = 0, kPrime = 1, kMacroblocks = 2, kStartCode = 3, kTopLoad = 4 };
// The numeric order matters: macroblockLoop applies the output gate to the steps up to kOutput.
enum MacroblockStep : s32 { kHeader = 0, kBlocks = 1, kOutput = 2, kAddressIncrement = 3, kNext = 4 };

// The 11-bit codes below the increments that do not end a slice.
constexpr u32 kMacroblockEscape = 8;
constexpr u32 kMacroblockStuffing = 15;
// 16 x 16 pixels of 4 bytes are 1024 bytes, or 64 quadwords; 2 bytes a pixel give 32.
constexpr u32 kRgb32Quadwords = 64;
constexpr u32 kRgb16Quadwords = 32;

enum class Loop { Stopped, SliceEnded };

// Checks no bit count itself: kPrime has ensured 32 bits, or kNext 16, before this step.
void readHeader(State& s) {
  s.decoder.macroblockModes = static_cast<s32>(ipuMacroblockType(s));
  if (s.decoder.macroblockModes & kMbQuant) {
    const u32 code = ipuBitsPeek32(s) >> 27;
    ipuBitsAdvance(s, 5);
    s.decoder.quantiserScale = quantiserScaleOf(code, s.decoder.qScaleType != 0);
  }
  s.decoder.codedBlockPattern = 0x3F;
  clearBuffer(s.decoder.yuv8);
  clearBuffer(s.decoder.outRgb32);
}

// All six blocks, from the one step[2] names on; false when one waits.
bool decodeBlocks(State& s) {
  s32& entry = s.progress.step[2];
  const bool fieldDct = (s.decoder.macroblockModes & kMbFieldDct) != 0;
  const int first = entry == 0 ? 0 : entry - 1;
  for (int block = first; block < 6; ++block) {
    // With entry 3, block 2 resumes and blocks 3 to 5 start afresh.
    const bool resuming = entry != 0 && block == first;
    if (decodeIntraBlock(s, block < 4 ? 0 : block - 3, resuming) == BlockDecode::Suspended) {
      entry = block + 1;
      return false;
    }
    storeIntraBlock(s, block, fieldDct);
  }
  return true;
}

void convert(State& s) {
  ipuConvertMacroblock(s, s.decoder.signOffset != 0);
  if (s.decoder.outputFormat == 0) {
    s.decoder.outputPosition = kOutputRgb32;
    s.decoder.outputRemaining = kRgb32Quadwords;
  } else {
    // Packs from outRgb32, so the conversion above has to come first.
    ipuDitherPack(s.decoder.outRgb32, s.decoder.outRgb16, s.decoder.ditherEnable != 0);
    s.decoder.outputPosition = kOutputRgb16;
    s.decoder.outputRemaining = kRgb16Quadwords;
  }
}

// One increment, after any escapes and stuffing; SliceEnded when the code
// is none of them.
bool readAddressIncrement(State& s, Loop* ended) {
  for (;;) {
    if (!ipuBitsEnsure(s, 16)) return false;
    const u32 window = ipuBitsPeek32(s);
    const u32 next16 = window >> 16;
    VlcEntry code;
    if (next16 >= 0x1000) {
      // From 0x1000 up the top five bits are at least 2, so the index starts at 0.
      code = headerVlcTables.addressIncrementShort[(window >> 27) - 2];
    } else if (next16 >= 0x0300) {
      code = headerVlcTables.addressIncrementLong[(window >> 21) - 24];
    } else {
      const u32 next11 = window >> 21;
      if (next11 == kMacroblockEscape) {
        // An escape followed by a code of value 0 leaves 33, an increment of 34. The count lives
        // in State, so it survives input running short after an escape.
        s.mbaSkipCount += 33;
        ipuBitsAdvance(s, 11);
        continue;
      }
      if (next11 == kMacroblockStuffing) {
        ipuBitsAdvance(s, 11);
        continue;
      }
      *ended = Loop::SliceEnded;
      return true;
    }
    ipuBitsAdvance(s, code.length);
    s.mbaSkipCount += code.value;  // increment - 1
    if (s.mbaSkipCount != 0) resetDcPredictors(s);
    return true;
  }
}

Loop macroblockLoop(State& s) {
  s32& step = s.progress.step[1];
  for (;;) {
    if (step <= kOutput && !outputGateOpen(s)) {
      s.flags.waitingForOutput = true;
      return Loop::Stopped;
    }
    switch (step) {
      case kHeader: readHeader(s); [[fallthrough]];
      case kBlocks:
        // Set before decoding, so that resuming a suspended block does not read the header again.
        step = kBlocks;
        if (!decodeBlocks(s)) return Loop::Stopped;
        convert(s);
        step = kOutput;
        [[fallthrough]];
      case kOutput: {
        const MacroblockPush push = pushMacroblock(s, s.idecPacing);
        // step stays at kOutput, so the next run tries the push again.
        if (push == MacroblockPush::Deferred || push == MacroblockPush::Partial) return Loop::Stopped;
        s.mbaSkipCount = 0;
        if (push == MacroblockPush::Pushed) {
          // One macroblock per run: go on once the FIFO has been drained.
          step = kAddressIncrement;
          return Loop::Stopped;
        }
        [[fallthrough]];
      }
      case kAddressIncrement: {
        step = kAddressIncrement;
        // Makes the next macroblock's first push come back Deferred.
        s.idecPacing = true;
        Loop ended = Loop::Stopped;
        if (!readAddressIncrement(s, &ended)) return Loop::Stopped;
        if (ended == Loop::SliceEnded) {
          s.registers.ctrl.lo &= ~kCtrlScd;
          s.ctrlCbp = static_cast<u32>(s.decoder.codedBlockPattern);
          return Loop::SliceEnded;
        }
        [[fallthrough]];
      }
      case kNext:
        step = kNext;
        if (!ipuBitsEnsure(s, 16)) return Loop::Stopped;
        // Clears the entry a suspended block left behind; otherwise the next macroblock would
        // start at that block.
        s.progress.step[2] = 0;
        step = kHeader;
        break;
      default: return Loop::SliceEnded;
    }
  }
}

}  // namespace

bool idecBody(State& s) {
  s32& phase = s.progress.step[0];
  switch (phase) {
    case kStartCode:
    case kTopLoad: break;
    case kStart:
      resetDcPredictors(s);
      s.registers.top.lo = 0;
      s.registers.ctrl.lo &= ~kCtrlEcd;
      [[fallthrough]];
    case kPrime:
      // Recorded before the bit check, so a retry does not repeat the resets of kStart.
      phase = kPrime;
      if (!ipuBitsEnsure(s, 32)) return false;
      [[fallthrough]];
    case kMacroblocks:
      phase = kMacroblocks;
      if (macroblockLoop(s) == Loop::Stopped) return false;
      break;
    default: return true;
  }
  return startCodeThenTop(s, &phase, kStartCode, kTopLoad);
}

}  // namespace ipu
