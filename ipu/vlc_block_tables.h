// Variable-length codes of the block layer: dct_dc_size (MPEG-2 Tables B-12
// and B-13) and the DCT coefficients (Tables B-14 and B-15). Every code is
// found from one window of the next 16 stream bits with one table access,
// chosen by the window's leading bits.
#pragma once

#include "common/types.h"

namespace ipu {

struct IpuDcSizeEntry {
  u8 size;    // dct_dc_size
  u8 length;  // code bits
};

struct IpuDcSizeTables {
  IpuDcSizeEntry lumaShort[32];    // next 5 bits, when below 31
  IpuDcSizeEntry lumaLong[16];     // next 9 bits - 0x1F0
  IpuDcSizeEntry chromaShort[32];  // next 5 bits, when below 31
  IpuDcSizeEntry chromaLong[32];   // next 10 bits - 0x3E0
};
extern const IpuDcSizeTables ipuDcSizeTables;

// dct_dc_size at the top of a 16-bit window (the next stream bit in bit 15).
inline IpuDcSizeEntry ipuLookupDcSize(u32 w, bool chroma) {
  const u32 top5 = w >> 11;
  if (!chroma) {
    return top5 < 31 ? ipuDcSizeTables.lumaShort[top5] : ipuDcSizeTables.lumaLong[(w >> 7) - 0x1F0];
  }
  return top5 < 31 ? ipuDcSizeTables.chromaShort[top5] : ipuDcSizeTables.chromaLong[(w >> 6) - 0x3E0];
}

// One DCT coefficient code: run and level, or a marker run; length counts
// the code bits without the sign bit that follows a run/level code.
struct IpuDctEntry {
  u8 run;
  u8 level;
  u8 length;
};
inline constexpr u8 kIpuDctEndOfBlock = 64;  // level 0
inline constexpr u8 kIpuDctEscape = 65;      // level 0, length 6

// The eleven sub-tables, in storage order, with w the 16-bit window.
struct IpuDctTables {
  IpuDctEntry b14First[12];  // (w >> 12) - 4, w >= 0x4000, first coefficient of a non-intra block
  IpuDctEntry b14Next[12];   // (w >> 12) - 4, w >= 0x4000, every other coefficient
  IpuDctEntry b14Bits8[60];  // (w >> 8) - 4, 0x0400 <= w < 0x4000
  IpuDctEntry b15Bits8[252]; // (w >> 8) - 4, w >= 0x0400
  IpuDctEntry b14Bits10[8];  // (w >> 6) - 8, 0x0200 <= w < 0x0400
  IpuDctEntry b15Bits10[8];  // (w >> 6) - 8, 0x0200 <= w < 0x0400
  // Below 0x0200 both tables share their codes.
  IpuDctEntry bits12[16];    // (w >> 4) - 16, 0x0100 <= w < 0x0200
  IpuDctEntry bits13[16];    // (w >> 3) - 16, 0x0080 <= w < 0x0100
  IpuDctEntry bits14[16];    // (w >> 2) - 16, 0x0040 <= w < 0x0080
  IpuDctEntry bits15[16];    // (w >> 1) - 16, 0x0020 <= w < 0x0040
  IpuDctEntry bits16[16];    // w - 16, 0x0010 <= w < 0x0020
};
static_assert(sizeof(IpuDctEntry) == 3);
static_assert(sizeof(IpuDctTables) == 432 * sizeof(IpuDctEntry));
extern const IpuDctTables ipuDctTables;

enum class IpuDctTable {
  B14First,  // Table B-14 at the first coefficient of a non-intra block
  B14,       // Table B-14 elsewhere
  B15,       // Table B-15 (intra blocks with intra_vlc_format)
};

// The code at the top of the 16-bit window w, or null when w < 0x0010:
// no valid code begins with twelve zero bits.
inline const IpuDctEntry* ipuLookupDct(u32 w, IpuDctTable table) {
  const IpuDctTables& t = ipuDctTables;
  if (w >= 0x4000) {
    if (table == IpuDctTable::B15) return &t.b15Bits8[(w >> 8) - 4];
    return table == IpuDctTable::B14First ? &t.b14First[(w >> 12) - 4] : &t.b14Next[(w >> 12) - 4];
  }
  if (w >= 0x0400) return table == IpuDctTable::B15 ? &t.b15Bits8[(w >> 8) - 4] : &t.b14Bits8[(w >> 8) - 4];
  if (w >= 0x0200) return table == IpuDctTable::B15 ? &t.b15Bits10[(w >> 6) - 8] : &t.b14Bits10[(w >> 6) - 8];
  if (w >= 0x0100) return &t.bits12[(w >> 4) - 16];
  if (w >= 0x0080) return &t.bits13[(w >> 3) - 16];
  if (w >= 0x0040) return &t.bits14[(w >> 2) - 16];
  if (w >= 0x0020) return &t.bits15[(w >> 1) - 16];
  if (w >= 0x0010) return &t.bits16[w - 16];
  return nullptr;
}

}  // namespace ipu
