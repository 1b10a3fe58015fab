// XGKICK on the interpreter: the handler starts a transfer, the step moves
// its quadwords to the GS packet delivery as VU1 cycles pass.
#include "vu/interp_xgkick.h"

#include "vu/gs_packet.h"
#include "vu/interp_fields.h"
#include "vu/interp_handlers.h"
#include "vu/vu_pipeline.h"

namespace {
constexpr u32 kVu1DataBytes = 0x4000;
constexpr u32 kCyclesPerQword = 2;
constexpr u32 kNoLimit = 0xFFFFFFFF;
}  // namespace

void interpXgkickAdvance(s32 cycles, bool flush) {
  VUContext& vu = interpVu1();
  if (!vu.xgkickActive) return;
  vu.xgkickCycles += static_cast<u32>(cycles);
  vu.xgkickLastCycle += static_cast<u64>(static_cast<s64>(cycles));

  while (vu.xgkickActive) {
    if (!flush && vu.xgkickCycles < kCyclesPerQword) return;
    if (vu.xgkickPacketLeft == 0) {
      // One GIFtag with its data, or the whole rest of the chain on a flush.
      const u32 r = measureGsPacket(0, vu.mem, vu.xgkickAddr, kNoLimit, flush);
      vu.xgkickPacketLeft = r & 0xFFFF;
      vu.xgkickEop = r >> 31;
      vu.xgkickBytesToEnd = kVu1DataBytes - vu.xgkickAddr;
      if (vu.xgkickPacketLeft == 0) {
        vu.xgkickActive = 0;  // a measured size of 0 abandons the transfer
        break;
      }
    }
    u32 n = vu.xgkickPacketLeft / 16;
    if (!flush && vu.xgkickCycles / kCyclesPerQword < n) n = vu.xgkickCycles / kCyclesPerQword;
    // A packet that crosses the end of data memory leaves in two pieces.
    if (vu.xgkickBytesToEnd / 16 < n) n = vu.xgkickBytesToEnd / 16;
    xgkickTransfer(vu.mem + vu.xgkickAddr, n * 16);
    if (flush && (vpuStat() & kVpuStatVu1Running)) vu.cycle += kCyclesPerQword * n;
    vu.xgkickCycles -= kCyclesPerQword * n;
    vu.xgkickPacketLeft -= 16 * n;
    vu.xgkickAddr = (vu.xgkickAddr + 16 * n) & (kVu1DataBytes - 1);
    vu.xgkickBytesToEnd = kVu1DataBytes - vu.xgkickAddr;
    if (vu.xgkickPacketLeft == 0 && vu.xgkickEop) {
      vu.xgkickActive = 0;
      vpuStat() &= ~kVpuStatVu1Xgkick;
    }
  }
  // The flush may have moved the cycle on.
  if (flush) pipeRetireEntries(vu);
}

void vu1OpXGKICK() {
  VUContext& vu = interpVu1();
  if (vu.xgkickActive) interpXgkickAdvance(0, true);
  vu.xgkickAddr = (viGet(vu, vuword::is(vu.code)) & 0x3FF) * 16;
  vu.xgkickBytesToEnd = kVu1DataBytes - vu.xgkickAddr;
  vu.xgkickPacketLeft = 0;
  vu.xgkickLastCycle = vu.cycle;
  vu.xgkickCycles = 1;
  vu.xgkickActive = 1;
  vu.xgkickEop = 0;
  vpuStat() |= kVpuStatVu1Xgkick;
}
