#include "ipu/ipu_registers.h"

#include <algorithm>
#include <cstring>

#include "ipu/clear_buffer.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_dma.h"
#include "ipu/ipu_fifo.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/mpeg_tables.h"
#include "ipu/shim_events.h"
#include "ipu/shim_host_calls.h"

namespace ipu {

namespace {

// Bits a CTRL write may change: RST, PCT, MP1, QST, IVF, AS, IDP.
constexpr u32 kCtrlWritable = 0x47F30000;
// Bits a CTRL write keeps: BUSY and the status half.
constexpr u32 kCtrlKeptOnWrite = 0x8000FFFF;
// Bits the soft reset keeps: CBP, IDP, AS, IVF, QST, MP1, PCT.
constexpr u32 kCtrlKeptOnSoftReset = 0x07F33F00;
constexpr u32 kInvalidIdp = 3;
constexpr u32 kIdp9Bits = 1;
constexpr s16 kDcPredictorStart = 128;
// An IDEC or BDEC command starts its work this long after the write.
constexpr s32 kDecodeStartCycles = 64;

u32 registerOffset(u32 address) { return address & 0xFF; }

u32 ctrlField(const State& s, u32 shift, u32 mask) { return (s.registers.ctrl.lo & mask) >> shift; }

// CTRL with the output FIFO's count in OFC: the count is never taken from
// the register, which a raw store may have changed.
u32 ctrlWithOutputCount(const State& s) {
  return (s.registers.ctrl.lo & ~kCtrlOfcMask) | (outputFifoQuadwords(s) << kCtrlOfcShift);
}

u64 cmdRegister64(const State& s) { return static_cast<u64>(s.registers.cmd.hi) << 32 | s.registers.cmd.lo; }

bool commandKeepsResult(const State& s) {
  const u32 code = s.progress.command >> 28;
  return code == kVdec || code == kFdec;
}

// CMD.DATA shows the next 32 bits of the stream, unless VDEC or FDEC left
// their result there. The peek may move quadwords into the bit buffer.
void refreshCmdData(State& s) {
  if (commandKeepsResult(s)) return;
  if (!ipuBitsEnsure(s, 32)) return;
  s.registers.cmd.lo = ipuBitsPeek32(s);
}

// Ends whatever the command in progress was doing and makes `command` the
// one in progress. A block left half decoded (the command abandoned while
// it waited for input) keeps its coefficients in the decoder's block, where
// the next intra block, which sets only entry 0, would find them: it is
// cleared with the rest. Every decode starts with a command write, so this
// also covers a soft reset in between.
void dropCommandInProgress(State& s, u32 command) {
  s.progress = IpuCommandProgress{};
  s.progress.command = command;
  clearBuffer(s.decoder.dctBlock);
}

void takeStreamParameters(State& s) {
  s.decoder.mpeg1 = (s.registers.ctrl.lo & kCtrlMp1) ? 1 : 0;
  s.decoder.qScaleType = (s.registers.ctrl.lo & kCtrlQst) ? 1 : 0;
  s.decoder.intraVlcFormat = (s.registers.ctrl.lo & kCtrlIvf) ? 1 : 0;
  s.decoder.alternateScan = (s.registers.ctrl.lo & kCtrlAs) != 0;
  s.decoder.intraDcPrecision = static_cast<s32>(ctrlField(s, kCtrlIdpShift, kCtrlIdpMask));
}

void writeIdec(State& s, u32 v) {
  ipuBitsAdvance(s, v & 0x3F);
  s.registers.ctrl.lo = (s.registers.ctrl.lo & ~kCtrlPctMask) | (1u << kCtrlPctShift);
  s.decoder.pictureCodingType = 1;
  takeStreamParameters(s);
  s.decoder.dcReset = 1;
  s.decoder.quantiserScale = static_cast<s32>((v >> 16) & 0x1F);  // raw; see applyIdecQscFix
  s.decoder.framePredFrameDct = (v >> 24) & 1 ? 0 : 1;
  s.decoder.signOffset = (v >> 25) & 1;
  s.decoder.ditherEnable = (v >> 26) & 1;
  s.decoder.outputFormat = (v >> 27) & 1;
  s.registers.top.hi |= kRegisterBusy;
}

void writeBdec(State& s, u32 v) {
  ipuBitsAdvance(s, v & 0x3F);
  s.decoder.pictureCodingType = 1;
  takeStreamParameters(s);
  s.decoder.quantiserScale = quantiserScaleOf(v >> 16, s.decoder.qScaleType != 0);
  s.decoder.dcReset = (v >> 26) & 1;
  const bool intra = (v >> 27) & 1;
  const bool fieldDct = (v >> 25) & 1;
  s.decoder.macroblockModes = (intra ? 1 : 2) | (fieldDct ? 0x20 : 0);
  std::memset(&s.decoder.yuv8, 0, sizeof s.decoder.yuv8);
  std::memset(&s.decoder.yuv16, 0, sizeof s.decoder.yuv16);
  s.registers.top.hi |= kRegisterBusy;
}

void writeCommand(State& s, u32 v) {
  s.registers.ctrl.lo &= ~(kCtrlEcd | kCtrlScd);
  dropCommandInProgress(s, v);

  const u32 code = v >> 28;
  switch (code) {
    case kBclr:
      ipuInputFifoClear(s);
      resetBitstream(s);
      s.bits.bp = v & 0x7F;
      s.registers.cmd.hi &= ~kRegisterBusy;
      raiseIntcInterrupt(s, kIpuInterruptLine);
      s.registers.ctrl.lo &= ~kCtrlBusy;
      return;
    case kSetth:
      s.threshold0 = static_cast<u16>(v & 0x1FF);
      s.threshold1 = static_cast<u16>((v >> 16) & 0x1FF);
      raiseIntcInterrupt(s, kIpuInterruptLine);
      s.registers.ctrl.lo &= ~kCtrlBusy;
      return;
    case kIdec: writeIdec(s, v); break;
    case kBdec: writeBdec(s, v); break;
    case kVdec:
    case kFdec:
      ipuBitsAdvance(s, v & 0x3F);
      s.registers.cmd.hi |= kRegisterBusy;
      s.registers.top.hi |= kRegisterBusy;
      break;
    case kSetiq: ipuBitsAdvance(s, v & 0x3F); break;
    default: break;  // SETVQ, CSC, PACK and codes without a command
  }
  s.registers.ctrl.lo |= kCtrlBusy;

  if (code == kIdec || code == kBdec) {
    s.flags.waitingForOutput = s.flags.waitingForInput = false;
    if (!eventPending(s, IpuProcess)) ipuScheduleEvent(s, IpuProcess, kDecodeStartCycles);
  } else {
    ipuCommandWorker(s);
  }
}

void writeCtrl(State& s, u32 value) {
  u32& ctrl = s.registers.ctrl.lo;
  ctrl = (ctrl & kCtrlKeptOnWrite) | (value & kCtrlWritable);
  if (ctrlField(s, kCtrlIdpShift, kCtrlIdpMask) == kInvalidIdp) {
    ipuLogInfo(s, "IPU Invalid Intra DC Precision, switching to 9 bits");
    ctrl = (ctrl & ~kCtrlIdpMask) | (kIdp9Bits << kCtrlIdpShift);
  }
  if (ctrl & kCtrlRst) ipuResetCore(s);
}

}  // namespace

u32 ipuReadRegister32(State& s, u32 address) {
  const u32 offset = registerOffset(address);
  switch (offset) {
    case kCmdOffset: refreshCmdData(s); return s.registers.cmd.lo;
    case kCtrlOffset: {
      u32 ctrl = ctrlWithOutputCount(s) & ~(kCtrlIfcMask | kCtrlCbpMask);
      ctrl |= (s.bits.ifc & kCtrlIfcMask) | ((s.ctrlCbp & 0x3F) << kCtrlCbpShift);
      s.registers.ctrl.lo = ctrl;
      return ctrl;
    }
    case kBpOffset:
      s.registers.bp.lo = (s.bits.bp & 0x7F) | (s.bits.ifc << 8) | (s.bits.fp << 16);
      return s.registers.bp.lo;
    default: {
      u32 word;
      loadRegisterBytes(s, offset, &word, 4);
      return word;
    }
  }
}

u64 ipuReadRegister64(State& s, u32 address) {
  const u32 offset = registerOffset(address);
  if (offset == kCmdOffset) {
    refreshCmdData(s);
    return cmdRegister64(s);
  }
  u64 value;
  loadRegisterBytes(s, offset, &value, 8);
  if (offset == kCtrlOffset) {
    value = (value & ~static_cast<u64>(kCtrlOfcMask)) | (outputFifoQuadwords(s) << kCtrlOfcShift);
  }
  return value;
}

bool ipuWriteRegister32(State& s, u32 address, u32 value) {
  switch (address & 0xFFF) {
    case kCtrlOffset: writeCtrl(s, value); return false;
    case kCmdOffset: writeCommand(s, value); return false;
    default: return true;
  }
}

bool ipuWriteRegister64(State& s, u32 address, u64 value) {
  if ((address & 0xFFF) != kCmdOffset) return true;
  writeCommand(s, static_cast<u32>(value));
  return false;
}

void storeRegisterBytes(State& s, u32 offset, const void* bytes, u32 size) {
  const u32 inPage = std::min(size, static_cast<u32>(sizeof s.registers) - offset);
  std::memcpy(reinterpret_cast<u8*>(&s.registers) + offset, bytes, inPage);
  std::memcpy(s.registersBeyond, static_cast<const u8*>(bytes) + inPage, size - inPage);
}

void loadRegisterBytes(const State& s, u32 offset, void* bytes, u32 size) {
  const u32 inPage = std::min(size, static_cast<u32>(sizeof s.registers) - offset);
  std::memcpy(bytes, reinterpret_cast<const u8*>(&s.registers) + offset, inPage);
  std::memcpy(static_cast<u8*>(bytes) + inPage, s.registersBeyond, size - inPage);
}

void ipuResetAll(State& s) {
  s.registers.cmd.lo = s.registers.cmd.hi = 0;
  s.registers.ctrl.lo = s.registers.ctrl.hi = 0;
  s.registers.bp.lo = s.registers.bp.hi = 0;
  s.registers.top.lo = s.registers.top.hi = 0;
  resetBitstream(s);
  resetMpegDecoderState(s.decoder);
  s.flags = CoreFlags{};
  ipuFifoResetAll(s);
  resetCommandProgress(s);
  ipu1ResetChainState(s);
}

void ipuResetCore(State& s) {
  ipuFifoSoftReset(s);
  resetBitstream(s);
  s.ctrlCbp = 0;
  s.threshold0 = s.threshold1 = 0;
  if (s.decoder.intraDcPrecision == 0) {
    for (s16& predictor : s.decoder.dcPredictor) predictor = kDcPredictorStart;
  }
  s.registers.ctrl.lo &= kCtrlKeptOnSoftReset;
  s.registers.top.lo = 0;
  resetCommandProgress(s);
  s.registers.cmd.lo = s.registers.cmd.hi = 0;
  raiseIntcInterrupt(s, kIpuInterruptLine);
}

}  // namespace ipu
