#include "ipu/colour_conversion.h"

#include <emmintrin.h>

#include <algorithm>

namespace ipu {

namespace {

// BT.601 for video-range input, times 512, so that every term carries twice
// the final value and the last step halves with rounding:
constexpr int kLuma = 596;       // 1.164 * 512
constexpr int kCrToR = 816;      // 1.596 * 512
constexpr int kCbToG = -200;     // -0.391 * 512
constexpr int kCrToG = -416;     // -0.813 * 512
constexpr int kCbToB = 1032;     // 2.018 * 512

// Offsets of the ordered dither by (row & 3, column & 3).
constexpr s8 kDither[4][4] = {
    {-4, 0, -3, 1},
    {2, -2, 3, -1},
    {-3, 1, -4, 0},
    {3, -1, 2, -2},
};

inline u8 clampByte(int v) { return static_cast<u8>(std::clamp(v, 0, 255)); }

// Eight lanes of 16 bits. The products below are the scalar ones exactly:
// for |c| < 2^15 and 16-bit x, the high half of (x << 8) * c is
// floor(x * c / 256), the arithmetic shift of the scalar form; Y' << 8
// (at most 239 << 8) only fits the unsigned multiply.
inline __m128i lumaTerm(__m128i luma16) {
  const __m128i shifted = _mm_slli_epi16(_mm_subs_epu16(luma16, _mm_set1_epi16(16)), 8);
  return _mm_mulhi_epu16(shifted, _mm_set1_epi16(kLuma));
}
inline __m128i chromaTerm(__m128i centredShifted, int coefficient) {
  return _mm_mulhi_epi16(centredShifted, _mm_set1_epi16(static_cast<s16>(coefficient)));
}
// (L + term + 1) >> 1 for two halves of a row, saturated to bytes.
inline __m128i component(__m128i lumaLo, __m128i lumaHi, __m128i termLo, __m128i termHi) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i lo = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(lumaLo, termLo), one), 1);
  const __m128i hi = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(lumaHi, termHi), one), 1);
  return _mm_packus_epi16(lo, hi);
}

}  // namespace

Rgb ycbcrToRgbPixel(int y, int cb, int cr) {
  const int luma = (std::max(y - 16, 0) * kLuma) >> 8;
  cb -= 128;
  cr -= 128;
  const int red = (cr * kCrToR) >> 8;
  const int green = ((cb * kCbToG) >> 8) + ((cr * kCrToG) >> 8);
  const int blue = (cb * kCbToB) >> 8;
  return {clampByte((luma + red + 1) >> 1), clampByte((luma + green + 1) >> 1),
          clampByte((luma + blue + 1) >> 1)};
}

// A luma row of 16 pixels at a time, two halves of eight lanes; the chroma
// terms of a chroma row serve two luma rows, each term spread over the two
// pixels of its column pair.
void ycbcrToRgb32(const u8* ycbcr, u8* rgb32) {
  const u8* luma = ycbcr;
  const u8* cbPlane = ycbcr + 256;
  const u8* crPlane = ycbcr + 320;
  const __m128i zero = _mm_setzero_si128();
  const __m128i centre = _mm_set1_epi16(128);
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(kAlphaOpaque));
  for (int chromaRow = 0; chromaRow < 8; ++chromaRow) {
    const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cbPlane + 8 * chromaRow));
    const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(crPlane + 8 * chromaRow));
    const __m128i cbShifted = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(cb, zero), centre), 8);
    const __m128i crShifted = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(cr, zero), centre), 8);
    const __m128i red = chromaTerm(crShifted, kCrToR);
    const __m128i green = _mm_add_epi16(chromaTerm(cbShifted, kCbToG), chromaTerm(crShifted, kCrToG));
    const __m128i blue = chromaTerm(cbShifted, kCbToB);
    const __m128i redLo = _mm_unpacklo_epi16(red, red), redHi = _mm_unpackhi_epi16(red, red);
    const __m128i greenLo = _mm_unpacklo_epi16(green, green), greenHi = _mm_unpackhi_epi16(green, green);
    const __m128i blueLo = _mm_unpacklo_epi16(blue, blue), blueHi = _mm_unpackhi_epi16(blue, blue);
    for (int row = 2 * chromaRow; row < 2 * chromaRow + 2; ++row) {
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 16 * row));
      const __m128i lLo = lumaTerm(_mm_unpacklo_epi8(y, zero));
      const __m128i lHi = lumaTerm(_mm_unpackhi_epi8(y, zero));
      const __m128i r = component(lLo, lHi, redLo, redHi);
      const __m128i g = component(lLo, lHi, greenLo, greenHi);
      const __m128i b = component(lLo, lHi, blueLo, blueHi);
      const __m128i rgLo = _mm_unpacklo_epi8(r, g), rgHi = _mm_unpackhi_epi8(r, g);
      const __m128i baLo = _mm_unpacklo_epi8(b, alpha), baHi = _mm_unpackhi_epi8(b, alpha);
      __m128i* out = reinterpret_cast<__m128i*>(rgb32 + 64 * row);
      _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(rgLo, baLo));
      _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(rgLo, baLo));
      _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(rgHi, baHi));
      _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(rgHi, baHi));
    }
  }
}

// Nothing is below 0, so one rule serves t0 == 0 as well; a pixel below t0
// is never made translucent.
void applyThresholds(u8* rgb32, u16 t0, u16 t1) {
  if (t0 == 0 && t1 == 0) return;
  for (int i = 0; i < kMacroblockPixels; ++i) {
    u8* p = rgb32 + 4 * i;
    const u16 brightest = std::max({p[0], p[1], p[2]});
    if (brightest < t0) {
      p[0] = p[1] = p[2] = p[3] = 0;
    } else if (brightest < t1) {
      p[3] = kAlphaTranslucent;
    }
  }
}

void flipSigns(u8* rgb32) {
  for (int i = 0; i < kMacroblockPixels; ++i) {
    rgb32[4 * i + 0] ^= 0x80;
    rgb32[4 * i + 1] ^= 0x80;
    rgb32[4 * i + 2] ^= 0x80;
  }
}

int ditherOffset(int row, int column) { return kDither[row & 3][column & 3]; }

u16 packRgb16(u8 r, u8 g, u8 b, u8 a) {
  return static_cast<u16>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | (a == kAlphaTranslucent ? 0x8000 : 0));
}

void ditherPack(const u8* rgb32, u16* rgb16, bool dither) {
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      const u8* p = rgb32 + 4 * (16 * row + column);
      const int offset = dither ? ditherOffset(row, column) : 0;
      rgb16[16 * row + column] =
          packRgb16(clampByte(p[0] + offset), clampByte(p[1] + offset), clampByte(p[2] + offset), p[3]);
    }
  }
}

u8 nearestClutIndex(u16 pixel, const u16 clut[16]) {
  const int r = pixel & 31, g = (pixel >> 5) & 31, b = (pixel >> 10) & 31;
  int best = 0;
  int bestDistance = 0x7FFFFFFF;
  for (int k = 0; k < 16; ++k) {
    const int dr = r - (clut[k] & 31), dg = g - ((clut[k] >> 5) & 31), db = b - ((clut[k] >> 10) & 31);
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {  // a later colour wins only when strictly nearer
      bestDistance = distance;
      best = k;
    }
  }
  return static_cast<u8>(best);
}

}  // namespace ipu
