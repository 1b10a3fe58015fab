#include "ipu/dct_short_codes.h"

namespace ipu {

namespace {

// Built from the slower lookup itself, so the two cannot disagree.
ShortCode shortCodeFor(u32 prefix, DctTable table) {
  constexpr u32 kSpare = 16 - kShortCodeBits;
  const ShortCode none{kShortCodeNone, 0, 0, 0};
  // Only codes that end inside the prefix are kept: every window that
  // begins with the prefix decodes to them, whatever the bits after.
  const DctEntry* e = lookupDct(prefix << kSpare, table);
  if (e == nullptr) return none;
  if (e->run == kDctEndOfBlock) {
    return e->length <= kShortCodeBits ? ShortCode{e->run, e->length, 0, 0} : none;
  }
  if (e->run == kDctEscape || e->length + 1u > kShortCodeBits) return none;
  const u8 sign = static_cast<u8>((prefix >> (kShortCodeBits - 1 - e->length)) & 1);
  return ShortCode{e->run, e->length, e->level, sign};
}

ShortCodeTables build() {
  ShortCodeTables t{};
  for (int table = 0; table < 3; ++table) {
    for (u32 prefix = 0; prefix < (1u << kShortCodeBits); ++prefix) {
      t.table[table][prefix] = shortCodeFor(prefix, static_cast<DctTable>(table));
    }
  }
  return t;
}

}  // namespace

const ShortCodeTables shortCodeTables = build();

}  // namespace ipu
