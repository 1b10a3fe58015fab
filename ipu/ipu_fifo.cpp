#include "ipu/ipu_fifo.h"

#include <algorithm>
#include <cstring>

#include "ipu/ipu_shim.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"

namespace ipu {

IpuQwordFifo inputFifo;
IpuQwordFifo outputFifo;

u32 outputFifoCount;

namespace {

constexpr u32 kWordsPerQuadword = 4;
constexpr u32 kWordMask = 31;
static_assert(sizeof(IpuQwordFifo::data) == 16 * kFifoQuadwords);
// How soon the worker runs after the host pushes input while it is busy.
constexpr s32 kHostPushWakeCycles = 4;
// How soon a parked channel 4 runs after the input FIFO was cleared.
constexpr s32 kClearWakeCycles = 4;

// Quadword by quadword: each copy is a fixed 16 bytes, which the compiler
// turns into one vector move (a copy of variable length would be a call).
// The position is kept in a local: a store into the ring could otherwise
// be taken to change it, and it would be reloaded after every quadword.
void copyIn(IpuQwordFifo& fifo, const void* source, u32 n) {
  const u8* from = static_cast<const u8*>(source);
  u32 at = fifo.writePos;
  // A whole ring from its start, the usual case of the output FIFO (the
  // commands push and the host drains 8 quadwords at a time): one copy of
  // fixed size, and the position comes back to the start.
  if (n == kFifoQuadwords && at == 0) {
    std::memcpy(fifo.data, from, sizeof fifo.data);
    return;
  }
  for (u32 q = 0; q < n; ++q) {
    std::memcpy(&fifo.data[at], from + 16 * q, 16);
    at = (at + kWordsPerQuadword) & kWordMask;
  }
  fifo.writePos = at;
}

void copyOut(IpuQwordFifo& fifo, void* destination, u32 n) {
  u8* to = static_cast<u8*>(destination);
  u32 at = fifo.readPos;
  if (n == kFifoQuadwords && at == 0) {
    std::memcpy(to, fifo.data, sizeof fifo.data);
    return;
  }
  for (u32 q = 0; q < n; ++q) {
    std::memcpy(to + 16 * q, &fifo.data[at], 16);
    at = (at + kWordsPerQuadword) & kWordMask;
  }
  fifo.readPos = at;
}

bool ipu1Parked() {
  return (hw.ipu1Dma.chcr.value & kChcrStr) && eeCpu.eventDelay[Ipu1Dma] == kIpu1ParkMarker;
}

void emptyFifo(IpuQwordFifo& fifo) {
  std::memset(fifo.data, 0, sizeof fifo.data);
  fifo.readPos = fifo.writePos = 0;
}

}  // namespace

u32 inputFifoHostWrite(const void* source, u32 n) {
  const u32 m = ipuInputFifoWrite(source, n);
  if (m != 0 && (hw.ipu.ctrl.lo & kCtrlBusy)) {
    coreFlags.waitingForOutput = coreFlags.waitingForInput = false;
    if (!eventPending(IpuProcess)) ipuScheduleEvent(IpuProcess, kHostPushWakeCycles);
  }
  return m;
}

void ipuInputFifoPushOne(const void* quadword) { inputFifoHostWrite(quadword, 1); }

u32 ipuInputFifoWrite(const void* source, u32 n) {
  const u32 m = std::min(n, kFifoQuadwords - bits.ifc);
  if (m == 0) return 0;
  copyIn(inputFifo, source, m);
  bits.ifc += m;
  if (bits.ifc == kFifoQuadwords) coreFlags.fifoWantsInput = false;
  return m;
}

u32 ipuInputFifoPop(void* slot) {
  if (bits.ifc <= 1) {
    coreFlags.fifoWantsInput = true;
    if (ipu1Parked()) {
      ipuScheduleEvent(Ipu1Dma, static_cast<s32>(std::min<u32>(hw.ipu1Dma.qwc.value, 8)));
    }
  }
  if (bits.ifc == 0) return 0;
  copyOut(inputFifo, slot, 1);
  --bits.ifc;
  return 1;
}

void ipuInputFifoClear() {
  emptyFifo(inputFifo);
  bits.ifc = 0;
  hw.ipu.ctrl.lo &= ~kCtrlIfcMask;
  coreFlags.fifoWantsInput = true;
  if (ipu1Parked()) ipuScheduleEvent(Ipu1Dma, kClearWakeCycles);
}

u32 ipuOutputFifoWrite(const void* source, u32 n) {
  const u32 m = std::min(n, kFifoQuadwords - outputFifoCount);
  if (m == 0) return 0;
  copyIn(outputFifo, source, m);
  outputFifoCount += m;
  if (hw.ipu0Dma.chcr.value & kChcrStr) ipuScheduleEvent(Ipu0Dma, 1);
  return m;
}

void ipuOutputFifoRead(void* destination, u32 n) {
  outputFifoCount -= n;
  copyOut(outputFifo, destination, n);
}

void ipuOutputFifoPopOne(void* destination) {
  if (outputFifoCount == 0) return;
  --outputFifoCount;
  copyOut(outputFifo, destination, 1);
}

void ipuFifoSoftReset() {
  ipuInputFifoClear();
  emptyFifo(outputFifo);
  outputFifoCount = 0;
  hw.ipu.ctrl.lo &= ~kCtrlOfcMask;
}

void ipuFifoResetAll() {
  emptyFifo(inputFifo);
  emptyFifo(outputFifo);
  outputFifoCount = 0;
}

}  // namespace ipu
