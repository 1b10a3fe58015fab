// The IPU family of the library's exports. Everything the IPU does happens
// inside one of these calls, and it reports back only through the host's
// callbacks, on the caller's thread, before the call returns.
#include "external/zorvu/shim/ipu_exports.h"

#include <algorithm>

#include "common/assertion.h"
#include "external/zorvu/shim/zorbridge.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "ipu/ipu_state.h"
#include "ipu/shim_channel_control.h"
#include "ipu/shim_events.h"
#include "ipu/shim_setup.h"

using namespace ipu;

namespace {

// The IPU side of the library, as loaded: the one state every export hands
// down, and how deep the exports are nested at the moment (an export called
// from a host callback is refused).
State ipuState;
u32 exportDepth = 0;

enum class Region { None, IpuPage, FifoWindow, Ipu0Dma, Ipu1Dma };

Region regionOf(u32 address) {
  if (address >= 0x10002000 && address <= 0x10002FFF) return Region::IpuPage;
  if (address >= 0x10007000 && address <= 0x1000701F) return Region::FifoWindow;
  if (address >= 0x1000B000 && address <= 0x1000B0FF) return Region::Ipu0Dma;
  if (address >= 0x1000B400 && address <= 0x1000B4FF) return Region::Ipu1Dma;
  return Region::None;
}

// The channel whose registers the exports serve at this address, or 0.
// While the host drains the output FIFO, channel 3 belongs to the library.
u32 servedChannel(Region region) {
  if (region == Region::Ipu1Dma) return 4;
  if (region == Region::Ipu0Dma && !isHostDrainOn(ipuState)) return 3;
  return 0;
}

u32 ipuRegisterAddress(u32 address) { return 0x10002000 | (address & 0xFF); }

u32 readChannel(u32 channel, u32 address) {
  const DmaChannelRegisters& ch = dmaChannel(ipuState, channel);
  switch (address & 0xF0) {
    case 0x00: return ch.chcr.value;
    case 0x10: return ch.madr.value;
    case 0x20: return ch.qwc.value & 0xFFFF;
    case 0x30: return ch.tadr.value;
    case 0x40: return ch.asr0.value;
    case 0x50: return ch.asr1.value;
    case 0x80: return ch.sadr.value;
    default: return 0;
  }
}

void writeChannel(u32 channel, u32 address, u32 value) {
  DmaChannelRegisters& ch = dmaChannel(ipuState, channel);
  switch (address & 0xF0) {
    case 0x00: dmaWriteChcr(ipuState, channel, value); break;
    case 0x10: ch.madr.value = value; break;
    case 0x20: ch.qwc.value = value & 0xFFFF; break;
    case 0x30: ch.tadr.value = value; break;
    case 0x40: ch.asr0.value = value; break;
    case 0x50: ch.asr1.value = value; break;
    case 0x80: ch.sadr.value = value; break;
    default: break;
  }
}

// One export call. A call made while another is running can only come from
// a host callback; it would clear the busy state of the command it starts
// or reset the dispatch under the running one, so it is refused.
class ExportCall {
 public:
  explicit ExportCall(const char* name) : nested_(exportDepth > 0) {
    if (nested_) {
#ifndef NDEBUG
      reportAssertionFailure(__FILE__, __LINE__, name,
                             "an IPU export was called from inside an IPU host callback; "
                             "the call is refused");
#else
      (void)name;
#endif
      return;
    }
    ++exportDepth;
  }
  ~ExportCall() {
    if (!nested_) --exportDepth;
  }
  ExportCall(const ExportCall&) = delete;
  ExportCall& operator=(const ExportCall&) = delete;

  bool nested() const { return nested_; }
  // The call may go ahead: not nested, and the IPU side is initialised.
  bool runs() const { return !nested_ && ipuState.shim.initialised; }

 private:
  bool nested_;
};

// The IPU page through the register read of the access width; a served
// channel register zero-extended; anything else 0.
template <typename Value>
Value routeRead(const char* name, u32 address, Value (*readRegister)(State&, u32)) {
  ExportCall call(name);
  if (!call.runs()) return 0;
  const Region region = regionOf(address);
  if (region == Region::IpuPage) return readRegister(ipuState, ipuRegisterAddress(address));
  if (const u32 channel = servedChannel(region)) return readChannel(channel, address);
  return 0;
}

}  // namespace

