// The colour stage on the decoder state's buffers (yuv8, outRgb32,
// outRgb16, thresholds and VQ table), as IDEC, CSC and PACK run it; the
// arithmetic is colour_conversion.h's.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

// yuv8 -> outRgb32, alpha 0x80.
void ipuYuvToRgb32(State& s);
// outRgb32 in place by threshold0 and threshold1.
void ipuApplyThresholds(State& s);
// Conversion, thresholds, then the sign flip when asked.
void ipuConvertMacroblock(State& s, bool signFlip);
// 256 RGB32 pixels to RGB16; the source is not changed.
void ipuDitherPack(const Rgb32Pixel source[16][16], u16 destination[16][16], bool dither);
// The vqClut index nearest to pixel (row, column).
u8 ipuVqIndex(const State& s, const u16 pixels[16][16], int row, int column);

}  // namespace ipu
