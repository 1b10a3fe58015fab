// The common, short coefficient codes with their sign bit, found from the
// top bits of the stream in one step. Each entry of a table is what the
// slower lookup (ipuLookupDct) gives for every window that begins with
// those bits, followed by the sign bit: a run/level code of at most
// kIpuShortCodeBits - 1 bits with its sign, or the end-of-block code.
// Every other window (escape, longer codes, no valid code) is marked
// kIpuShortCodeNone and goes the slower way.
#pragma once

#include "common/types.h"
#include "ipu/vlc_block_tables.h"

namespace ipu {

inline constexpr u32 kIpuShortCodeBits = 10;

struct IpuShortCode {
  u8 run;       // 0..63; kIpuDctEndOfBlock; or kIpuShortCodeNone
  u8 length;    // code bits without the sign bit
  u8 level;     // magnitude, 1..40
  u8 negative;  // the sign bit: 1 when the coefficient is negative
};
inline constexpr u8 kIpuShortCodeNone = 0xFF;

struct IpuShortCodeTables {
  IpuShortCode table[3][1u << kIpuShortCodeBits];  // by IpuDctTable
};
extern const IpuShortCodeTables ipuShortCodeTables;

// The entry for the next stream bits, with the first one in bit 31 of window.
inline const IpuShortCode& ipuLookupShortCode(u32 window, IpuDctTable table) {
  return ipuShortCodeTables.table[static_cast<int>(table)][window >> (32 - kIpuShortCodeBits)];
}

}  // namespace ipu
