// The IPU side's own image of the console's hardware registers and its own
// cpu record (clock and timed events). The VU side has records of the same
// names in the global namespace; these live in namespace ipu.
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
  RegisterSlot qwc;   // the host sees 16 bits; a normal-mode start of 0 holds 0x10000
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

// The IPU page, 0x10002000-0x100020FF.
struct IpuRegisterFile {
  Register64 cmd;   // lo: DATA; hi bit 31: BUSY
  Register64 ctrl;  // lo: control and status
  Register64 bp;    // lo: BP, IFC, FP (composed on read)
  Register64 top;   // lo: DATA; hi bit 31: BUSY
  u8 rest[0xC0];
};
static_assert(sizeof(IpuRegisterFile) == 0x100);

// 0x10000000-0x1000FFFF as a little-endian byte image.
struct alignas(16) EeHardwareImage {
  u8 below[0x2000];
  IpuRegisterFile ipu;
  u8 gap0[0xB000 - 0x2100];
  DmaChannelRegisters ipu0Dma;  // channel 3: output FIFO to memory
  u8 gap1[0x300];
  DmaChannelRegisters ipu1Dma;  // channel 4: memory to input FIFO
  u8 above[0x10000 - 0xB500];
};
static_assert(sizeof(EeHardwareImage) == 0x10000);
static_assert(offsetof(EeHardwareImage, ipu) == 0x2000);
static_assert(offsetof(EeHardwareImage, ipu0Dma) == 0xB000);
static_assert(offsetof(EeHardwareImage, ipu1Dma) == 0xB400);

constexpr u32 kHardwareBase = 0x10000000;
constexpr u32 kIpuPageOffset = 0x2000;

// The IPU side's events, in the order that breaks ties.
enum IpuEvent : u32 {
  Ipu0Dma = 3,     // channel 3 step
  Ipu1Dma = 4,     // channel 4 step
  IpuProcess = 19  // run the command worker
};

struct EeCpuState {
  u64 cycle;           // the IPU side's clock; moves only inside zorb_ipu_step
  u32 pendingEvents;   // bit per scheduled event
  u32 stalledEvents;   // bit per event whose channel waits; keeps short delays
  u64 eventStart[32];  // cycle at which the event was scheduled
  u32 eventDelay[32];  // due at start + delay; slot 4 also carries the park marker
};

extern EeHardwareImage hw;
extern EeCpuState eeCpu;

}  // namespace ipu
