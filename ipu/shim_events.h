// The IPU side's event scheduler. Its clock moves only in zorb_ipu_step,
// which runs the due events earliest first: channel 3's step, channel 4's
// step and the command worker.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

// The park marker of channel 4, kept in its event delay without the pending bit.
constexpr u32 kIpu1ParkMarker = 0x9999;

// Both run several times for every quadword the host drains: inline.
inline bool eventPending(const State& s, u32 event) { return (s.clock.pendingEvents & (1u << event)) != 0; }
inline void ipuScheduleEvent(State& s, u32 event, s32 cycles) {
  // Inside a handler a short delay means "at once", unless the event's
  // channel is waiting.
  if (cycles < 4 && (s.clock.stalledEvents & (1u << event)) == 0 && s.shim.inDispatch) cycles = 0;
  s.clock.pendingEvents |= 1u << event;
  s.clock.eventStart[event] = s.clock.cycle;
  s.clock.eventDelay[event] = static_cast<u32>(cycles > 0 ? cycles : 0);
}
void setEventStall(State& s, u32 event, bool stalled);
// No event pending or stalled, none deferred.
void clearIpuEvents(State& s);
// Runs up to maxEvents due events; the number run.
u32 ipuShimStep(State& s, u32 maxEvents);

}  // namespace ipu
