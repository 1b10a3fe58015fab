#include "ipu/ipu_registers.h"

#include <cstring>

#include "ipu/clear_buffer.h"
#include "ipu/ipu_shim.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_dma.h"
#include "ipu/ipu_fifo.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/mpeg_tables.h"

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

u32 ipuPageOffset(u32 address) { return address & 0xFF; }

u8* ipuPageBytes() { return reinterpret_cast<u8*>(&hw) + kIpuPageOffset; }

u32 ctrlField(u32 shift, u32 mask) { return (hw.ipu.ctrl.lo & mask) >> shift; }

// CTRL with the output FIFO's count in OFC: the count is never taken from
// the register, which a raw store may have changed.
u32 ctrlWithOutputCount() {
  return (hw.ipu.ctrl.lo & ~kCtrlOfcMask) | (outputFifoQuadwords() << kCtrlOfcShift);
}

u64 cmdRegister64() { return static_cast<u64>(hw.ipu.cmd.hi) << 32 | hw.ipu.cmd.lo; }

bool commandKeepsResult() {
  const u32 code = progress.command >> 28;
  return code == kVdec || code == kFdec;
}

// CMD.DATA shows the next 32 bits of the stream, unless VDEC or FDEC left
// their result there. The peek may move quadwords into the bit buffer.
void refreshCmdData() {
  if (commandKeepsResult()) return;
  if (!ipuBitsEnsure(32)) return;
  hw.ipu.cmd.lo = ipuBitsPeek32();
}

// Ends whatever the command in progress was doing and makes `command` the
// one in progress. A block left half decoded (the command abandoned while
// it waited for input) keeps its coefficients in the decoder's block, where
// the next intra block, which sets only entry 0, would find them: it is
// cleared with the rest. Every decode starts with a command write, so this
// also covers a soft reset in between.
void dropCommandInProgress(u32 command) {
  std::memset(&progress, 0, sizeof progress);
  progress.command = command;
  clearBuffer(mpegDecoder.dctBlock);
}

void takeStreamParameters() {
  mpegDecoder.mpeg1 = (hw.ipu.ctrl.lo & kCtrlMp1) ? 1 : 0;
  mpegDecoder.qScaleType = (hw.ipu.ctrl.lo & kCtrlQst) ? 1 : 0;
  mpegDecoder.intraVlcFormat = (hw.ipu.ctrl.lo & kCtrlIvf) ? 1 : 0;
  mpegDecoder.alternateScan = (hw.ipu.ctrl.lo & kCtrlAs) != 0;
  mpegDecoder.intraDcPrecision = static_cast<s32>(ctrlField(kCtrlIdpShift, kCtrlIdpMask));
}

void writeIdec(u32 v) {
  ipuBitsAdvance(v & 0x3F);
  hw.ipu.ctrl.lo = (hw.ipu.ctrl.lo & ~kCtrlPctMask) | (1u << kCtrlPctShift);
  mpegDecoder.pictureCodingType = 1;
  takeStreamParameters();
  mpegDecoder.dcReset = 1;
  mpegDecoder.quantiserScale = static_cast<s32>((v >> 16) & 0x1F);  // raw; see applyIdecQscFix
  mpegDecoder.framePredFrameDct = (v >> 24) & 1 ? 0 : 1;
  mpegDecoder.signOffset = (v >> 25) & 1;
  mpegDecoder.ditherEnable = (v >> 26) & 1;
  mpegDecoder.outputFormat = (v >> 27) & 1;
  hw.ipu.top.hi |= kRegisterBusy;
}

void writeBdec(u32 v) {
  ipuBitsAdvance(v & 0x3F);
  mpegDecoder.pictureCodingType = 1;
  takeStreamParameters();
  mpegDecoder.quantiserScale = quantiserScaleOf(v >> 16, mpegDecoder.qScaleType != 0);
  mpegDecoder.dcReset = (v >> 26) & 1;
  const bool intra = (v >> 27) & 1;
  const bool fieldDct = (v >> 25) & 1;
  mpegDecoder.macroblockModes = (intra ? 1 : 2) | (fieldDct ? 0x20 : 0);
  std::memset(&mpegDecoder.yuv8, 0, sizeof mpegDecoder.yuv8);
  std::memset(&mpegDecoder.yuv16, 0, sizeof mpegDecoder.yuv16);
  hw.ipu.top.hi |= kRegisterBusy;
}

