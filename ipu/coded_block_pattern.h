// coded_block_pattern (MPEG-2 Table B-9) for one-window lookups: codes of up
// to 7 bits in a table indexed by the next 7 bits minus 16 (used when the
// next 16 bits are at least 0x2000), the 8- and 9-bit codes in one indexed
// by the next 9 bits. Nine zero bits, no code, give pattern 0 and take
// nothing.
#pragma once

#include "common/types.h"

namespace ipu {

struct CbpEntry {
  u8 pattern;  // bit 5 block 0 (Y top left) ... bit 0 block 5 (Cr)
  u8 length;   // code bits
};

struct CbpTables {
  CbpEntry short7[112];
  CbpEntry long9[64];
};
extern const CbpTables cbpTables;

// The pattern at the top of a 32-bit window (next stream bit in bit 31).
inline CbpEntry decodeCodedBlockPattern(u32 window) {
  if ((window >> 16) >= 0x2000) return cbpTables.short7[(window >> 25) - 16];
  return cbpTables.long9[window >> 23];
}

}  // namespace ipu
