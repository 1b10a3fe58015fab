/*
 * Turns control writes into channel starts and stops. A start written while the DMAC is off waits
 * as a bit in pendingStart, and dmacSetEnabled replays it on the off-to-on change, channel 3
 * first. Host drain bypasses this path and sets channel 3's registers directly.
 */
#include "ipu/shim_channel_control.h"

#include <initializer_list>

#include "ipu/ipu_dma.h"
#include "ipu/shim_events.h"

namespace ipu {

namespace {

constexpr u32 bit(u32 n) { return 1u << n; }

void startChannel(State& s, u32 channel) {
  if (channel == 3) {
    ipu0Start(s);
  } else {
    ipu1Start(s);
  }
}

}  // namespace

void armHostDrainChannel(State& s) {
  DmaChannelRegisters& ch = s.ipu0Dma;
  ch.chcr.value = (ch.chcr.value & ~0x0Cu) | kChcrStr;
  ch.qwc.value = 0xFFFF;
}

void dmaWriteChcr(State& s, u32 channel, u32 value) {
  DmaChannelRegisters& ch = dmaChannel(s, channel);
  if (ch.chcr.value & kChcrStr) {
    if (value & kChcrStr) return;  // a running channel ignores another start
    // A stop clears only STR, ignoring the other written bits, and cancels the channel's queued
    // event and deferred start.
    ch.chcr.value &= ~kChcrStr;
    s.clock.pendingEvents &= ~bit(channel);
    s.clock.stalledEvents &= ~bit(channel);
    s.shim.pendingStart &= ~bit(channel);
    return;
  }
  ch.chcr.value = value;
  // Mode 3 keeps bit 2 and loses bit 3, so 0x10C is stored as 0x104.
  if (chcrMode(value) == 3) ch.chcr.value = (value & ~0x08u) | 0x04u;  // becomes source chain
  const bool start = (ch.chcr.value & kChcrStr) != 0;
  // A normal-mode start with a zero count moves 65536 quadwords.
  if (start && chcrMode(ch.chcr.value) == 0 && ch.qwc.value == 0) ch.qwc.value = 0x10000;
  if (!start) return;
  if (s.shim.dmacEnabled) {
    startChannel(s, channel);
  } else {
    s.shim.pendingStart |= bit(channel);
  }
}

void dmacSetEnabled(State& s, bool enabled) {
  const bool wasEnabled = s.shim.dmacEnabled;
  s.shim.dmacEnabled = enabled;
  if (wasEnabled || !enabled) return;
  for (u32 channel : {3u, 4u}) {
    if ((s.shim.pendingStart & bit(channel)) == 0) continue;
    s.shim.pendingStart &= ~bit(channel);
    if (dmaChannel(s, channel).chcr.value & kChcrStr) startChannel(s, channel);
  }
}

void setHostDrain(State& s, bool on) {
  s.shim.hostDrainsOutput = on;
  if (on) armHostDrainChannel(s);
}

}  // namespace ipu
