// The common, short coefficient codes with their sign bit, found from the
// top bits of the stream in one step. Each entry of a table is what the
// slower lookup (lookupDct) gives for every window that begins with
// those bits, followed by the sign bit: a run/level code of at most
// kShortCodeBits - 1 bits with its sign, or the end-of-block code.
// Every other window (escape, longer codes, no valid code) is marked
// kShortCodeNone and goes the slower way.
#pragma once

#include "common/types.h"
#include "ipu/vlc_block_tables.h"

namespace ipu {

inline constexpr u32 kShortCodeBits = 10;

struct ShortCode {
  u8 run;       // 0..63; kDctEndOfBlock; or kShortCodeNone
  u8 length;    // code bits without the sign bit
  u8 level;     // magnitude, 1..40
  u8 negative;  // the sign bit: 1 when the coefficient is negative
};
inline constexpr u8 kShortCodeNone = 0xFF;

struct ShortCodeTables {
  ShortCode table[3][1u << kShortCodeBits];  // by DctTable
};
extern const ShortCodeTables shortCodeTables;

// The entry for the next stream bits, with the first one in bit 31 of window.
inline const ShortCode& lookupShortCode(u32 window, DctTable table) {
  return shortCodeTables.table[static_cast<int>(table)][window >> (32 - kShortCodeBits)];
}

}  // namespace ipu