void writeCommand(u32 v) {
  hw.ipu.ctrl.lo &= ~(kCtrlEcd | kCtrlScd);
  dropCommandInProgress(v);

  const u32 code = v >> 28;
  switch (code) {
    case kBclr:
      ipuInputFifoClear();
      resetBitstream();
      bits.bp = v & 0x7F;
      hw.ipu.cmd.hi &= ~kRegisterBusy;
      raiseIntcInterrupt(kIpuInterruptLine);
      hw.ipu.ctrl.lo &= ~kCtrlBusy;
      return;
    case kSetth:
      threshold0 = static_cast<u16>(v & 0x1FF);
      threshold1 = static_cast<u16>((v >> 16) & 0x1FF);
      raiseIntcInterrupt(kIpuInterruptLine);
      hw.ipu.ctrl.lo &= ~kCtrlBusy;
      return;
    case kIdec: writeIdec(v); break;
    case kBdec: writeBdec(v); break;
    case kVdec:
    case kFdec:
      ipuBitsAdvance(v & 0x3F);
      hw.ipu.cmd.hi |= kRegisterBusy;
      hw.ipu.top.hi |= kRegisterBusy;
      break;
    case kSetiq: ipuBitsAdvance(v & 0x3F); break;
    default: break;  // SETVQ, CSC, PACK and codes without a command
  }
  hw.ipu.ctrl.lo |= kCtrlBusy;

  if (code == kIdec || code == kBdec) {
    coreFlags.waitingForOutput = coreFlags.waitingForInput = false;
    if (!eventPending(IpuProcess)) ipuScheduleEvent(IpuProcess, kDecodeStartCycles);
  } else {
    ipuCommandWorker();
  }
}

void writeCtrl(u32 value) {
  u32& ctrl = hw.ipu.ctrl.lo;
  ctrl = (ctrl & kCtrlKeptOnWrite) | (value & kCtrlWritable);
  if (ctrlField(kCtrlIdpShift, kCtrlIdpMask) == kInvalidIdp) {
    ipuLogInfo("IPU Invalid Intra DC Precision, switching to 9 bits");
    ctrl = (ctrl & ~kCtrlIdpMask) | (kIdp9Bits << kCtrlIdpShift);
  }
  if (ctrl & kCtrlRst) ipuResetCore();
}

}  // namespace

u32 ipuReadRegister32(u32 address) {
  const u32 offset = ipuPageOffset(address);
  switch (offset) {
    case kCmdOffset:
      refreshCmdData();
      return hw.ipu.cmd.lo;
    case kCtrlOffset: {
      u32 ctrl = ctrlWithOutputCount() & ~(kCtrlIfcMask | kCtrlCbpMask);
      ctrl |= (bits.ifc & kCtrlIfcMask) | ((ctrlCbp & 0x3F) << kCtrlCbpShift);
      hw.ipu.ctrl.lo = ctrl;
      return ctrl;
    }
    case kBpOffset:
      hw.ipu.bp.lo = (bits.bp & 0x7F) | (bits.ifc << 8) | (bits.fp << 16);
      return hw.ipu.bp.lo;
    default: {
      u32 word;
      std::memcpy(&word, ipuPageBytes() + offset, 4);
      return word;
    }
  }
}

u64 ipuReadRegister64(u32 address) {
  const u32 offset = ipuPageOffset(address);
  if (offset == kCmdOffset) {
    refreshCmdData();
    return cmdRegister64();
  }
  u64 value;
  std::memcpy(&value, ipuPageBytes() + offset, 8);
  if (offset == kCtrlOffset) {
    value = (value & ~static_cast<u64>(kCtrlOfcMask)) | (outputFifoQuadwords() << kCtrlOfcShift);
  }
  return value;
}

bool ipuWriteRegister32(u32 address, u32 value) {
  switch (address & 0xFFF) {
    case kCtrlOffset: writeCtrl(value); return false;
    case kCmdOffset: writeCommand(value); return false;
    default: return true;
  }
}

bool ipuWriteRegister64(u32 address, u64 value) {
  if ((address & 0xFFF) != kCmdOffset) return true;
  writeCommand(static_cast<u32>(value));
  return false;
}

void ipuResetAll() {
  hw.ipu.cmd.lo = hw.ipu.cmd.hi = 0;
  hw.ipu.ctrl.lo = hw.ipu.ctrl.hi = 0;
  hw.ipu.bp.lo = hw.ipu.bp.hi = 0;
  hw.ipu.top.lo = hw.ipu.top.hi = 0;
  resetBitstream();
  resetMpegDecoderState();
  coreFlags = CoreFlags{};
  ipuFifoResetAll();
  resetCommandProgress();
  ipu1ResetChainState();
}

void ipuResetCore() {
  ipuFifoSoftReset();
  resetBitstream();
  ctrlCbp = 0;
  threshold0 = threshold1 = 0;
  if (mpegDecoder.intraDcPrecision == 0) {
    for (s16& predictor : mpegDecoder.dcPredictor) predictor = kDcPredictorStart;
  }
  hw.ipu.ctrl.lo &= kCtrlKeptOnSoftReset;
  hw.ipu.top.lo = 0;
  resetCommandProgress();
  hw.ipu.cmd.lo = hw.ipu.cmd.hi = 0;
  raiseIntcInterrupt(kIpuInterruptLine);
}

}  // namespace ipu
