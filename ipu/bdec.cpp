#include "ipu/bdec.h"

#include <cstring>

#include "ipu/block_decoder.h"
#include "ipu/block_output.h"
#include "ipu/clear_buffer.h"
#include "ipu/coded_block_pattern.h"
#include "ipu/decode_command_steps.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "ipu/ipu_shim.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/vlc_header_tables.h"

namespace ipu {

namespace {

enum BdecPhase : s32 { kStart = 0, kPrime = 1, kDecode = 2, kOutput = 3, kStartCode = 4, kTopLoad = 5 };

constexpr u32 kMacroblockQuadwords = 48;
constexpr int kBlocks = 6;

int componentOf(int block) { return block < 4 ? 0 : block - 3; }

// Blocks from the one the entry names on (that one resuming); false when a
// block waits for input, with the entry naming it.
bool decodeBlocks() {
  s32& entry = progress.step[1];
  const bool intra = (mpegDecoder.macroblockModes & kMbIntra) != 0;
  const bool fieldDct = (mpegDecoder.macroblockModes & kMbFieldDct) != 0;
  if (entry == 0) {
    if (intra) {
      mpegDecoder.codedBlockPattern = 0x3F;
    } else {
      // Phase 1 secured 32 bits and nothing was taken since.
      const CbpEntry cbp = decodeCodedBlockPattern(ipuBitsPeek32());
      ipuBitsAdvance(cbp.length);
      mpegDecoder.codedBlockPattern = cbp.pattern;
    }
  }
  const int first = entry == 0 ? 0 : entry - 1;
  for (int block = first; block < kBlocks; ++block) {
    const bool resuming = entry != 0 && block == first;
    if (intra) {
      if (decodeIntraBlock(componentOf(block), resuming) == BlockDecode::Suspended) {
        entry = block + 1;
        return false;
      }
      storeIntraBlock(block, fieldDct);
    } else if (mpegDecoder.codedBlockPattern & (0x20 >> block)) {
      if (decodeNonIntraBlock(resuming) == BlockDecode::Suspended) {
        entry = block + 1;
        return false;
      }
      storeNonIntraBlock(block, fieldDct);
    }
  }
  if (intra) {
    const u8* in = &mpegDecoder.yuv8.y[0][0];
    s16* out = &mpegDecoder.yuv16.y[0][0];
    for (size_t i = 0; i < sizeof mpegDecoder.yuv8; ++i) out[i] = in[i];
  }
  return true;
}

}  // namespace

bool bdecBody() {
  s32& phase = progress.step[0];
  switch (phase) {
    case kStartCode:
    case kTopLoad:
      break;
    case kStart:
      if (mpegDecoder.dcReset) resetDcPredictors();
      hw.ipu.ctrl.lo &= ~kCtrlEcd;
      hw.ipu.top.lo = 0;
      clearBuffer(mpegDecoder.yuv8);
      clearBuffer(mpegDecoder.yuv16);
      [[fallthrough]];
    case kPrime:
      if (!ipuBitsEnsure(32)) {
        phase = kPrime;
        return false;
      }
      [[fallthrough]];
    case kDecode:
      phase = kDecode;
      if (!outputGateOpen()) {
        coreFlags.waitingForOutput = true;
        return false;
      }
      if (!decodeBlocks()) return false;
      hw.ipu.ctrl.lo &= ~kCtrlScd;
      ctrlCbp = static_cast<u32>(mpegDecoder.codedBlockPattern);
      mpegDecoder.outputRemaining = kMacroblockQuadwords;
      mpegDecoder.outputPosition = kOutputYuv16;
      [[fallthrough]];
    case kOutput:
      switch (pushMacroblock(bdecPacing)) {
        case MacroblockPush::Deferred:  // the first output of a command waits once
        case MacroblockPush::Partial:
          phase = kOutput;
          return false;
        case MacroblockPush::Pushed:  // the rest waits until the FIFO has been read
          phase = kStartCode;
          return false;
        case MacroblockPush::NothingLeft:
          break;
      }
      break;
    default:
      return true;
  }
  if (!startCodeThenTop(&phase, kStartCode, kTopLoad)) return false;
  bdecPacing = true;
  hw.ipu.top.hi &= ~kRegisterBusy;
  hw.ipu.cmd.hi &= ~kRegisterBusy;
  return true;
}

}  // namespace ipu
