#include "ipu/dct_short_codes.h"

namespace ipu {

namespace {

// Built from the slower lookup itself, so the two cannot disagree.
IpuShortCode shortCodeFor(u32 prefix, IpuDctTable table) {
  constexpr u32 kSpare = 16 - kIpuShortCodeBits;
  const IpuShortCode none{kIpuShortCodeNone, 0, 0, 0};
  // Only codes that end inside the prefix are kept: every window that
  // begins with the prefix decodes to them, whatever the bits after.
  const IpuDctEntry* e = ipuLookupDct(prefix << kSpare, table);
  if (e == nullptr) return none;
  if (e->run == kIpuDctEndOfBlock) {
    return e->length <= kIpuShortCodeBits ? IpuShortCode{e->run, e->length, 0, 0} : none;
  }
  if (e->run == kIpuDctEscape || e->length + 1u > kIpuShortCodeBits) return none;
  const u8 sign = static_cast<u8>((prefix >> (kIpuShortCodeBits - 1 - e->length)) & 1);
  return IpuShortCode{e->run, e->length, e->level, sign};
}

IpuShortCodeTables build() {
  IpuShortCodeTables t{};
  for (int table = 0; table < 3; ++table) {
    for (u32 prefix = 0; prefix < (1u << kIpuShortCodeBits); ++prefix) {
      t.table[table][prefix] = shortCodeFor(prefix, static_cast<IpuDctTable>(table));
    }
  }
  return t;
}

}  // namespace

const IpuShortCodeTables ipuShortCodeTables = build();

}  // namespace ipu
