// The two DMA channels of the IPU. Channel 3 (IPU0) empties the output FIFO
// into main memory; channel 4 (IPU1) fills the input FIFO from one block or
// a chain of source tags. Both are paced by the IPU: channel 3 waits for
// output, channel 4 parks while the input FIFO does not ask for data, and
// each wakes the command worker when it has made room or brought input.
//
// Source-chain tag: [127:64 unused][63:32 ADDR][31 IRQ][30:28 ID][27:26 PCE][15:0 QWC]
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

enum DmaTagId : u32 {
  kTagRefe = 0,
  kTagCnt = 1,
  kTagNext = 2,
  kTagRef = 3,
  kTagRefs = 4,
  kTagCall = 5,
  kTagRet = 6,
  kTagEnd = 7,
};

void ipu0Start(State& s);
void ipu1Start(State& s);
void ipu0Event(State& s);
void ipu1Event(State& s);
void ipuDmaToMemory(State& s);
void ipuDmaFromMemory(State& s);

// Takes QWC and CHCR bits 16-31 from the tag; a null tag is a bus error.
bool dmaReadTag(const State& s, DmaChannelRegisters& channel, const char* name, const void* tag);
// With MADR holding the tag's ADDR and TADR the tag's own address: moves
// MADR and TADR as the tag ID says; true when the chain ends after the block.
bool dmaTagStep(DmaChannelRegisters& channel, u32 id);
void dmaTagPostTransfer(DmaChannelRegisters& channel);
void ipu1ResetChainState(State& s);

}  // namespace ipu
