#include "ipu/ipu_fifo.h"

#include <algorithm>
#include <cstring>

#include "ipu/ipu_registers.h"
#include "ipu/shim_channel_control.h"
#include "ipu/shim_events.h"

namespace ipu {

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

bool ipu1Parked(const State& s) {
  return (s.ipu1Dma.chcr.value & kChcrStr) && s.clock.eventDelay[Ipu1Dma] == kIpu1ParkMarker;
}

void emptyFifo(IpuQwordFifo& fifo) {
  std::memset(fifo.data, 0, sizeof fifo.data);
  fifo.readPos = fifo.writePos = 0;
}

}  // namespace

u32 inputFifoHostWrite(State& s, const void* source, u32 n) {
  const u32 m = ipuInputFifoWrite(s, source, n);
  if (m != 0 && (s.registers.ctrl.lo & kCtrlBusy)) {
    s.flags.waitingForOutput = s.flags.waitingForInput = false;
    if (!eventPending(s, IpuProcess)) ipuScheduleEvent(s, IpuProcess, kHostPushWakeCycles);
  }
  return m;
}

void ipuInputFifoPushOne(State& s, const void* quadword) { inputFifoHostWrite(s, quadword, 1); }

u32 ipuInputFifoWrite(State& s, const void* source, u32 n) {
  const u32 m = std::min(n, kFifoQuadwords - s.bits.ifc);
  if (m == 0) return 0;
  copyIn(s.inputFifo, source, m);
  s.bits.ifc += m;
  if (s.bits.ifc == kFifoQuadwords) s.flags.fifoWantsInput = false;
  return m;
}

u32 ipuInputFifoPop(State& s, void* slot) {
  if (s.bits.ifc <= 1) {
    s.flags.fifoWantsInput = true;
    if (ipu1Parked(s)) {
      ipuScheduleEvent(s, Ipu1Dma, static_cast<s32>(std::min<u32>(s.ipu1Dma.qwc.value, 8)));
    }
  }
  if (s.bits.ifc == 0) return 0;
  copyOut(s.inputFifo, slot, 1);
  --s.bits.ifc;
  return 1;
}

void ipuInputFifoClear(State& s) {
  emptyFifo(s.inputFifo);
  s.bits.ifc = 0;
  s.registers.ctrl.lo &= ~kCtrlIfcMask;
  s.flags.fifoWantsInput = true;
  if (ipu1Parked(s)) ipuScheduleEvent(s, Ipu1Dma, kClearWakeCycles);
}

u32 ipuOutputFifoWrite(State& s, const void* source, u32 n) {
  const u32 m = std::min(n, kFifoQuadwords - s.outputFifoCount);
  if (m == 0) return 0;
  copyIn(s.outputFifo, source, m);
  s.outputFifoCount += m;
  if (s.ipu0Dma.chcr.value & kChcrStr) ipuScheduleEvent(s, Ipu0Dma, 1);
  return m;
}

void ipuOutputFifoRead(State& s, void* destination, u32 n) {
  s.outputFifoCount -= n;
  copyOut(s.outputFifo, destination, n);
}

void ipuOutputFifoPopOne(State& s, void* destination) {
  if (s.outputFifoCount == 0) return;
  --s.outputFifoCount;
  copyOut(s.outputFifo, destination, 1);
}

void ipuFifoSoftReset(State& s) {
  ipuInputFifoClear(s);
  emptyFifo(s.outputFifo);
  s.outputFifoCount = 0;
  s.registers.ctrl.lo &= ~kCtrlOfcMask;
}

void ipuFifoResetAll(State& s) {
  emptyFifo(s.inputFifo);
  emptyFifo(s.outputFifo);
  s.outputFifoCount = 0;
}

}  // namespace ipu
