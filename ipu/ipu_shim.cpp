#include "ipu/ipu_shim.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ipu/ipu_command.h"
#include "ipu/ipu_dma.h"
#include "ipu/ipu_registers.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/mpeg_tables.h"

namespace ipu {

EeHardwareImage hw;
EeCpuState eeCpu;
IpuShimState shim;

namespace {

// The events of the IPU side in list order; ties go to the earlier one.
constexpr u32 kEventOrder[] = {Ipu0Dma, Ipu1Dma, IpuProcess};
constexpr u32 kLogBufferSize = 1024;
constexpr u32 kIdecCode = 1;

constexpr u32 bit(u32 n) { return 1u << n; }

// Channel 3 while the host drains the output FIFO: normal mode, started,
// with a count that never runs out.
void armHostDrainChannel() {
  DmaChannelRegisters& ch = hw.ipu0Dma;
  ch.chcr.value = (ch.chcr.value & ~0x0Cu) | kChcrStr;
  ch.qwc.value = 0xFFFF;
}

void startChannel(u32 channel) {
  if (channel == 3) {
    ipu0Start();
  } else {
    ipu1Start();
  }
}

void logV(u32 level, const char* format, va_list args) {
  if (shim.host.log == nullptr) return;
  char text[kLogBufferSize];
  std::vsnprintf(text, sizeof text, format, args);
  shim.host.log(shim.host.user, level, text);
}

}  // namespace

DmaChannelRegisters& dmaChannel(u32 channel) { return channel == 3 ? hw.ipu0Dma : hw.ipu1Dma; }

void setEventStall(u32 event, bool stalled) {
  if (stalled) {
    eeCpu.stalledEvents |= bit(event);
  } else {
    eeCpu.stalledEvents &= ~bit(event);
  }
}

void clearIpuEvents() {
  eeCpu.pendingEvents = 0;
  eeCpu.stalledEvents = 0;
  for (u32 event : kEventOrder) {
    eeCpu.eventStart[event] = 0;
    eeCpu.eventDelay[event] = 0;
  }
  shim.pendingStart = 0;
}

u32 ipuShimStep(u32 maxEvents) {
  u32 ran = 0;
  while (ran < maxEvents && shim.dmacEnabled) {
    u32 next = 0;
    u64 nextDue = 0;
    for (u32 event : kEventOrder) {
      if (!eventPending(event)) continue;
      const u64 due = eeCpu.eventStart[event] + eeCpu.eventDelay[event];
      if (next == 0 || due < nextDue) {
        next = event;
        nextDue = due;
      }
    }
    if (next == 0) break;
    if (nextDue > eeCpu.cycle) eeCpu.cycle = nextDue;

    shim.inDispatch = true;
    eeCpu.pendingEvents &= ~bit(next);
    // The stall mark is dropped only where there is one. Besides sparing a
    // store, this keeps the two words apart: the compiler would otherwise
    // update both with one 64-bit load and store, and that load, right after
    // the previous handler's 32-bit store into pendingEvents, cannot take its
    // value from the store buffer and waits for the store to complete.
    if (eeCpu.stalledEvents & bit(next)) eeCpu.stalledEvents &= ~bit(next);
    switch (next) {
      case Ipu0Dma:
        if (shim.hostDrainsOutput) {
          armHostDrainChannel();
        } else {
          ipu0Event();
        }
        break;
      case Ipu1Dma: ipu1Event(); break;
      default: ipuRunCommand(); break;
    }
    ++ran;
    shim.inDispatch = false;
  }
  return ran;
}

void dmaWriteChcr(u32 channel, u32 value) {
  DmaChannelRegisters& ch = dmaChannel(channel);
  if (ch.chcr.value & kChcrStr) {
    if (value & kChcrStr) return;  // a running channel ignores another start
    ch.chcr.value &= ~kChcrStr;
    eeCpu.pendingEvents &= ~bit(channel);
    eeCpu.stalledEvents &= ~bit(channel);
    shim.pendingStart &= ~bit(channel);
    return;
  }
  ch.chcr.value = value;
  if (chcrMode(value) == 3) ch.chcr.value = (value & ~0x08u) | 0x04u;  // becomes source chain
  const bool start = (ch.chcr.value & kChcrStr) != 0;
  if (start && chcrMode(ch.chcr.value) == 0 && ch.qwc.value == 0) ch.qwc.value = 0x10000;
  if (!start) return;
  if (shim.dmacEnabled) {
    startChannel(channel);
  } else {
    shim.pendingStart |= bit(channel);
  }
}

void dmacSetEnabled(bool enabled) {
  const bool wasEnabled = shim.dmacEnabled;
  shim.dmacEnabled = enabled;
  if (wasEnabled || !enabled) return;
  for (u32 channel : {3u, 4u}) {
    if ((shim.pendingStart & bit(channel)) == 0) continue;
    shim.pendingStart &= ~bit(channel);
    if (dmaChannel(channel).chcr.value & kChcrStr) startChannel(channel);
  }
}

void setHostDrain(bool on) {
  shim.hostDrainsOutput = on;
  if (on) armHostDrainChannel();
}

bool isHostDrainOn() { return shim.hostDrainsOutput; }

void raiseIntcInterrupt(u32 line) {
  if (line == kIpuInterruptLine && shim.host.ipuInterrupt) shim.host.ipuInterrupt(shim.host.user);
}

void raiseDmacInterrupt(u32 channel) {
  if (shim.host.dmaInterrupt) shim.host.dmaInterrupt(shim.host.user, channel);
}

void raiseDmaBusError() {
  if (shim.host.dmaInterrupt) shim.host.dmaInterrupt(shim.host.user, kDmaBusError);
}

void* translateDmaAddress(u32 address, bool isWrite) {
  if (shim.host.translateAddress == nullptr) return nullptr;
  // Exactly what the step may touch: channel 3 moves at most min(QWC, 8)
  // quadwords, channel 4 likewise; anything else is one tag.
  u32 bytes = 16;
  const DmaChannelRegisters& out = hw.ipu0Dma;
  const DmaChannelRegisters& in = hw.ipu1Dma;
  if (isWrite && address == out.madr.value) {
    bytes = 16 * std::clamp<u32>(out.qwc.value, 1, 8);
  } else if (!isWrite && address == in.madr.value && in.qwc.value != 0) {
    bytes = 16 * std::min<u32>(in.qwc.value, 8);
  }
  return shim.host.translateAddress(shim.host.user, address, bytes, isWrite ? 1 : 0);
}

void ipuLog(u32 level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(level, format, args);
  va_end(args);
}

void ipuLogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(2, format, args);
  va_end(args);
}

void ipuLogWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(1, format, args);
  va_end(args);
}

void ipuLogInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(0, format, args);
  va_end(args);
}

void applyIdecQscFix(u32 value) {
  if (!shim.idecQscaleFix || (value >> 28) != kIdecCode) return;
  mpegDecoder.quantiserScale = quantiserScaleOf(value >> 16, mpegDecoder.qScaleType != 0);
}

void initialise(const HostCallbacks& host, bool hostDrainsOutput, bool idecQscaleFix) {
  shim.host = host;
  std::memset(&hw, 0, sizeof hw);
  std::memset(&eeCpu, 0, sizeof eeCpu);
  // The DMAC starts enabled: otherwise nothing would step until the game
  // writes DMAC control, which a host need not pass on.
  shim.dmacEnabled = true;
  shim.inDispatch = false;
  shim.hostDrainsOutput = hostDrainsOutput;
  shim.idecQscaleFix = idecQscaleFix;
  clearIpuEvents();
  ipuResetAll();
  if (hostDrainsOutput) setHostDrain(true);
  shim.initialised = true;
}

void restoreIpuLoadState() {
  shim = IpuShimState{};
  restoreDecoderLoadState();
}

}  // namespace ipu
