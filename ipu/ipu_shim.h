// The IPU's console-side environment on the host's terms: the host's
// callbacks and options, the event scheduler whose clock moves only in
// zorb_ipu_step, DMA channel control writes, the DMAC switch, interrupts,
// main-memory translation and the log.
#pragma once

#include "common/types.h"
#include "ipu/ipu_hardware_image.h"

namespace ipu {

// The host's callbacks; the exports hand their zorb_ipu_host fields through
// as these (the same signatures). Any of them may be null.
struct HostCallbacks {
  void* user = nullptr;
  void (*ipuInterrupt)(void* user) = nullptr;
  void (*dmaInterrupt)(void* user, u32 channel) = nullptr;
  void* (*translateAddress)(void* user, u32 address, u32 bytes, u32 write) = nullptr;
  void (*log)(void* user, u32 level, const char* text) = nullptr;
};

struct IpuShimState {
  HostCallbacks host;
  bool initialised = false;  // the exports do nothing before initialisation
  bool hostDrainsOutput = false;
  bool idecQscaleFix = true;
  bool dmacEnabled = true;
  u32 pendingStart = 0;  // bit 3 / bit 4: started while the DMAC was off
  bool inDispatch = false;
};
extern IpuShimState shim;

// The park marker of channel 4, kept in its event delay without the pending bit.
constexpr u32 kIpu1ParkMarker = 0x9999;
// The interrupt line of the IPU, and the DMA callback's bus-error code.
constexpr u32 kIpuInterruptLine = 8;
constexpr u32 kDmaBusError = 15;

// CHCR fields.
constexpr u32 kChcrStr = 0x100;
constexpr u32 kChcrTie = 0x80;
constexpr u32 kChcrTte = 0x40;
constexpr u32 kChcrModShift = 2;
constexpr u32 chcrMode(u32 chcr) { return (chcr >> kChcrModShift) & 3; }
constexpr u32 chcrTagId(u32 chcr) { return (chcr >> 28) & 7; }

DmaChannelRegisters& dmaChannel(u32 channel);  // 3 or 4

// Both run several times for every quadword the host drains: inline.
inline bool eventPending(u32 event) { return (eeCpu.pendingEvents & (1u << event)) != 0; }
inline void ipuScheduleEvent(u32 event, s32 cycles) {
  // Inside a handler a short delay means "at once", unless the event's
  // channel is waiting.
  if (cycles < 4 && (eeCpu.stalledEvents & (1u << event)) == 0 && shim.inDispatch) cycles = 0;
  eeCpu.pendingEvents |= 1u << event;
  eeCpu.eventStart[event] = eeCpu.cycle;
  eeCpu.eventDelay[event] = static_cast<u32>(cycles > 0 ? cycles : 0);
}
void setEventStall(u32 event, bool stalled);
void clearIpuEvents();
u32 ipuShimStep(u32 maxEvents);

void dmaWriteChcr(u32 channel, u32 value);
void dmacSetEnabled(bool enabled);
void setHostDrain(bool on);
bool isHostDrainOn();

void raiseIntcInterrupt(u32 line);
void raiseDmacInterrupt(u32 channel);
void raiseDmaBusError();
void* translateDmaAddress(u32 address, bool isWrite);

// printf-style into a 1024-byte buffer, handed to the host's log callback.
void ipuLog(u32 level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ipuLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ipuLogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ipuLogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

void applyIdecQscFix(u32 value);

// Resets the whole IPU side for a host: callbacks and options taken, the
// register image and the clock zeroed, the IPU hard-reset.
void initialise(const HostCallbacks& host, bool hostDrainsOutput, bool idecQscaleFix);

// Test seam: the whole IPU side as freshly loaded: not initialised, the shim
// and the decoder state that no reset touches (pacing, thresholds, colour
// table) back at their load values. Not exported.
void restoreIpuLoadState();

}  // namespace ipu
