/*
 * Runs both commands through one loop that reads a macroblock, converts it and pushes the result,
 * with a Run giving the buffers and sizes. Progress lives in the state, so a body that returned
 * false for want of input or output room goes on from there when called again. The conversion must
 * be repeatable, because a resumed push runs it again from the unchanged input buffer.
 */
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

struct Run {
  u8* input;         // where the 64-bit units go
  s32 inputUnits;    // per macroblock
  const u8* output;  // what is pushed
  u32 outputQuadwords;
};

// Reads the rest of the current macroblock's input; false when the FIFO ran
// dry before a whole unit (waitingForInput is set then).
bool readInput(State& s, const Run& run) {
  // A reference into the saved progress, so units read before a stall are kept; once all are in, a
  // resumed call reads nothing.
  s32& units = s.progress.step[0];
  while (units < run.inputUnits) {
    if (!ipuBitsEnsure(s, 64)) return false;
    ipuBitsPeek64(s, run.input + 8 * units);
    ipuBitsAdvance(s, 64);
    ++units;
  }
  return true;
}

bool pushOutput(State& s, const Run& run) {
  s32& pushed = s.progress.step[1];
  // The FIFO may take only part: after 20 of 64 quadwords, the next call starts at byte 320 and
  // offers 44.
  const u32 taken = ipuOutputFifoWrite(s, run.output + 16 * pushed, run.outputQuadwords - static_cast<u32>(pushed));
  pushed += static_cast<s32>(taken);
  if (static_cast<u32>(pushed) < run.outputQuadwords) {
    s.flags.waitingForOutput = true;
    return false;
  }
  return true;
}

// The macroblocks still to do, each read, converted (again, when a run
// resumes in its output) and pushed.
template <typename Colour>
bool runMacroblocks(State& s, const Run& run, Colour colourStage) {
  emptyHook();
  const s32 count = static_cast<s32>(s.progress.command & kMbcMask);
  while (s.progress.index < count) {
    if (!readInput(s, run)) return false;
    colourStage();
    if (!pushOutput(s, run)) return false;
    ++s.progress.index;
    s.progress.step[0] = 0;
    s.progress.step[1] = 0;
  }
  return true;
}

}  // namespace

bool cscBody(State& s) {
  const bool rgb16 = (s.progress.command & kOfm) != 0;
  const bool dither = (s.progress.command & kDither) != 0;
  // 48 units of 8 bytes fill the 384 bytes of yuv8; the output is 256 pixels of 2 or 4 bytes, so
  // 32 or 64 quadwords.
  const Run run{
      &s.decoder.yuv8.y[0][0], 48,
      rgb16 ? reinterpret_cast<const u8*>(s.decoder.outRgb16) : reinterpret_cast<const u8*>(s.decoder.outRgb32),
      rgb16 ? 32u : 64u};
  return runMacroblocks(s, run, [&] {
    ipuConvertMacroblock(s, false);
    if (rgb16) ipuDitherPack(s.decoder.outRgb32, s.decoder.outRgb16, dither);
  });
}

bool packBody(State& s) {
  const bool rgb16 = (s.progress.command & kOfm) != 0;
  const bool dither = (s.progress.command & kDither) != 0;
  const Run run{&s.decoder.outRgb32[0][0].r, 128,
                rgb16 ? reinterpret_cast<const u8*>(s.decoder.outRgb16) : &s.indx4[0][0], rgb16 ? 32u : 8u};
  return runMacroblocks(s, run, [&] {
    ipuDitherPack(s.decoder.outRgb32, s.decoder.outRgb16, dither);
    if (rgb16) return;
    for (int row = 0; row < 16; ++row) {
      for (int c = 0; c < 8; ++c) {
        // The left pixel of each pair goes in the low nibble: indices 3 and 10 give 0xA3.
        s.indx4[row][c] = static_cast<u8>(ipuVqIndex(s, s.decoder.outRgb16, row, 2 * c + 1) << 4 |
                                          ipuVqIndex(s, s.decoder.outRgb16, row, 2 * c));
      }
    }
  });
}

}  // namespace ipu
