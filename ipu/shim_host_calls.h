// What the IPU side asks of its host, through the callbacks of
// zorb_ipu_host: interrupts, main-memory addresses for the channels, and
// the log. A callback the host left null is skipped.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

// The interrupt line of the IPU, and the DMA callback's bus-error code.
constexpr u32 kIpuInterruptLine = 8;
constexpr u32 kDmaBusError = 15;

void raiseIntcInterrupt(const State& s, u32 line);
void raiseDmacInterrupt(const State& s, u32 channel);
void raiseDmaBusError(const State& s);
// Exactly the bytes the channel's step may touch; null when the host gives
// no pointer (or has no translation callback).
void* translateDmaAddress(const State& s, u32 address, bool isWrite);

// printf-style into a 1024-byte buffer, handed to the host's log callback.
void ipuLog(const State& s, u32 level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void ipuLogError(const State& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ipuLogWarning(const State& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ipuLogInfo(const State& s, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ipu
