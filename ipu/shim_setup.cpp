#include "ipu/shim_setup.h"

#include <cstring>

#include "ipu/ipu_registers.h"
#include "ipu/mpeg_tables.h"
#include "ipu/shim_channel_control.h"
#include "ipu/shim_events.h"

namespace ipu {

namespace {
constexpr u32 kIdecCode = 1;
}  // namespace

void initialise(State& s, const HostCallbacks& host, bool hostDrainsOutput, bool idecQscaleFix) {
  s.shim.host = host;
  // The console's register pages and the clock start from zero.
  s.registers = IpuRegisterFile{};
  std::memset(s.registersBeyond, 0, sizeof s.registersBeyond);
  s.ipu0Dma = DmaChannelRegisters{};
  s.ipu1Dma = DmaChannelRegisters{};
  s.clock = EventClock{};
  // The DMAC starts enabled: otherwise nothing would step until the game
  // writes DMAC control, which a host need not pass on.
  s.shim.dmacEnabled = true;
  s.shim.inDispatch = false;
  s.shim.hostDrainsOutput = hostDrainsOutput;
  s.shim.idecQscaleFix = idecQscaleFix;
  clearIpuEvents(s);
  ipuResetAll(s);
  if (hostDrainsOutput) setHostDrain(s, true);
  s.shim.initialised = true;
}

void applyIdecQscFix(State& s, u32 value) {
  if (!s.shim.idecQscaleFix || (value >> 28) != kIdecCode) return;
  s.decoder.quantiserScale = quantiserScaleOf(value >> 16, s.decoder.qScaleType != 0);
}

}  // namespace ipu
