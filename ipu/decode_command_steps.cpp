#include "ipu/decode_command_steps.h"

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "ipu/ipu_shim.h"
#include "ipu/mpeg_decoder_state.h"

namespace ipu {

bool outputGateOpen() {
  const DmaChannelRegisters& ch3 = hw.ipu0Dma;
  return (ch3.chcr.value & kChcrStr) != 0 && outputFifoQuadwords() == 0 && ch3.qwc.value != 0;
}

MacroblockPush pushMacroblock(bool& pacing) {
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

bool startCodeThenTop(s32* phase, s32 startCodePhase, s32 topLoadPhase) {
  if (*phase != topLoadPhase && !searchStartCode()) {
    *phase = startCodePhase;
    return false;
  }
  if (!loadTop()) {
    *phase = topLoadPhase;
    return false;
  }
  return true;
}

bool searchStartCode() {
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

bool loadTop() {
  if (!ipuBitsEnsure(32)) return false;
  hw.ipu.top.lo = ipuBitsPeek32();
  hw.ipu.top.hi &= ~kRegisterBusy;
  hw.ipu.cmd.hi &= ~kRegisterBusy;
  return true;
}

void resetDcPredictors() {
  const s16 start = static_cast<s16>(128 << mpegDecoder.intraDcPrecision);
  for (s16& predictor : mpegDecoder.dcPredictor) predictor = start;
}

}  // namespace ipu
