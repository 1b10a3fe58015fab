#include "ipu/decode_command_steps.h"

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "ipu/ipu_shim.h"
#include "ipu/mpeg_decoder_state.h"

namespace ipu {

bool ipuOutputGateOpen() {
  const DmaChannelRegisters& ch3 = hw.ipu0Dma;
  return (ch3.chcr.value & kChcrStr) != 0 && ipuOutputFifoCount() == 0 && ch3.qwc.value != 0;
}

MacroblockPush ipuPushMacroblock(bool& pacing) {
  if (pacing) {
    coreFlags.waitingForOutput = coreFlags.waitingForInput = false;
    pacing = false;
    if (!eventPending(IpuProcess)) ipuScheduleEvent(IpuProcess, 64);
    return MacroblockPush::Deferred;
  }
  const u32 n = ipuOutputFifoWrite(outputAreaBytes() + 16 * mpegDecoder.outputPosition,
                                   mpegDecoder.outputRemaining);
  mpegDecoder.outputPosition += n;
  mpegDecoder.outputRemaining -= n;
  if (mpegDecoder.outputRemaining != 0) {
    coreFlags.waitingForOutput = true;
    return MacroblockPush::Partial;
  }
  if (n == 0) return MacroblockPush::NothingLeft;
  coreFlags.waitingForOutput = true;
  return MacroblockPush::Pushed;
}

bool ipuStartCodeThenTop(s32* phase, s32 startCodePhase, s32 topLoadPhase) {
  if (*phase != topLoadPhase && !ipuSearchStartCode()) {
    *phase = startCodePhase;
    return false;
  }
  if (!ipuLoadTop()) {
    *phase = topLoadPhase;
    return false;
  }
  return true;
}

bool ipuSearchStartCode() {
  if (!ipuBitsEnsure(8)) return false;
  if ((ipuBitsPeek32() >> 24) != 0) return true;
  ipuBitsAlign();
  for (;;) {
    if (!ipuBitsEnsure(24)) return false;
    const u32 prefix = ipuBitsPeek32() >> 8;
    if (prefix == 0) {
      ipuBitsAdvance(8);
      continue;
    }
    hw.ipu.ctrl.lo |= prefix == 1 ? kCtrlScd : kCtrlEcd;
    return true;
  }
}

bool ipuLoadTop() {
  if (!ipuBitsEnsure(32)) return false;
  hw.ipu.top.lo = ipuBitsPeek32();
  hw.ipu.top.hi &= ~kRegisterBusy;
  hw.ipu.cmd.hi &= ~kRegisterBusy;
  return true;
}

void ipuResetDcPredictors() {
  const s16 start = static_cast<s16>(128 << mpegDecoder.intraDcPrecision);
  for (s16& predictor : mpegDecoder.dcPredictor) predictor = start;
}

}  // namespace ipu
