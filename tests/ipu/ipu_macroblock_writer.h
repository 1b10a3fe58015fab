// Hand-made macroblock data for the BDEC and IDEC tests, written with the
// test's own block encoder: intra blocks as a DC differential, optional
// run/level pairs and end of block; the address increments, escape and
// stuffing of IDEC slices; and the tail after the last macroblock.
#pragma once

#include <utility>
#include <vector>

#include "tests/ipu/bit_writer.h"
#include "tests/ipu/block_encoder.h"

namespace ipu_test {

using RunLevels = std::vector<std::pair<int, int>>;

inline void putIntraBlock(BitWriter& w, int component, int dcDifferential, const RunLevels& ac = {}) {
  putDcDifferential(w, component, dcDifferential);
  for (const auto& [run, level] : ac) putCoefficient(w, CoefficientTable::Zero, run, level, false, false);
  putEndOfBlock(w, CoefficientTable::Zero);
}

// Six intra blocks: Y0-Y3, Cb, Cr.
inline void putIntraBlocks(BitWriter& w, const int (&dc)[6], const RunLevels& ac = {}) {
  for (int b = 0; b < 6; ++b) putIntraBlock(w, b < 4 ? 0 : b - 3, dc[b], ac);
}

// macroblock_address_increment codes (MPEG-2 Table B-1) used here.
inline constexpr const char* kIncrement1 = "1";
inline constexpr const char* kIncrement2 = "011";
inline constexpr const char* kEscape = "0000 0001 000";
inline constexpr const char* kStuffing = "0000 0001 111";

// Zero bits to the next byte, then the bytes.
inline void putAligned(BitWriter& w, const std::vector<uint8_t>& bytes) {
  while (w.bitCount() % 8) w.bits("0");
  w.bytes(bytes);
}

}  // namespace ipu_test
