// Fixed tables of the MPEG block layer that no bitstream code depends on:
// the storage order of a coefficient block, the two coefficient scans in
// that order, and the quantiser_scale mapping.
#pragma once

#include <array>

#include "common/types.h"

namespace ipu {

// A coefficient block keeps the coefficient of natural row r, column k at
// storage index 8 * p(r) + p(k), with p = (0, 4, 1, 5, 2, 6, 3, 7): within a
// row the even frequencies 0, 2, 4, 6 come first and the odd ones 1, 3, 5, 7
// after them, and the rows follow the same order. The IDCT's even and odd
// halves then each read one contiguous half of a row.
inline constexpr std::array<u8, 8> kStorageOrder = {0, 4, 1, 5, 2, 6, 3, 7};

constexpr int storageIndex(int naturalIndex) {
  return 8 * kStorageOrder[naturalIndex >> 3] + kStorageOrder[naturalIndex & 7];
}

namespace detail {
// The scans as the MPEG-2 standard draws them: scan position -> natural
// raster index (row * 8 + column).
inline constexpr std::array<u8, 64> zigzagNatural = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                     12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                     35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                     58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
inline constexpr std::array<u8, 64> alternateNatural = {0,  8,  16, 24, 1, 9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
                                                        41, 33, 26, 18, 3, 11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
                                                        51, 59, 20, 28, 5, 13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
                                                        53, 61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};

constexpr std::array<u8, 64> toStorage(const std::array<u8, 64>& natural) {
  std::array<u8, 64> out{};
  for (int i = 0; i < 64; ++i) out[i] = static_cast<u8>(storageIndex(natural[i]));
  return out;
}
}  // namespace detail

// Scan position -> storage index of the coefficient block.
inline constexpr std::array<u8, 64> kZigzagScan = detail::toStorage(detail::zigzagNatural);
inline constexpr std::array<u8, 64> kAlternateScan = detail::toStorage(detail::alternateNatural);

// quantiser_scale for q_scale_type 1 by quantiser_scale_code (entry 0 is a
// forbidden code and maps to 0).
inline constexpr std::array<u8, 32> kNonLinearQuantiserScale = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10, 12,
                                                                14, 16, 18, 20, 22, 24, 28, 32, 36,  40, 44,
                                                                48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

// quantiser_scale of a 5-bit quantiser_scale_code: twice the code for the
// linear scale, the table above for the non-linear one.
constexpr int quantiserScaleOf(u32 code, bool nonLinear) {
  code &= 31;
  return nonLinear ? kNonLinearQuantiserScale[code] : static_cast<int>(2 * code);
}

}  // namespace ipu
