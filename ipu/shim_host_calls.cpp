/*
 * Passes the IPU side's interrupts, address requests and log text on to the callbacks held in
 * s.shim.host, with host.user as their first argument. The State is const here: it supplies the
 * callbacks and, for a translation, the registers of the two channels. The four log functions
 * differ in their level and share logV, which formats the text before it calls the host.
 */
#include "ipu/shim_host_calls.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace ipu {

namespace {

constexpr u32 kLogBufferSize = 1024;

// Text past 1023 characters is cut. The buffer is gone after the callback returns, so a host that
// keeps the line must copy it.
void logV(const State& s, u32 level, const char* format, va_list args) {
  if (s.shim.host.log == nullptr) return;
  char text[kLogBufferSize];
  std::vsnprintf(text, sizeof text, format, args);
  s.shim.host.log(s.shim.host.user, level, text);
}

}  // namespace

void raiseIntcInterrupt(const State& s, u32 line) {
  const HostCallbacks& host = s.shim.host;
  if (line == kIpuInterruptLine && host.ipuInterrupt) host.ipuInterrupt(host.user);
}

void raiseDmacInterrupt(const State& s, u32 channel) {
  const HostCallbacks& host = s.shim.host;
  if (host.dmaInterrupt) host.dmaInterrupt(host.user, channel);
}

void raiseDmaBusError(const State& s) {
  const HostCallbacks& host = s.shim.host;
  // Shares the callback of the channel interrupts; the host tells a bus error from a channel by
  // the code 15.
  if (host.dmaInterrupt) host.dmaInterrupt(host.user, kDmaBusError);
}

void* translateDmaAddress(const State& s, u32 address, bool isWrite) {
  const HostCallbacks& host = s.shim.host;
  if (host.translateAddress == nullptr) return nullptr;
  // Exactly what the step may touch: channel 3 moves at most min(QWC, 8)
  // quadwords, channel 4 likewise; anything else is one tag.
  u32 bytes = 16;
  const DmaChannelRegisters& out = s.ipu0Dma;
  const DmaChannelRegisters& in = s.ipu1Dma;
  if (isWrite && address == out.madr.value) {
    // The lower bound keeps a QWC of 0 at one quadword; a QWC of 5 gives 80 bytes, one of 20 gives
    // 128.
    bytes = 16 * std::clamp<u32>(out.qwc.value, 1, 8);
  } else if (!isWrite && address == in.madr.value && in.qwc.value != 0) {
    bytes = 16 * std::min<u32>(in.qwc.value, 8);
  }
  return host.translateAddress(host.user, address, bytes, isWrite ? 1 : 0);
}

void ipuLog(const State& s, u32 level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(s, level, format, args);
  va_end(args);
}

void ipuLogError(const State& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(s, 2, format, args);
  va_end(args);
}

void ipuLogWarning(const State& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(s, 1, format, args);
  va_end(args);
}

void ipuLogInfo(const State& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(s, 0, format, args);
  va_end(args);
}

}  // namespace ipu
