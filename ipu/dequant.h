// Dequantisation of one coefficient as the IPU computes it: 32-bit signed
// arithmetic, >> an arithmetic shift (rounding toward minus infinity), the
// result saturated to -2048..2047. w is the quantiser matrix entry at the
// coefficient's scan position, q the quantiser scale.
//
// The rules differ from the standards' text in two places, and the IPU's
// output is what counts here:
//  - a negative MPEG-2 escape level is shifted, not divided, so it comes
//    out one lower than a truncating division whenever the product is not a
//    multiple of 16 (intra) or 32 (non-intra);
//  - a negative MPEG-1 intra escape is made odd after the shift (t = -40
//    gives -3, where the symmetric rule of MPEG-1 gives -1).
// Neither stream format applies mismatch control to coefficient 63 here.
#pragma once

#include "common/types.h"

namespace ipu {

constexpr int saturateCoefficient(int v) { return v < -2048 ? -2048 : (v > 2047 ? 2047 : v); }

// Intra coefficient from a table code: level >= 1, negative from the sign
// bit that follows the code. MPEG-1 makes the magnitude odd first (a
// product of 0 becomes -1 before the sign).
constexpr int dequantIntraTable(int level, int w, int q, bool mpeg1, bool negative) {
  int v = (level * w * q) >> 4;
  if (mpeg1) v = (v - 1) | 1;
  return saturateCoefficient(negative ? -v : v);
}

// Intra coefficient from an escape with its signed level (MPEG-2: 12 bits,
// -2048..2047; MPEG-1: -256..255, see mpeg1EscapeLevel).
constexpr int dequantIntraEscape(int level, int w, int q, bool mpeg1) {
  const int t = level * w * q;
  if (!mpeg1) return saturateCoefficient(t >> 4);
  return saturateCoefficient(t >= 0 ? ((t >> 4) - 1) | 1 : (t >> 4) | 1);
}

// Non-intra coefficient from a table code; MPEG-1 makes no adjustment here.
constexpr int dequantNonIntraTable(int level, int w, int q, bool negative) {
  const int v = ((2 * level + 1) * w * q) >> 5;
  return saturateCoefficient(negative ? -v : v);
}

// Non-intra coefficient from an escape with its signed level. MPEG-1
// divides with truncation toward zero, then makes the result odd.
constexpr int dequantNonIntraEscape(int level, int w, int q, bool mpeg1) {
  const int t = (2 * level + (level >= 0 ? 1 : -1)) * w * q;
  if (!mpeg1) return saturateCoefficient(t >> 5);
  const int v = t / 32;
  return saturateCoefficient(v >= 0 ? (v - 1) | 1 : v | 1);
}

// A table-code coefficient, intra or non-intra, as the two functions above
// compute it, with the sign applied and the result saturated without a
// branch: the magnitude m is at least -1 (the MPEG-1 intra product 0), so
// saturating it to 2047 (positive) or 2048 (negative) before the sign is
// the same as saturating afterwards.
template <bool Intra, bool Mpeg1>
constexpr int dequantTableCode(int level, int w, int q, int negative) {
  int m = Intra ? (level * w * q) >> 4 : ((2 * level + 1) * w * q) >> 5;
  if (Intra && Mpeg1) m = (m - 1) | 1;
  const int limit = 2047 + negative;
  m = m < limit ? m : limit;
  return (m ^ -negative) + negative;
}

// The MPEG-1 escape level: a signed byte, extended by a second byte when the
// first is 0 (levels 0..255) or 0x80 (levels -256..-1).
constexpr bool mpeg1EscapeHasSecondByte(u32 firstByte) { return (firstByte & 0x7F) == 0; }
constexpr int mpeg1EscapeLevel(u32 firstByte, u32 secondByte) {
  const int first = static_cast<s8>(firstByte & 0xFF);
  return mpeg1EscapeHasSecondByte(firstByte) ? 2 * first + static_cast<int>(secondByte & 0xFF) : first;
}

}  // namespace ipu
