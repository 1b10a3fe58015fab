#include "ipu/colour_stage.h"

#include "ipu/colour_conversion.h"

namespace ipu {

static_assert(sizeof(Macroblock8) == kYcbcrBytes);
static_assert(sizeof(MpegDecoderState::outRgb32) == kRgb32Bytes);

namespace {
u8* rgb32Bytes() { return &mpegDecoder.outRgb32[0][0].r; }
}  // namespace

void ipuYuvToRgb32() { ycbcrToRgb32(&mpegDecoder.yuv8.y[0][0], rgb32Bytes()); }

void ipuApplyThresholds() { applyThresholds(rgb32Bytes(), threshold0, threshold1); }

void ipuConvertMacroblock(bool signFlip) {
  ipuYuvToRgb32();
  ipuApplyThresholds();
  if (signFlip) flipSigns(rgb32Bytes());
}

void ipuDitherPack(const Rgb32Pixel source[16][16], u16 destination[16][16], bool dither) {
  static_assert(sizeof(Rgb32Pixel) == 4);
  ditherPack(&source[0][0].r, &destination[0][0], dither);
}

u8 ipuVqIndex(const u16 pixels[16][16], int row, int column) {
  return nearestClutIndex(pixels[row & 15][column & 15], vqClut);
}

}  // namespace ipu
