// The four VU memories in one page-aligned static block. The host writes
// microcode and data into them directly; nothing in the bridge clears them.
#pragma once

#include <cstddef>

#include "common/types.h"

constexpr u32 kVu0MicroSize = 0x1000;  // 512 instruction pairs
constexpr u32 kVu0DataSize = 0x1000;   // 256 quadwords
constexpr u32 kVu1MicroSize = 0x4000;  // 2048 instruction pairs
constexpr u32 kVu1DataSize = 0x4000;   // 1024 quadwords

struct alignas(4096) VUMemoryBlock {
  u8 vu0Micro[kVu0MicroSize];
  u8 vu0Data[kVu0DataSize];
  u8 vu1Micro[kVu1MicroSize];
  u8 vu1Data[kVu1DataSize];
};
static_assert(sizeof(VUMemoryBlock) == 40 * 1024);
static_assert(offsetof(VUMemoryBlock, vu1Data) == 0x6000);

extern VUMemoryBlock vuMemory;

// True when [p, p + 1) lies inside VU1 data memory.
inline bool isInVu1Data(const u8* p) { return p >= vuMemory.vu1Data && p < vuMemory.vu1Data + kVu1DataSize; }
