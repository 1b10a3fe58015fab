// Variable-length codes of the block layer: dct_dc_size (MPEG-2 Tables B-12
// and B-13) and the DCT coefficients (Tables B-14 and B-15). Every code is
// found from one window of the next 16 stream bits with one table access,
// chosen by the window's leading bits.
#pragma once

#include <cstddef>

#include "common/types.h"

namespace ipu {

struct DcSizeEntry {
  u8 size;    // dct_dc_size
  u8 length;  // code bits
};

struct DcSizeTables {
  DcSizeEntry lumaShort[32];    // next 5 bits, when below 31
  DcSizeEntry lumaLong[16];     // next 9 bits - 0x1F0
  DcSizeEntry chromaShort[32];  // next 5 bits, when below 31
  DcSizeEntry chromaLong[32];   // next 10 bits - 0x3E0
};
extern const DcSizeTables dcSizeTables;

// dct_dc_size at the top of a 16-bit window (the next stream bit in bit 15).
inline DcSizeEntry lookupDcSize(u32 w, bool chroma) {
  const u32 top5 = w >> 11;
  if (!chroma) {
    return top5 < 31 ? dcSizeTables.lumaShort[top5] : dcSizeTables.lumaLong[(w >> 7) - 0x1F0];
  }
  return top5 < 31 ? dcSizeTables.chromaShort[top5] : dcSizeTables.chromaLong[(w >> 6) - 0x3E0];
}

// One DCT coefficient code: run and level, or a marker run; length counts
// the code bits without the sign bit that follows a run/level code.
struct DctEntry {
  u8 run;
  u8 level;
  u8 length;
};
inline constexpr u8 kDctEndOfBlock = 64;  // level 0
inline constexpr u8 kDctEscape = 65;      // level 0, length 6

// The eleven sub-tables, in storage order, with w the 16-bit window.
struct DctTables {
  DctEntry b14First[12];   // (w >> 12) - 4, w >= 0x4000, first coefficient of a non-intra block
  DctEntry b14Next[12];    // (w >> 12) - 4, w >= 0x4000, every other coefficient
  DctEntry b14Bits8[60];   // (w >> 8) - 4, 0x0400 <= w < 0x4000
  DctEntry b15Bits8[252];  // (w >> 8) - 4, w >= 0x0400
  DctEntry b14Bits10[8];   // (w >> 6) - 8, 0x0200 <= w < 0x0400
  DctEntry b15Bits10[8];   // (w >> 6) - 8, 0x0200 <= w < 0x0400
  // Below 0x0200 both tables share their codes.
  DctEntry bits12[16];  // (w >> 4) - 16, 0x0100 <= w < 0x0200
  DctEntry bits13[16];  // (w >> 3) - 16, 0x0080 <= w < 0x0100
  DctEntry bits14[16];  // (w >> 2) - 16, 0x0040 <= w < 0x0080
  DctEntry bits15[16];  // (w >> 1) - 16, 0x0020 <= w < 0x0040
  DctEntry bits16[16];  // w - 16, 0x0010 <= w < 0x0020
};
static_assert(sizeof(DctEntry) == 3);
static_assert(sizeof(DctTables) == 432 * sizeof(DctEntry));
extern const DctTables dctTables;

enum class DctTable {
  B14First,  // Table B-14 at the first coefficient of a non-intra block
  B14,       // Table B-14 elsewhere
  B15,       // Table B-15 (intra blocks with intra_vlc_format)
};

// For windows of 0x0400 and more, which hold the short and common codes,
// the entry's index among all 432 follows from the top 8 bits alone: one
// row of 256 per table (rows 0-3 unused), built from the index rules below.
namespace dctindex {
constexpr u16 kB14First = 0, kB14Next = 12, kB14Bits8 = 24, kB15Bits8 = 84;
constexpr u16 of(u32 top8, DctTable table) {
  if (top8 < 4) return 0;
  if (table == DctTable::B15) return static_cast<u16>(kB15Bits8 + top8 - 4);
  if (top8 >= 0x40) {
    return static_cast<u16>((table == DctTable::B14First ? kB14First : kB14Next) + (top8 >> 4) - 4);
  }
  return static_cast<u16>(kB14Bits8 + top8 - 4);
}
struct Rows {
  u16 row[3][256];
};
constexpr Rows build() {
  Rows r{};
  for (u32 t = 0; t < 3; ++t) {
    for (u32 top8 = 0; top8 < 256; ++top8) r.row[t][top8] = of(top8, static_cast<DctTable>(t));
  }
  return r;
}
inline constexpr Rows kRows = build();
static_assert(offsetof(DctTables, b14Next) == 3 * kB14Next && offsetof(DctTables, b14Bits8) == 3 * kB14Bits8 &&
              offsetof(DctTables, b15Bits8) == 3 * kB15Bits8);
}  // namespace dctindex

// The code at the top of the 16-bit window w, or null when w < 0x0010:
// no valid code begins with twelve zero bits.
//   w >= 0x4000: (w >> 12) - 4 in b14First or b14Next, (w >> 8) - 4 in b15Bits8;
//   w >= 0x0400: (w >> 8) - 4 in b14Bits8 or b15Bits8 (both through kRows);
//   below, the longer codes by their leading zero bits.
inline const DctEntry* lookupDct(u32 w, DctTable table) {
  const DctTables& t = dctTables;
  if (w >= 0x0400) {
    const u32 index = dctindex::kRows.row[static_cast<int>(table)][w >> 8];
    return reinterpret_cast<const DctEntry*>(reinterpret_cast<const u8*>(&t) + sizeof(DctEntry) * index);
  }
  if (w >= 0x0200) return table == DctTable::B15 ? &t.b15Bits10[(w >> 6) - 8] : &t.b14Bits10[(w >> 6) - 8];
  if (w >= 0x0100) return &t.bits12[(w >> 4) - 16];
  if (w >= 0x0080) return &t.bits13[(w >> 3) - 16];
  if (w >= 0x0040) return &t.bits14[(w >> 2) - 16];
  if (w >= 0x0020) return &t.bits15[(w >> 1) - 16];
  if (w >= 0x0010) return &t.bits16[w - 16];
  return nullptr;
}

}  // namespace ipu
