/*
 * Appends the bits of one block, piece by piece, to the caller's BitWriter. Table lookups use run
 * and magnitude, so the sign follows as its own bit; a failed lookup falls through to the escape.
 * No state is kept between calls: the caller orders the pieces and says which coefficient is
 * first.
 */
#include "tests/ipu/block_encoder.h"

#include <cstdlib>

#include "tests/ipu/mpeg2_code_lists.h"

namespace ipu_test {
namespace {

const std::vector<mpeg2codes::DctCode>& listOf(CoefficientTable table) {
  return table == CoefficientTable::Zero ? mpeg2codes::dctTableZero : mpeg2codes::dctTableOne;
}

const mpeg2codes::DctCode* find(CoefficientTable table, int run, int magnitude) {
  for (const mpeg2codes::DctCode& c : listOf(table)) {
    if (c.run == run && c.level == magnitude) return &c;
  }
  return nullptr;
}

}  // namespace

void putDcDifferential(BitWriter& out, int component, int differential) {
  int size = 0;
  while ((1 << size) <= std::abs(differential)) ++size;
  const auto& sizes = component == 0 ? mpeg2codes::dcSizeLuminance : mpeg2codes::dcSizeChrominance;
  out.bits(sizes.at(static_cast<size_t>(size)).bits);
  if (size == 0) return;
  // Negative values are offset so their top bit is clear: with size 3, 5 gives 101 and -5 gives 2,
  // or 010.
  const int v = differential > 0 ? differential : differential + (1 << size) - 1;
  out.value(static_cast<uint32_t>(v), size);
}

bool tableHasCode(CoefficientTable table, int run, int level) { return find(table, run, std::abs(level)) != nullptr; }

void putCoefficient(BitWriter& out, CoefficientTable table, int run, int level, bool first, bool mpeg1, bool escape) {
  const int magnitude = std::abs(level);
  // Must precede the lookup, which knows nothing of position.
  if (!escape && first && table == CoefficientTable::Zero && run == 0 && magnitude == 1) {
    out.bits(mpeg2codes::dctTableZeroFirst.bits);  // "1", then the sign
    out.value(level < 0, 1);
    return;
  }
  const mpeg2codes::DctCode* code = escape ? nullptr : find(table, run, magnitude);
  if (code) {
    out.bits(code->bits);
    out.value(level < 0, 1);
    return;
  }
  out.bits("0000 01").value(static_cast<uint32_t>(run), 6);
  if (!mpeg1) {
    // Two's complement: -2 becomes 0xFFE.
    out.value(static_cast<uint32_t>(level) & 0xFFF, 12);
  } else if (magnitude < 128) {
    // Stops at magnitude 127, so -128 can't produce 0x80, the long form's prefix.
    out.value(static_cast<uint32_t>(level) & 0xFF, 8);
  } else if (level > 0) {
    out.value(0x00, 8).value(static_cast<uint32_t>(level), 8);
  } else {
    // -255 becomes 0x80 0x01.
    out.value(0x80, 8).value(static_cast<uint32_t>(level + 256), 8);
  }
}

void putEndOfBlock(BitWriter& out, CoefficientTable table) {
  out.bits(table == CoefficientTable::Zero ? "10" : "0110");
}

}  // namespace ipu_test
