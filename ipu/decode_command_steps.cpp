/*
 * Moves a decoded macroblock out and closes the command, in steps whose return values tell the
 * caller whether to go on or come back later. Pushes repeat until nothing remains; then the
 * start-code search may set a flag in CTRL, and the TOP load clears the busy bits. The output
 * counters and the caller's phase number hold the place between calls.
 */
#include "ipu/decode_command_steps.h"

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "ipu/shim_channel_control.h"
#include "ipu/shim_events.h"
#include "ipu/mpeg_decoder_state.h"

namespace ipu {

bool outputGateOpen(State& s) {
  const DmaChannelRegisters& ch3 = s.ipu0Dma;
  return (ch3.chcr.value & kChcrStr) != 0 && outputFifoQuadwords(s) == 0 && ch3.qwc.value != 0;
}

MacroblockPush pushMacroblock(State& s, bool& pacing) {
  if (pacing) {
    s.flags.waitingForOutput = s.flags.waitingForInput = false;
    pacing = false;
    if (!eventPending(s, IpuProcess)) ipuScheduleEvent(s, IpuProcess, 64);
    return MacroblockPush::Deferred;
  }
  // Position and remaining count quadwords, hence the factor 16 in the byte address.
  const u32 n =
      ipuOutputFifoWrite(s, outputAreaBytes(s.decoder) + 16 * s.decoder.outputPosition, s.decoder.outputRemaining);
  s.decoder.outputPosition += n;
  s.decoder.outputRemaining -= n;
  if (s.decoder.outputRemaining != 0) {
    s.flags.waitingForOutput = true;
    return MacroblockPush::Partial;
  }
  if (n == 0) return MacroblockPush::NothingLeft;
  s.flags.waitingForOutput = true;
  return MacroblockPush::Pushed;
}

bool startCodeThenTop(State& s, s32* phase, s32 startCodePhase, s32 topLoadPhase) {
  // A resume in the TOP phase skips the search, which has already finished.
  if (*phase != topLoadPhase && !searchStartCode(s)) {
    *phase = startCodePhase;
    return false;
  }
  if (!loadTop(s)) {
    *phase = topLoadPhase;
    return false;
  }
  return true;
}

bool searchStartCode(State& s) {
  if (!ipuBitsEnsure(s, 8)) return false;
  if ((ipuBitsPeek32(s) >> 24) != 0) return true;
  ipuBitsAlign(s);
  for (;;) {
    if (!ipuBitsEnsure(s, 24)) return false;
    const u32 prefix = ipuBitsPeek32(s) >> 8;
    if (prefix == 0) {
      // After this skip the next 16 bits are still zero, so a search that then runs short passes
      // the zero-byte test again when repeated.
      ipuBitsAdvance(s, 8);
      continue;
    }
    s.registers.ctrl.lo |= prefix == 1 ? kCtrlScd : kCtrlEcd;
    return true;
  }
}

bool loadTop(State& s) {
  if (!ipuBitsEnsure(s, 32)) return false;
  s.registers.top.lo = ipuBitsPeek32(s);
  s.registers.top.hi &= ~kRegisterBusy;
  s.registers.cmd.hi &= ~kRegisterBusy;
  return true;
}

void resetDcPredictors(State& s) {
  // Precision 0 gives 128, precision 2 gives 512.
  const s16 start = static_cast<s16>(128 << s.decoder.intraDcPrecision);
  for (s16& predictor : s.decoder.dcPredictor) predictor = start;
}

}  // namespace ipu
