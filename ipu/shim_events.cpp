#include "ipu/shim_events.h"

#include "ipu/ipu_command.h"
#include "ipu/ipu_dma.h"
#include "ipu/shim_channel_control.h"

namespace ipu {

namespace {

// The events of the IPU side in list order; ties go to the earlier one.
constexpr u32 kEventOrder[] = {Ipu0Dma, Ipu1Dma, IpuProcess};

constexpr u32 bit(u32 n) { return 1u << n; }

}  // namespace

void setEventStall(State& s, u32 event, bool stalled) {
  if (stalled) {
    s.clock.stalledEvents |= bit(event);
  } else {
    s.clock.stalledEvents &= ~bit(event);
  }
}

void clearIpuEvents(State& s) {
  s.clock.pendingEvents = 0;
  s.clock.stalledEvents = 0;
  for (u32 event : kEventOrder) {
    s.clock.eventStart[event] = 0;
    s.clock.eventDelay[event] = 0;
  }
  s.shim.pendingStart = 0;
}

u32 ipuShimStep(State& s, u32 maxEvents) {
  EventClock& clock = s.clock;
  u32 ran = 0;
  while (ran < maxEvents && s.shim.dmacEnabled) {
    u32 next = 0;
    u64 nextDue = 0;
    for (u32 event : kEventOrder) {
      if (!eventPending(s, event)) continue;
      const u64 due = clock.eventStart[event] + clock.eventDelay[event];
      if (next == 0 || due < nextDue) {
        next = event;
        nextDue = due;
      }
    }
    if (next == 0) break;
    if (nextDue > clock.cycle) clock.cycle = nextDue;

    s.shim.inDispatch = true;
    clock.pendingEvents &= ~bit(next);
    // The stall mark is dropped only where there is one. Besides sparing a
    // store, this keeps the two words apart: the compiler would otherwise
    // update both with one 64-bit load and store, and that load, right after
    // the previous handler's 32-bit store into pendingEvents, cannot take its
    // value from the store buffer and waits for the store to complete.
    if (clock.stalledEvents & bit(next)) clock.stalledEvents &= ~bit(next);
    switch (next) {
      case Ipu0Dma:
        if (s.shim.hostDrainsOutput) {
          armHostDrainChannel(s);
        } else {
          ipu0Event(s);
        }
        break;
      case Ipu1Dma: ipu1Event(s); break;
      default: ipuRunCommand(s); break;
    }
    ++ran;
    s.shim.inDispatch = false;
  }
  return ran;
}

}  // namespace ipu
