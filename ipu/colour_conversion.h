// The IPU's colour stage for one 16x16 macroblock: 8-bit YCbCr 4:2:0 to
// RGB32, the transparency thresholds, the sign flip, the RGB16 pack with an
// optional ordered dither, and the nearest colour of the 16-entry VQ table.
//
// Buffers, as the decoder state lays them out:
//   YCbCr  384 bytes: Y 16 rows of 16, then Cb 8x8, then Cr 8x8; chroma
//          sample (i, j) belongs to luma rows 2i, 2i+1, columns 2j, 2j+1
//   RGB32  256 pixels row after row, 4 bytes each: R, G, B, A
//   RGB16  256 u16 pixels: [15 A][14:10 B][9:5 G][4:0 R]
// Every output byte is defined to the bit by the formulas in the .cpp.
#pragma once

#include "common/types.h"

namespace ipu {

constexpr int kMacroblockPixels = 256;
constexpr int kYcbcrBytes = 384;
constexpr int kRgb32Bytes = 4 * kMacroblockPixels;

// Alpha of an ordinary pixel, and of one below the translucency threshold
// (the only alpha that sets bit 15 of an RGB16 pixel).
constexpr u8 kAlphaOpaque = 0x80;
constexpr u8 kAlphaTranslucent = 0x40;

struct Rgb {
  u8 r, g, b;
  bool operator==(const Rgb&) const = default;
};

// One pixel by the integer BT.601 formulas for video-range input; the
// reference that the vector form of ycbcrToRgb32 is held to.
Rgb ycbcrToRgbPixel(int y, int cb, int cr);

// The whole macroblock, alpha 0x80 everywhere.
void ycbcrToRgb32(const u8* ycbcr, u8* rgb32);

// t0 != 0: a pixel whose R, G and B are all below t0 becomes 0 (alpha too);
// else, all below t1, alpha 0x40. t0 == 0: all below t1 gives alpha 0x40.
// Both 0: no change. Values of 256 and more catch every pixel.
void applyThresholds(u8* rgb32, u16 t0, u16 t1);

// R, G and B of every pixel exclusive-ored with 0x80 (two's complement
// -128..127); alpha unchanged.
void flipSigns(u8* rgb32);

// The ordered dither's offset for a pixel, by (row & 3, column & 3).
int ditherOffset(int row, int column);

// RGB32 to RGB16, truncating each component to 5 bits after the optional
// dither (clamped to 0..255); bit 15 exactly when alpha is 0x40.
u16 packRgb16(u8 r, u8 g, u8 b, u8 a);
void ditherPack(const u8* rgb32, u16* rgb16, bool dither);

// The index of the clut colour nearest to an RGB16 pixel: the smallest sum
// of squared differences of the 5-bit fields; ties go to the lower index.
// Bit 15 plays no part.
u8 nearestClutIndex(u16 pixel, const u16 clut[16]);

}  // namespace ipu
