// The console's register pages that the IPU side serves: the IPU page
// 0x10002000-0x100020FF and the pages of DMA channels 3 (0x1000B000) and 4
// (0x1000B400), as little-endian byte images.
#pragma once

#include <cstddef>

#include "common/types.h"

namespace ipu {

// A register: one word at the start of a 16-byte slot.
struct RegisterSlot {
  u32 value;
  u32 reserved[3];
};

// One DMA channel's 256-byte register page.
struct DmaChannelRegisters {
  RegisterSlot chcr;  // MOD 2-3, TTE 6, TIE 7, STR 8, 16-31 the last tag's upper half
  RegisterSlot madr;
  RegisterSlot qwc;  // the host sees 16 bits; a normal-mode start of 0 holds 0x10000
  RegisterSlot tadr;
  RegisterSlot asr0;
  RegisterSlot asr1;
  RegisterSlot unused6, unused7;
  RegisterSlot sadr;
  RegisterSlot unused9[7];
};
static_assert(sizeof(DmaChannelRegisters) == 0x100);
static_assert(offsetof(DmaChannelRegisters, sadr) == 0x80);

// A 64-bit IPU register: low word, high word, then the rest of the slot.
struct Register64 {
  u32 lo;
  u32 hi;
  u32 reserved[2];
};

// The IPU page.
struct IpuRegisterFile {
  Register64 cmd;   // lo: DATA; hi bit 31: BUSY
  Register64 ctrl;  // lo: control and status
  Register64 bp;    // lo: BP, IFC, FP (composed on read)
  Register64 top;   // lo: DATA; hi bit 31: BUSY
  u8 rest[0xC0];
};
static_assert(sizeof(IpuRegisterFile) == 0x100);

}  // namespace ipu
