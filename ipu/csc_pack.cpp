#include "ipu/csc_pack.h"

#include "common/empty_hook.h"
#include "ipu/colour_stage.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/mpeg_decoder_state.h"

namespace ipu {

namespace {

constexpr u32 kMbcMask = 0x7FF;
constexpr u32 kDither = 1u << 26;
constexpr u32 kOfm = 1u << 27;

// PACK's INDX4 output: 16 rows of 8 bytes, pixel 2c in the low nibble of
// byte c and pixel 2c + 1 in the high one.
alignas(16) u8 indx4[16][8];

struct Run {
  u8* input;          // where the 64-bit units go
  s32 inputUnits;     // per macroblock
  const u8* output;   // what is pushed
  u32 outputQuadwords;
};

// Reads the rest of the current macroblock's input; false when the FIFO ran
// dry before a whole unit (waitingForInput is set then).
bool readInput(const Run& run) {
  s32& units = progress.step[0];
  while (units < run.inputUnits) {
    if (!ipuBitsEnsure(64)) return false;
    ipuBitsPeek64(run.input + 8 * units);
    ipuBitsAdvance(64);
    ++units;
  }
  return true;
}

bool pushOutput(const Run& run) {
  s32& pushed = progress.step[1];
  const u32 taken = ipuOutputFifoWrite(run.output + 16 * pushed, run.outputQuadwords - static_cast<u32>(pushed));
  pushed += static_cast<s32>(taken);
  if (static_cast<u32>(pushed) < run.outputQuadwords) {
    coreFlags.waitingForOutput = true;
    return false;
  }
  return true;
}

// The macroblocks still to do, each read, converted (again, when a run
// resumes in its output) and pushed.
template <typename Colour>
bool runMacroblocks(const Run& run, Colour colourStage) {
  emptyHook();
  const s32 count = static_cast<s32>(progress.command & kMbcMask);
  while (progress.index < count) {
    if (!readInput(run)) return false;
    colourStage();
    if (!pushOutput(run)) return false;
    ++progress.index;
    progress.step[0] = 0;
    progress.step[1] = 0;
  }
  return true;
}

}  // namespace

bool cscBody() {
  const bool rgb16 = (progress.command & kOfm) != 0;
  const bool dither = (progress.command & kDither) != 0;
  const Run run{&mpegDecoder.yuv8.y[0][0], 48,
                rgb16 ? reinterpret_cast<const u8*>(mpegDecoder.outRgb16)
                      : reinterpret_cast<const u8*>(mpegDecoder.outRgb32),
                rgb16 ? 32u : 64u};
  return runMacroblocks(run, [&] {
    ipuConvertMacroblock(false);
    if (rgb16) ipuDitherPack(mpegDecoder.outRgb32, mpegDecoder.outRgb16, dither);
  });
}

bool packBody() {
  const bool rgb16 = (progress.command & kOfm) != 0;
  const bool dither = (progress.command & kDither) != 0;
  const Run run{&mpegDecoder.outRgb32[0][0].r, 128,
                rgb16 ? reinterpret_cast<const u8*>(mpegDecoder.outRgb16) : &indx4[0][0],
                rgb16 ? 32u : 8u};
  return runMacroblocks(run, [&] {
    ipuDitherPack(mpegDecoder.outRgb32, mpegDecoder.outRgb16, dither);
    if (rgb16) return;
    for (int row = 0; row < 16; ++row) {
      for (int c = 0; c < 8; ++c) {
        indx4[row][c] = static_cast<u8>(ipuVqIndex(mpegDecoder.outRgb16, row, 2 * c + 1) << 4 |
                                        ipuVqIndex(mpegDecoder.outRgb16, row, 2 * c));
      }
    }
  });
}

}  // namespace ipu
