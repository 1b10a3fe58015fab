// Control of the IPU's two DMA channels from outside: CHCR writes that start
// and stop them, the DMAC's enable switch with the starts it defers, and
// channel 3 kept armed while the host drains the output FIFO itself.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

// CHCR fields.
constexpr u32 kChcrStr = 0x100;
constexpr u32 kChcrTie = 0x80;
constexpr u32 kChcrTte = 0x40;
constexpr u32 kChcrModShift = 2;
constexpr u32 chcrMode(u32 chcr) { return (chcr >> kChcrModShift) & 3; }
constexpr u32 chcrTagId(u32 chcr) { return (chcr >> 28) & 7; }

inline DmaChannelRegisters& dmaChannel(State& s, u32 channel) {  // 3 or 4
  return channel == 3 ? s.ipu0Dma : s.ipu1Dma;
}

void dmaWriteChcr(State& s, u32 channel, u32 value);
void dmacSetEnabled(State& s, bool enabled);
void setHostDrain(State& s, bool on);
inline bool isHostDrainOn(const State& s) { return s.shim.hostDrainsOutput; }
// Channel 3 while the host drains the output FIFO: normal mode, started,
// with a count that never runs out.
void armHostDrainChannel(State& s);

}  // namespace ipu
