// The IPU decoder's working record. Every command that decodes or converts
// works on the one in the IPU's state (ipu_state.h, beside the variables
// that go with it); the command writes fill its parameter fields before the
// command's body runs.
#pragma once

#include <cstddef>

#include "common/types.h"

namespace ipu {

// An 8-bit 4:2:0 macroblock: rows of 16 (Y) or 8 (Cb, Cr) samples.
struct Macroblock8 {
  u8 y[16][16];
  u8 cb[8][8];
  u8 cr[8][8];
};
// The same with signed 16-bit samples (the BDEC result).
struct Macroblock16 {
  s16 y[16][16];
  s16 cb[8][8];
  s16 cr[8][8];
};
struct Rgb32Pixel {
  u8 r, g, b, a;
};

struct alignas(16) MpegDecoderState {
  // Per block: coefficients in the IDCT's permuted storage order.
  s16 dctBlock[64];
  // Loaded by SETIQ, indexed by scan position.
  u8 nonIntraMatrix[64];
  u8 intraMatrix[64];

  // The output area: four buffers back to back, each on a 16-byte
  // boundary; an output position counts quadwords from the start of yuv8.
  Macroblock8 yuv8;
  Macroblock16 yuv16;
  Rgb32Pixel outRgb32[16][16];
  u16 outRgb16[16][16];
  u32 outputRemaining;  // quadwords still to push
  u32 outputPosition;   // next quadword to push

  // Per command: parameters taken from the command word and CTRL.
  s32 quantiserScale;
  s32 pictureCodingType;  // 1 I, 2 P, 3 B, 4 D
  s16 dcPredictor[3];     // Y, Cb, Cr
  s32 intraDcPrecision;   // 0..2: 8, 9 or 10 bits
  s32 pictureStructure;   // always 3, frame picture
  s32 framePredFrameDct;
  s32 qScaleType;
  s32 intraVlcFormat;
  s32 signOffset;
  s32 ditherEnable;
  s32 outputFormat;  // 0 RGB32, 1 RGB16
  s32 macroblockModes;
  s32 dcReset;
  s32 codedBlockPattern;  // bit 5 block 0 ... bit 0 block 5
  bool alternateScan;
  s32 mpeg1;
};

// Quadword offsets of the output buffers inside the output area.
constexpr u32 kOutputYuv8 = 0;
constexpr u32 kOutputYuv16 = 24;
constexpr u32 kOutputRgb32 = 72;
constexpr u32 kOutputRgb16 = 136;
constexpr u32 kOutputAreaQuadwords = 168;

static_assert(offsetof(MpegDecoderState, yuv8) % 16 == 0);
static_assert(offsetof(MpegDecoderState, yuv16) - offsetof(MpegDecoderState, yuv8) == 16 * kOutputYuv16);
static_assert(offsetof(MpegDecoderState, outRgb32) - offsetof(MpegDecoderState, yuv8) == 16 * kOutputRgb32);
static_assert(offsetof(MpegDecoderState, outRgb16) - offsetof(MpegDecoderState, yuv8) == 16 * kOutputRgb16);
static_assert(offsetof(MpegDecoderState, outputRemaining) - offsetof(MpegDecoderState, yuv8) ==
              16 * kOutputAreaQuadwords);

// The output area as bytes; quadword q starts at byte 16 q.
inline u8* outputAreaBytes(MpegDecoderState& decoder) {
  return reinterpret_cast<u8*>(&decoder) + offsetof(MpegDecoderState, yuv8);
}

// Zeroes the record and sets the frame picture structure (hard reset).
void resetMpegDecoderState(MpegDecoderState& decoder);

}  // namespace ipu
