/*
 * Runs BDEC as a state machine that stops whenever input or output holds it up. bdecBody returns
 * false with its phase kept in progress.step[0], and the next call jumps to that phase and falls
 * through the later ones. decodeBlocks resumes the same way per block through step[1], and
 * finishes the whole macroblock before pushMacroblock sends any of it. The busy bits drop only
 * once startCodeThenTop has succeeded.
 */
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
#include "ipu/shim_events.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/vlc_header_tables.h"

namespace ipu {

namespace {

enum BdecPhase : s32 { kStart = 0, kPrime = 1, kDecode = 2, kOutput = 3, kStartCode = 4, kTopLoad = 5 };

// (256 + 64 + 64) samples of 2 bytes are 768 bytes, or 48 x 16.
constexpr u32 kMacroblockQuadwords = 48;
constexpr int kBlocks = 6;

// Blocks 0-3 share predictor 0; block 4 gives 1 and block 5 gives 2.
int componentOf(int block) { return block < 4 ? 0 : block - 3; }

// Blocks from the one the entry names on (that one resuming); false when a
// block waits for input, with the entry naming it.
bool decodeBlocks(State& s) {
  s32& entry = s.progress.step[1];
  const bool intra = (s.decoder.macroblockModes & kMbIntra) != 0;
  const bool fieldDct = (s.decoder.macroblockModes & kMbFieldDct) != 0;
  if (entry == 0) {
    if (intra) {
      s.decoder.codedBlockPattern = 0x3F;
    } else {
      // Phase 1 secured 32 bits and nothing was taken since.
      const CbpEntry cbp = decodeCodedBlockPattern(ipuBitsPeek32(s));
      ipuBitsAdvance(s, cbp.length);
      s.decoder.codedBlockPattern = cbp.pattern;
    }
  }
  // If block 2 waited, entry is 3: the loop restarts at 2 with resuming set, and block 3 starts
  // fresh. A nonzero entry also keeps the pattern code from being consumed twice.
  const int first = entry == 0 ? 0 : entry - 1;
  for (int block = first; block < kBlocks; ++block) {
    const bool resuming = entry != 0 && block == first;
    if (intra) {
      if (decodeIntraBlock(s, componentOf(block), resuming) == BlockDecode::Suspended) {
        entry = block + 1;
        return false;
      }
      storeIntraBlock(s, block, fieldDct);
    } else if (s.decoder.codedBlockPattern & (0x20 >> block)) {
      // Bit 5 of the pattern is block 0 and bit 0 is block 5, so 0x24 codes blocks 0 and 3.
      if (decodeNonIntraBlock(s, resuming) == BlockDecode::Suspended) {
        entry = block + 1;
        return false;
      }
      storeNonIntraBlock(s, block, fieldDct);
    }
  }
  // Output is taken from yuv16, so intra samples are widened into it; the flat copy needs both
  // buffers to order their samples alike.
  if (intra) {
    const u8* in = &s.decoder.yuv8.y[0][0];
    s16* out = &s.decoder.yuv16.y[0][0];
    for (size_t i = 0; i < sizeof s.decoder.yuv8; ++i) out[i] = in[i];
  }
  return true;
}

}  // namespace

bool bdecBody(State& s) {
  s32& phase = s.progress.step[0];
  switch (phase) {
    case kStartCode:
    case kTopLoad: break;
    case kStart:
      if (s.decoder.dcReset) resetDcPredictors(s);
      s.registers.ctrl.lo &= ~kCtrlEcd;
      s.registers.top.lo = 0;
      clearBuffer(s.decoder.yuv8);
      clearBuffer(s.decoder.yuv16);
      [[fallthrough]];
    case kPrime:
      if (!ipuBitsEnsure(s, 32)) {
        // Resuming here keeps the resets and clears above from running twice.
        phase = kPrime;
        return false;
      }
      [[fallthrough]];
    case kDecode:
      phase = kDecode;
      if (!outputGateOpen(s)) {
        s.flags.waitingForOutput = true;
        return false;
      }
      if (!decodeBlocks(s)) return false;
      s.registers.ctrl.lo &= ~kCtrlScd;
      s.ctrlCbp = static_cast<u32>(s.decoder.codedBlockPattern);
      s.decoder.outputRemaining = kMacroblockQuadwords;
      s.decoder.outputPosition = kOutputYuv16;
      [[fallthrough]];
    case kOutput:
      switch (pushMacroblock(s, s.bdecPacing)) {
        case MacroblockPush::Deferred:  // the first output of a command waits once
        case MacroblockPush::Partial: phase = kOutput; return false;
        case MacroblockPush::Pushed:  // the rest waits until the FIFO has been read
          phase = kStartCode;
          return false;
        case MacroblockPush::NothingLeft: break;
      }
      break;
    default: return true;
  }
  if (!startCodeThenTop(s, &phase, kStartCode, kTopLoad)) return false;
  s.bdecPacing = true;
  s.registers.top.hi &= ~kRegisterBusy;
  s.registers.cmd.hi &= ~kRegisterBusy;
  return true;
}

}  // namespace ipu
