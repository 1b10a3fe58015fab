#include "ipu/colour_conversion.h"

#include <immintrin.h>

#include <algorithm>

namespace ipu {

namespace {

// BT.601 for video-range input, times 512, so that every term carries twice
// the final value and the last step halves with rounding:
constexpr int kLuma = 596;    // 1.164 * 512
constexpr int kCrToR = 816;   // 1.596 * 512
constexpr int kCbToG = -200;  // -0.391 * 512
constexpr int kCrToG = -416;  // -0.813 * 512
constexpr int kCbToB = 1032;  // 2.018 * 512

// Offsets of the ordered dither by (row & 3, column & 3).
constexpr s8 kDither[4][4] = {
    {-4, 0, -3, 1},
    {2, -2, 3, -1},
    {-3, 1, -4, 0},
    {3, -1, 2, -2},
};

inline u8 clampByte(int v) { return static_cast<u8>(std::clamp(v, 0, 255)); }

// Lanes of 16 bits. The products below are the scalar ones exactly: for
// |c| < 2^15 and 16-bit x, the high half of (x << 8) * c is
// floor(x * c / 256), the arithmetic shift of the scalar form; Y' << 8
// (at most 239 << 8) only fits the unsigned multiply.
inline __m256i lumaTerm(__m256i luma16) {
  const __m256i shifted = _mm256_slli_epi16(_mm256_subs_epu16(luma16, _mm256_set1_epi16(16)), 8);
  return _mm256_mulhi_epu16(shifted, _mm256_set1_epi16(kLuma));
}
inline __m128i chromaTerm(__m128i centredShifted, int coefficient) {
  return _mm_mulhi_epi16(centredShifted, _mm_set1_epi16(static_cast<s16>(coefficient)));
}
// The eight terms of a chroma row over the sixteen pixels of a luma row:
// each term twice, for the two pixels of its column pair.
inline __m256i spreadOverPairs(__m128i terms) {
  return _mm256_set_m128i(_mm_unpackhi_epi16(terms, terms), _mm_unpacklo_epi16(terms, terms));
}
// (L + term + 1) >> 1, clamped to 0..255, in each 16-bit lane.
inline __m256i component(__m256i luma, __m256i term) {
  const __m256i v = _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(luma, term), _mm256_set1_epi16(1)), 1);
  return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

}  // namespace

Rgb ycbcrToRgbPixel(int y, int cb, int cr) {
  const int luma = (std::max(y - 16, 0) * kLuma) >> 8;
  cb -= 128;
  cr -= 128;
  const int red = (cr * kCrToR) >> 8;
  const int green = ((cb * kCbToG) >> 8) + ((cr * kCrToG) >> 8);
  const int blue = (cb * kCbToB) >> 8;
  return {clampByte((luma + red + 1) >> 1), clampByte((luma + green + 1) >> 1), clampByte((luma + blue + 1) >> 1)};
}

// A luma row of 16 pixels at a time, one 16-bit lane per pixel; the chroma
// terms of a chroma row serve two luma rows.
void ycbcrToRgb32(const u8* ycbcr, u8* rgb32) {
  const u8* luma = ycbcr;
  const u8* cbPlane = ycbcr + 256;
  const u8* crPlane = ycbcr + 320;
  const __m128i zero = _mm_setzero_si128();
  const __m128i centre = _mm_set1_epi16(128);
  const __m256i alphaHigh = _mm256_set1_epi16(static_cast<s16>(kAlphaOpaque << 8));
  for (int chromaRow = 0; chromaRow < 8; ++chromaRow) {
    const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cbPlane + 8 * chromaRow));
    const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(crPlane + 8 * chromaRow));
    const __m128i cbShifted = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(cb, zero), centre), 8);
    const __m128i crShifted = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(cr, zero), centre), 8);
    const __m256i red = spreadOverPairs(chromaTerm(crShifted, kCrToR));
    const __m256i green = spreadOverPairs(_mm_add_epi16(chromaTerm(cbShifted, kCbToG), chromaTerm(crShifted, kCrToG)));
    const __m256i blue = spreadOverPairs(chromaTerm(cbShifted, kCbToB));
    for (int row = 2 * chromaRow; row < 2 * chromaRow + 2; ++row) {
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 16 * row));
      const __m256i l = lumaTerm(_mm256_cvtepu8_epi16(y));
      // R and G, and B and A, as the two bytes of each pixel's lane.
      const __m256i rg = _mm256_or_si256(component(l, red), _mm256_slli_epi16(component(l, green), 8));
      const __m256i ba = _mm256_or_si256(component(l, blue), alphaHigh);
      // Interleaving works within each 128-bit half: lo holds pixels 0-3
      // and 8-11, hi pixels 4-7 and 12-15.
      const __m256i lo = _mm256_unpacklo_epi16(rg, ba);
      const __m256i hi = _mm256_unpackhi_epi16(rg, ba);
      __m256i* out = reinterpret_cast<__m256i*>(rgb32 + 64 * row);
      _mm256_storeu_si256(out + 0, _mm256_permute2x128_si256(lo, hi, 0x20));
      _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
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
