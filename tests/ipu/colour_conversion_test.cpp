// The colour stage: the worked conversions and clamp edges, the vector form
// against the pixel formula over every YCbCr triple, the thresholds, the
// sign flip, the dither and pack, and the nearest VQ colour.
#include "ipu/colour_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace ipu;

using Ycbcr = std::array<u8, kYcbcrBytes>;
using Rgb32 = std::array<u8, kRgb32Bytes>;

Ycbcr flatMacroblock(u8 y, u8 cb, u8 cr) {
  Ycbcr m{};
  std::fill(m.begin(), m.begin() + 256, y);
  std::fill(m.begin() + 256, m.begin() + 320, cb);
  std::fill(m.begin() + 320, m.end(), cr);
  return m;
}

Rgb32 convert(const Ycbcr& in) {
  Rgb32 out{};
  ycbcrToRgb32(in.data(), out.data());
  return out;
}

// An RGB32 macroblock of one colour.
Rgb32 flatRgb32(u8 r, u8 g, u8 b, u8 a) {
  Rgb32 m{};
  for (int i = 0; i < kMacroblockPixels; ++i) {
    m[4 * i] = r;
    m[4 * i + 1] = g;
    m[4 * i + 2] = b;
    m[4 * i + 3] = a;
  }
  return m;
}

struct ConversionCase {
  u8 y, cb, cr;
  Rgb rgb;
};

// Worked examples, then the edges where the formula clamps.
TEST(ColourConversion, PixelFormula) {
  const ConversionCase cases[] = {
      {16, 128, 128, {0, 0, 0}},
      {235, 128, 128, {255, 255, 255}},
      {255, 128, 128, {255, 255, 255}},
      {81, 90, 240, {254, 0, 0}},
      {145, 54, 34, {0, 255, 1}},
      {41, 240, 110, {0, 0, 255}},
      {100, 90, 200, {212, 54, 21}},
      // Luma below 16 counts as 16.
      {0, 128, 128, {0, 0, 0}},
      {15, 128, 128, {0, 0, 0}},
      // Extreme chroma clamps, never wraps.
      {16, 0, 128, {0, 50, 0}},
      {235, 255, 128, {255, 205, 255}},
      {16, 128, 0, {0, 104, 0}},
      {235, 128, 255, {255, 151, 255}},
      {0, 0, 0, {0, 154, 0}},
      {255, 255, 255, {255, 125, 255}},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(ycbcrToRgbPixel(c.y, c.cb, c.cr), c.rgb)
        << "Y " << int(c.y) << " Cb " << int(c.cb) << " Cr " << int(c.cr);
  }
}