ipu::State& ipuExportState() { return ipuState; }

extern "C" {

ZORB_API int zorb_ipu_handles_address(uint32_t address) { return regionOf(address) != Region::None ? 1 : 0; }

ZORB_API int zorb_ipu_init(const zorb_ipu_host* host) {
  ExportCall call("zorb_ipu_init");
  if (call.nested()) return 0;
  const zorb_ipu_host none{};
  const zorb_ipu_host& h = host != nullptr ? *host : none;
  HostCallbacks callbacks;
  callbacks.user = h.user;
  callbacks.ipuInterrupt = h.ipu_interrupt;
  callbacks.dmaInterrupt = h.dma_interrupt;
  callbacks.translateAddress = h.translate_address;
  callbacks.log = h.log;
  initialise(ipuState, callbacks, h.host_drains_output != 0, h.idec_qscale_fix != 0);
  return 1;
}

ZORB_API uint32_t zorb_ipu_read32(uint32_t address) {
  return routeRead<u32>("zorb_ipu_read32", address, ipuReadRegister32);
}

ZORB_API uint64_t zorb_ipu_read64(uint32_t address) {
  return routeRead<u64>("zorb_ipu_read64", address, ipuReadRegister64);
}

ZORB_API void zorb_ipu_write32(uint32_t address, uint32_t value) {
  ExportCall call("zorb_ipu_write32");
  if (!call.runs()) return;
  const Region region = regionOf(address);
  if (region == Region::IpuPage) {
    const u32 reg = ipuRegisterAddress(address);
    if (ipuWriteRegister32(ipuState, reg, value)) {
      storeRegisterBytes(ipuState, address & 0xFF, &value, 4);
    } else if ((reg & 0xFF) == kCmdOffset) {
      applyIdecQscFix(ipuState, value);
    }
    return;
  }
  if (const u32 channel = servedChannel(region)) writeChannel(channel, address, value);
}

ZORB_API void zorb_ipu_write64(uint32_t address, uint64_t value) {
  ExportCall call("zorb_ipu_write64");
  if (!call.runs()) return;
  const Region region = regionOf(address);
  const u32 low = static_cast<u32>(value);
  if (region == Region::IpuPage) {
    const u32 reg = ipuRegisterAddress(address);
    if (ipuWriteRegister64(ipuState, reg, value)) {
      storeRegisterBytes(ipuState, address & 0xFF, &value, 8);
    } else {
      applyIdecQscFix(ipuState, low);
    }
    return;
  }
  if (const u32 channel = servedChannel(region)) writeChannel(channel, address, low);
}

ZORB_API uint32_t zorb_ipu_write_in_fifo(const void* source, uint32_t count) {
  ExportCall call("zorb_ipu_write_in_fifo");
  if (!call.runs()) return 0;
  return inputFifoHostWrite(ipuState, source, count);
}

ZORB_API uint32_t zorb_ipu_read_out_fifo(void* destination, uint32_t count) {
  ExportCall call("zorb_ipu_read_out_fifo");
  if (!call.runs() || count == 0) return 0;
  State& s = ipuState;
  const u32 popped = std::min(count, outputFifoQuadwords(s));
  ipuOutputFifoRead(s, destination, popped);
  if (popped > 0 && (s.registers.ctrl.lo & kCtrlBusy) && s.flags.waitingForOutput) {
    s.flags.waitingForOutput = false;
    if (!eventPending(s, IpuProcess)) ipuScheduleEvent(s, IpuProcess, static_cast<s32>(2 * popped));
  }
  return popped;
}

ZORB_API void zorb_ipu_set_dmac_enabled(int enabled) {
  ExportCall call("zorb_ipu_set_dmac_enabled");
  if (!call.runs()) return;
  dmacSetEnabled(ipuState, enabled != 0);
}

ZORB_API uint32_t zorb_ipu_step(uint32_t max_events) {
  ExportCall call("zorb_ipu_step");
  if (!call.runs()) return 0;
  return ipuShimStep(ipuState, max_events);
}

}  // extern "C"
