/*
 * Owns the static unit records and puts them into their start state.
 */
#include "vu/vu_context.h"

#include <cstring>

#include "vu/ee_state.h"
#include "vu/gs_packet.h"
#include "vu/vu_memory.h"

VUContext vu0Regs;
VUContext vu1Regs;
EeCpuState vuEeCpu;
EeHardwareImage vuEeHardware;

namespace {

void resetContext(VUContext& vu) {
  // This also nulls the memory pointers and zeroes the index, so resetVuState must set them
  // afterwards.
  std::memset(static_cast<void*>(&vu), 0, sizeof(vu));
  // VF0 reads as the constant (0, 0, 0, 1).
  vu.VF[0].F[3] = 1.0f;
}

}  // namespace

void resetVuState() {
  resetContext(vu0Regs);
  resetContext(vu1Regs);
  vu1Regs.index = 1;
  vu0Regs.micro = vuMemory.vu0Micro;
  vu0Regs.mem = vuMemory.vu0Data;
  vu1Regs.micro = vuMemory.vu1Micro;
  vu1Regs.mem = vuMemory.vu1Data;
  vuEeCpu = EeCpuState{};
  vuEeHardware.vif1.TOP.value = 0;
  vuEeHardware.vif1.ITOP.value = 0;
  gifBufferClear();
}
