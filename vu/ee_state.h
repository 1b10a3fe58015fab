// The few pieces of the emulated EE that VU code touches: its cpu record (only
// the cycle counter) and the image of the hardware registers with the two VIF
// register blocks. The IPU side keeps its own instances.
#pragma once

#include <cstddef>

#include "common/types.h"

struct EeCpuState {
  u64 cycle;  // set to the running unit's cycle before every Execute
};

// A VIF register occupies the first word of a 16-byte slot.
struct VifRegister {
  u32 value;
  u32 reserved[3];
};

// The console's VIF register block; each register in its own 16-byte slot.
struct VifRegisterBlock {
  VifRegister STAT, FBRST, ERR, MARK, CYCLE, MODE, NUM, MASK, CODE, ITOPS, BASE, OFST, TOPS, ITOP, TOP, reserved0;
  VifRegister R[4];
  VifRegister C[4];
};
static_assert(offsetof(VifRegisterBlock, ITOP) == 0xD0);
static_assert(offsetof(VifRegisterBlock, TOP) == 0xE0);
static_assert(sizeof(VifRegisterBlock) == 0x180);

// 64 KB image of the EE hardware register space (0x10000000-0x1000FFFF);
// VIF0's block sits at 0x3800, VIF1's at 0x3C00.
struct alignas(16) EeHardwareImage {
  u8 below[0x3800];
  VifRegisterBlock vif0;
  u8 gap0[0x400 - sizeof(VifRegisterBlock)];
  VifRegisterBlock vif1;
  u8 gap1[0x400 - sizeof(VifRegisterBlock)];
  u8 above[0x10000 - 0x4000];
};
static_assert(sizeof(EeHardwareImage) == 0x10000);
static_assert(offsetof(EeHardwareImage, vif0) == 0x3800);
static_assert(offsetof(EeHardwareImage, vif1) == 0x3C00);

extern EeCpuState vuEeCpu;
extern EeHardwareImage vuEeHardware;