// The vector form gives the formula's bytes for all 2^24 triples, and every
// pixel takes the chroma sample of its 2x2 square. Macroblock m carries 64
// (Cb, Cr) pairs, (m / 64) * 64 + k for chroma sample k, and the four luma
// values 4 (m % 64) + 0..3 in each square.
TEST(ColourConversion, VectorFormEqualsTheFormulaForEveryTriple) {
  Ycbcr in{};
  Rgb32 out{};
  long mismatches = 0;
  for (int m = 0; m < 65536; ++m) {
    for (int k = 0; k < 64; ++k) {
      const int pair = (m / 64) * 64 + k;
      in[256 + k] = static_cast<u8>(pair >> 8);
      in[320 + k] = static_cast<u8>(pair & 255);
      const int row = 2 * (k / 8), column = 2 * (k % 8);
      for (int q = 0; q < 4; ++q) in[16 * (row + q / 2) + column + q % 2] = static_cast<u8>(4 * (m % 64) + q);
    }
    ycbcrToRgb32(in.data(), out.data());
    for (int p = 0; p < kMacroblockPixels; ++p) {
      const int row = p / 16, column = p % 16;
      const int chroma = 8 * (row / 2) + column / 2;
      const Rgb want = ycbcrToRgbPixel(in[p], in[256 + chroma], in[320 + chroma]);
      const u8* got = out.data() + 4 * p;
      if (got[0] != want.r || got[1] != want.g || got[2] != want.b || got[3] != kAlphaOpaque) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << "Y " << int(in[p]) << " Cb " << int(in[256 + chroma]) << " Cr " << int(in[320 + chroma])
                        << ": got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << "," << int(got[3]);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

struct ThresholdCase {
  u16 t0, t1;
  Rgb colour;
  std::array<u8, 4> expected;  // R, G, B, A
};

TEST(ColourConversion, Thresholds) {
  const ThresholdCase cases[] = {
      {0, 0, {0, 0, 0}, {0, 0, 0, 0x80}},                // both 0: no change
      {0, 256, {255, 255, 255}, {255, 255, 255, 0x40}},  // t1 of 256 catches every pixel
      {256, 0, {255, 255, 255}, {0, 0, 0, 0}},           // t0 of 256 clears every pixel
      {256, 300, {10, 20, 30}, {0, 0, 0, 0}},            // below t0 is never translucent
      {0, 31, {10, 20, 30}, {10, 20, 30, 0x40}},
      {0, 30, {10, 20, 30}, {10, 20, 30, 0x80}},  // one component not below t1
      {21, 40, {10, 20, 20}, {0, 0, 0, 0}},
      {21, 40, {10, 21, 20}, {10, 21, 20, 0x40}},  // one component not below t0
      {21, 40, {10, 40, 20}, {10, 40, 20, 0x80}},
      {0x1FF, 0x1FF, {255, 255, 255}, {0, 0, 0, 0}},
  };
  for (const ThresholdCase& c : cases) {
    Rgb32 m = flatRgb32(c.colour.r, c.colour.g, c.colour.b, kAlphaOpaque);
    applyThresholds(m.data(), c.t0, c.t1);
    EXPECT_EQ(flatRgb32(c.expected[0], c.expected[1], c.expected[2], c.expected[3]), m)
        << "t0 " << c.t0 << " t1 " << c.t1 << " colour " << int(c.colour.r) << "," << int(c.colour.g) << ","
        << int(c.colour.b);
  }
}

// Only the pixels below the thresholds change.
TEST(ColourConversion, ThresholdsArePerPixel) {
  Rgb32 m = convert(flatMacroblock(16, 128, 128));  // black
  const Rgb32 white = flatRgb32(255, 255, 255, kAlphaOpaque);
  std::copy(white.begin(), white.begin() + 4, m.begin() + 4 * 17);
  applyThresholds(m.data(), 1, 0);
  for (int p = 0; p < kMacroblockPixels; ++p) {
    const std::array<u8, 4> want = p == 17 ? std::array<u8, 4>{255, 255, 255, 0x80} : std::array<u8, 4>{0, 0, 0, 0};
    EXPECT_EQ((std::array<u8, 4>{m[4 * p], m[4 * p + 1], m[4 * p + 2], m[4 * p + 3]}), want) << p;
  }
}

TEST(ColourConversion, SignFlip) {
  Rgb32 grey = convert(flatMacroblock(126, 128, 128));
  ASSERT_EQ(grey[0], 128);
  flipSigns(grey.data());
  EXPECT_EQ(grey, flatRgb32(0, 0, 0, 0x80));

  Rgb32 translucent = flatRgb32(128, 128, 128, 0x40);
  flipSigns(translucent.data());
  EXPECT_EQ(translucent, flatRgb32(0, 0, 0, 0x40));

  // After the threshold pass a cleared pixel flips to 0x80 with alpha 0.
  Rgb32 cleared = flatRgb32(5, 6, 7, 0x80);
  applyThresholds(cleared.data(), 8, 0);
  flipSigns(cleared.data());
  EXPECT_EQ(cleared, flatRgb32(0x80, 0x80, 0x80, 0));

  Rgb32 mixed = flatRgb32(0x00, 0x7F, 0xFF, 0x80);
  flipSigns(mixed.data());
  EXPECT_EQ(mixed, flatRgb32(0x80, 0xFF, 0x7F, 0x80));
}

TEST(ColourConversion, DitherMatrix) {
  const int expected[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) EXPECT_EQ(ditherOffset(r, c), expected[r & 3][c & 3]) << r << "," << c;
  }
}

struct PackCase {
  u8 r, g, b, a;
  u16 packed;
};

TEST(ColourConversion, PackTruncatesAndSetsTheAlphaBitFor0x40Only) {
  const PackCase cases[] = {
      {0, 0, 0, 0x80, 0x0000},       {7, 7, 7, 0x80, 0x0000},       {8, 8, 8, 0x80, 0x0421},
      {248, 248, 248, 0x80, 0x7FFF}, {255, 255, 255, 0x80, 0x7FFF}, {255, 0, 0, 0x80, 0x001F},
      {0, 255, 0, 0x80, 0x03E0},     {0, 0, 255, 0x80, 0x7C00},     {0, 0, 0, 0x40, 0x8000},
      {255, 255, 255, 0x40, 0xFFFF}, {255, 255, 255, 0x00, 0x7FFF}, {255, 255, 255, 0x41, 0x7FFF},
      {255, 255, 255, 0xC0, 0x7FFF}, {255, 255, 255, 0xFF, 0x7FFF},
  };
  for (const PackCase& c : cases) {
    EXPECT_EQ(packRgb16(c.r, c.g, c.b, c.a), c.packed)
        << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
  }
}

// Every pixel of a flat macroblock takes its own offset; components clamp at
// the ends of the byte range instead of wrapping.
TEST(ColourConversion, DitherPack) {
  struct Case {
    u8 value;
    bool dither;
  };
  for (const Case c : {Case{0, false}, Case{0, true}, Case{255, true}, Case{100, true}, Case{3, true}, Case{253, true},
                       Case{100, false}}) {
    const Rgb32 in = flatRgb32(c.value, c.value, c.value, 0x40);
    std::array<u16, kMacroblockPixels> out{};
    ditherPack(in.data(), out.data(), c.dither);
    for (int r = 0; r < 16; ++r) {
      for (int col = 0; col < 16; ++col) {
        const int v = std::clamp(c.value + (c.dither ? ditherOffset(r, col) : 0), 0, 255) >> 3;
        EXPECT_EQ(out[16 * r + col], 0x8000 | v | v << 5 | v << 10) << int(c.value) << " at " << r << "," << col;
      }
    }
  }
  // The corners named by the offsets: 255 at +3 stays 31, 0 at -4 stays 0,
  // and 8 at -4 drops to 0 while 7 at +1 rises to 1.
  struct Corner {
    u8 value;
    int row, column;
    int field;
  };
  for (const Corner c : {Corner{255, 1, 2, 31}, Corner{0, 0, 0, 0}, Corner{8, 0, 0, 0}, Corner{7, 0, 3, 1},
                         Corner{252, 3, 0, 31}, Corner{250, 0, 0, 30}}) {
    Rgb32 in = flatRgb32(0, 0, 0, 0x80);
    u8* p = in.data() + 4 * (16 * c.row + c.column);
    p[0] = p[1] = p[2] = c.value;
    std::array<u16, kMacroblockPixels> out{};
    ditherPack(in.data(), out.data(), true);
    EXPECT_EQ(out[16 * c.row + c.column], c.field | c.field << 5 | c.field << 10)
        << int(c.value) << " at " << c.row << "," << c.column;
  }
  // The source is left as it was, alpha included.
  const Rgb32 in = flatRgb32(9, 99, 199, 0x40);
  Rgb32 copy = in;
  std::array<u16, kMacroblockPixels> out{};
  ditherPack(copy.data(), out.data(), true);
  EXPECT_EQ(copy, in);
}

u16 rgb16(int r, int g, int b) { return static_cast<u16>(r | g << 5 | b << 10); }

TEST(ColourConversion, NearestClutColour) {
  std::array<u16, 16> clut{};
  for (int k = 0; k < 16; ++k) clut[k] = rgb16(2 * k, 31 - 2 * k, k);
  EXPECT_EQ(nearestClutIndex(rgb16(0, 31, 0), clut.data()), 0);
  EXPECT_EQ(nearestClutIndex(rgb16(30, 1, 15), clut.data()), 15);
  EXPECT_EQ(nearestClutIndex(rgb16(10, 21, 5), clut.data()), 5);
  EXPECT_EQ(nearestClutIndex(rgb16(11, 20, 5), clut.data()), 5);  // 5 and 6 tie: the lower wins
  EXPECT_EQ(nearestClutIndex(rgb16(12, 19, 6), clut.data()), 6);
  // Bit 15 of the pixel and of the table plays no part.
  EXPECT_EQ(nearestClutIndex(0x8000 | rgb16(30, 1, 15), clut.data()), 15);
  clut[15] |= 0x8000;
  EXPECT_EQ(nearestClutIndex(rgb16(30, 1, 15), clut.data()), 15);

  // Two identical colours: the lower index; sixteen: always 0.
  clut[9] = clut[3];
  EXPECT_EQ(nearestClutIndex(clut[3], clut.data()), 3);
  clut.fill(rgb16(7, 7, 7));
  for (u16 pixel : {rgb16(0, 0, 0), rgb16(7, 7, 7), rgb16(31, 31, 31)}) {
    EXPECT_EQ(nearestClutIndex(pixel, clut.data()), 0);
  }
}

}  // namespace
