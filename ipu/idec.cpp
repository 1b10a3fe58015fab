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
#include "ipu/ipu_shim.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/mpeg_tables.h"
#include "ipu/vlc_commands.h"
#include "ipu/vlc_header_tables.h"

namespace ipu {

s32 mbaSkipCount = 0;
bool idecPacing = true;

namespace {

enum IdecPhase : s32 { kStart = 0, kPrime = 1, kMacroblocks = 2, kStartCode = 3, kTopLoad = 4 };
enum MacroblockStep : s32 { kHeader = 0, kBlocks = 1, kOutput = 2, kAddressIncrement = 3, kNext = 4 };

// The 11-bit codes below the increments that do not end a slice.
constexpr u32 kMacroblockEscape = 8;
constexpr u32 kMacroblockStuffing = 15;
constexpr u32 kRgb32Quadwords = 64;
constexpr u32 kRgb16Quadwords = 32;

enum class Loop { Stopped, SliceEnded };

void readHeader() {
  mpegDecoder.macroblockModes = static_cast<s32>(ipuMacroblockType());
  if (mpegDecoder.macroblockModes & kMbQuant) {
    const u32 code = ipuBitsPeek32() >> 27;
    ipuBitsAdvance(5);
    mpegDecoder.quantiserScale = quantiserScaleOf(code, mpegDecoder.qScaleType != 0);
  }
  mpegDecoder.codedBlockPattern = 0x3F;
  clearBuffer(mpegDecoder.yuv8);
  clearBuffer(mpegDecoder.outRgb32);
}

// All six blocks, from the one step[2] names on; false when one waits.
bool decodeBlocks() {
  s32& entry = progress.step[2];
  const bool fieldDct = (mpegDecoder.macroblockModes & kMbFieldDct) != 0;
  const int first = entry == 0 ? 0 : entry - 1;
  for (int block = first; block < 6; ++block) {
    const bool resuming = entry != 0 && block == first;
    if (decodeIntraBlock(block < 4 ? 0 : block - 3, resuming) == BlockDecode::Suspended) {
      entry = block + 1;
      return false;
    }
    storeIntraBlock(block, fieldDct);
  }
  return true;
}

void convert() {
  ipuConvertMacroblock(mpegDecoder.signOffset != 0);
  if (mpegDecoder.outputFormat == 0) {
    mpegDecoder.outputPosition = kOutputRgb32;
    mpegDecoder.outputRemaining = kRgb32Quadwords;
  } else {
    ipuDitherPack(mpegDecoder.outRgb32, mpegDecoder.outRgb16, mpegDecoder.ditherEnable != 0);
    mpegDecoder.outputPosition = kOutputRgb16;
    mpegDecoder.outputRemaining = kRgb16Quadwords;
  }
}

// One increment, after any escapes and stuffing; SliceEnded when the code
// is none of them.
bool readAddressIncrement(Loop* ended) {
  for (;;) {
    if (!ipuBitsEnsure(16)) return false;
    const u32 window = ipuBitsPeek32();
    const u32 next16 = window >> 16;
    VlcEntry code;
    if (next16 >= 0x1000) {
      code = headerVlcTables.addressIncrementShort[(window >> 27) - 2];
    } else if (next16 >= 0x0300) {
      code = headerVlcTables.addressIncrementLong[(window >> 21) - 24];
    } else {
      const u32 next11 = window >> 21;
      if (next11 == kMacroblockEscape) {
        mbaSkipCount += 33;
        ipuBitsAdvance(11);
        continue;
      }
      if (next11 == kMacroblockStuffing) {
        ipuBitsAdvance(11);
        continue;
      }
      *ended = Loop::SliceEnded;
      return true;
    }
    ipuBitsAdvance(code.length);
    mbaSkipCount += code.value;  // increment - 1
    if (mbaSkipCount != 0) resetDcPredictors();
    return true;
  }
}

Loop macroblockLoop() {
  s32& step = progress.step[1];
  for (;;) {
    if (step <= kOutput && !outputGateOpen()) {
      coreFlags.waitingForOutput = true;
      return Loop::Stopped;
    }
    switch (step) {
      case kHeader:
        readHeader();
        [[fallthrough]];
      case kBlocks:
        step = kBlocks;
        if (!decodeBlocks()) return Loop::Stopped;
        convert();
        step = kOutput;
        [[fallthrough]];
      case kOutput: {
        const MacroblockPush push = pushMacroblock(idecPacing);
        if (push == MacroblockPush::Deferred || push == MacroblockPush::Partial) return Loop::Stopped;
        mbaSkipCount = 0;
        if (push == MacroblockPush::Pushed) {
          // One macroblock per run: go on once the FIFO has been drained.
          step = kAddressIncrement;
          return Loop::Stopped;
        }
        [[fallthrough]];
      }
      case kAddressIncrement: {
        step = kAddressIncrement;
        idecPacing = true;
        Loop ended = Loop::Stopped;
        if (!readAddressIncrement(&ended)) return Loop::Stopped;
        if (ended == Loop::SliceEnded) {
          hw.ipu.ctrl.lo &= ~kCtrlScd;
          ctrlCbp = static_cast<u32>(mpegDecoder.codedBlockPattern);
          return Loop::SliceEnded;
        }
        [[fallthrough]];
      }
      case kNext:
        step = kNext;
        if (!ipuBitsEnsure(16)) return Loop::Stopped;
        progress.step[2] = 0;
        step = kHeader;
        break;
      default:
        return Loop::SliceEnded;
    }
  }
}

}  // namespace

bool idecBody() {
  s32& phase = progress.step[0];
  switch (phase) {
    case kStartCode:
    case kTopLoad:
      break;
    case kStart:
      resetDcPredictors();
      hw.ipu.top.lo = 0;
      hw.ipu.ctrl.lo &= ~kCtrlEcd;
      [[fallthrough]];
    case kPrime:
      phase = kPrime;
      if (!ipuBitsEnsure(32)) return false;
      [[fallthrough]];
    case kMacroblocks:
      phase = kMacroblocks;
      if (macroblockLoop() == Loop::Stopped) return false;
      break;
    default:
      return true;
  }
  return startCodeThenTop(&phase, kStartCode, kTopLoad);
}

}  // namespace ipu
