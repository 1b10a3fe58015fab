/*
 * Checks the VU globals in two ways: what resetVuState leaves in them, and where they sit in
 * memory. The first test dirties both contexts, the EE-side values and the GIF buffer, resets
 * once, then reads back cleared state next to micro and data memory that must be untouched. The
 * second test looks at addresses alone and needs no reset.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vu/ee_state.h"
#include "vu/gs_packet.h"
#include "vu/vu_context.h"
#include "vu/vu_memory.h"

namespace {

TEST(ZorvuContextTest, ResetGivesTheStartStateOfBothUnits) {
  // Dirty everything reset must clear, and the memories it must keep.
  std::memset(static_cast<void*>(&vu0Regs), 0x5A, sizeof(vu0Regs));
  // Both fill bytes are nonzero, so a field that reset skips cannot pass for a cleared one.
  std::memset(static_cast<void*>(&vu1Regs), 0xA5, sizeof(vu1Regs));
  vuEeCpu.cycle = 77;
  vuEeHardware.vif1.TOP.value = 0x123;
  vuEeHardware.vif1.ITOP.value = 0x321;
  vuMemory.vu1Micro[100] = 0xEE;
  vuMemory.vu0Data[7] = 0x11;
  const u8 packet[16] = {};
  gifBufferAppend(packet, sizeof(packet));

  resetVuState();

  for (const VUContext* vu : {&vu0Regs, &vu1Regs}) {
    EXPECT_EQ(vu->VF[0].F[0], 0.0f);
    EXPECT_EQ(vu->VF[0].F[1], 0.0f);
    EXPECT_EQ(vu->VF[0].F[2], 0.0f);
    EXPECT_EQ(vu->VF[0].F[3], 1.0f);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(vu->VI[i].UL, 0u) << "VI" << i;
    EXPECT_EQ(vu->cycle, 0u);
    EXPECT_EQ(vu->xgkickActive, 0u);
    EXPECT_EQ(vu->fmacCount, 0);
  }
  // The fills overwrote the indices and memory pointers too, so reset has to set them again.
  EXPECT_EQ(vu0Regs.index, 0u);
  EXPECT_EQ(vu1Regs.index, 1u);
  EXPECT_EQ(vu0Regs.micro, vuMemory.vu0Micro);
  EXPECT_EQ(vu0Regs.mem, vuMemory.vu0Data);
  EXPECT_EQ(vu1Regs.micro, vuMemory.vu1Micro);
  EXPECT_EQ(vu1Regs.mem, vuMemory.vu1Data);
  EXPECT_EQ(vuEeCpu.cycle, 0u);
  EXPECT_EQ(vuEeHardware.vif1.TOP.value, 0u);
  EXPECT_EQ(vuEeHardware.vif1.ITOP.value, 0u);
  EXPECT_EQ(gifBufferedBytes(), 0u);
  // Microcode uploaded before initialisation survives.
  EXPECT_EQ(vuMemory.vu1Micro[100], 0xEE);
  EXPECT_EQ(vuMemory.vu0Data[7], 0x11);
}

TEST(ZorvuContextTest, VifRegistersSitAtTheConsoleOffsets) {
  const auto* image = reinterpret_cast<const u8*>(&vuEeHardware);
  // TOP is expected at 0x3CE0 and ITOP 16 bytes below it, at 0x3CD0.
  EXPECT_EQ(reinterpret_cast<const u8*>(&vuEeHardware.vif1.TOP) - image, 0x3C00 + 0xE0);
  EXPECT_EQ(reinterpret_cast<const u8*>(&vuEeHardware.vif1.ITOP) - image, 0x3C00 + 0xD0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&vuMemory) % 4096, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&vu0Regs) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&vu1Regs) % 16, 0u);
}

}  // namespace
