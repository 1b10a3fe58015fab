#include "ipu/block_decoder.h"

#include <cstring>

#include "ipu/dequant.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/mpeg_tables.h"

namespace ipu {

const IpuDctEntry* pendingDctEntry = nullptr;

namespace {

// Resume state in the command progress.
s32& dcPending() { return progress.step[3]; }
s32& position() { return progress.step[4]; }
s32& valuePending() { return progress.step[5]; }

// The next n bits (n <= 32), which an ensure step has made available, consumed.
u32 takeBits(u32 n) {
  const u32 v = ipuBitsPeek32() >> (32 - n);
  ipuBitsAdvance(n);
  return v;
}
s32 takeSigned(u32 n) {
  const u32 v = takeBits(n);
  return static_cast<s32>(v << (32 - n)) >> (32 - n);
}

// Escape level of MPEG-1: one signed byte, or two bytes for the long forms.
s32 takeMpeg1EscapeLevel() {
  const u32 first = takeBits(8);
  const u32 second = ipuMpeg1EscapeHasSecondByte(first) ? takeBits(8) : 0;
  return ipuMpeg1EscapeLevel(first, second);
}

// The DC differential, added to the component's predictor. The whole code
// (size code and size bits) must be in the buffer before any of it is
// consumed: a DC code can take 21 bits, more than the 16 of the first
// ensure (the longest is 10 + 11 bits), and taking the size bits from an
// underfilled buffer would read stale bytes and lose the place in the
// stream.
bool decodeDc(int component) {
  if (!ipuBitsEnsure(16)) return false;
  const IpuDcSizeEntry dc = ipuLookupDcSize(ipuBitsPeek32() >> 16, component != 0);
  if (!ipuBitsEnsure(u32(dc.length) + dc.size)) return false;
  ipuBitsAdvance(dc.length);
  s32 differential = 0;
  if (dc.size != 0) {
    const s32 v = static_cast<s32>(takeBits(dc.size));
    differential = (v >> (dc.size - 1)) ? v : v - ((1 << dc.size) - 1);
  }
  s16& predictor = mpegDecoder.dcPredictor[component];
  predictor = static_cast<s16>(predictor + differential);
  mpegDecoder.dctBlock[0] = static_cast<s16>(predictor * (1 << (3 - mpegDecoder.intraDcPrecision)));
  return true;
}

const u8* scanTable() {
  return mpegDecoder.alternateScan ? ipuAlternateScan.data() : ipuZigzagScan.data();
}

BlockDecode suspend(s32 keptPosition, bool codeTaken) {
  position() = keptPosition;
  valuePending() = codeTaken ? 1 : 0;
  return BlockDecode::Suspended;
}

BlockDecode finish() {
  position() = 0;
  valuePending() = 0;
  dcPending() = 0;
  return BlockDecode::Finished;
}

// The code step shared by both decoders: reads the code at scan position i
// and moves i on by its run.
enum class CodeStep { Coefficient, BlockEnds, Starved };
CodeStep readCode(IpuDctTable table, s32& i) {
  if (!ipuBitsEnsure(16)) return CodeStep::Starved;
  const IpuDctEntry* e = ipuLookupDct(ipuBitsPeek32() >> 16, table);
  if (e == nullptr) return CodeStep::BlockEnds;  // no valid code: nothing consumed
  pendingDctEntry = e;
  ipuBitsAdvance(e->length);
  if (e->run == kIpuDctEndOfBlock) return CodeStep::BlockEnds;
  i += e->run == kIpuDctEscape ? static_cast<s32>(takeBits(6)) : e->run;
  return i >= 64 ? CodeStep::BlockEnds : CodeStep::Coefficient;
}

}  // namespace

BlockDecode ipuDecodeIntraBlock(int component, bool resuming) {
  if (!resuming || dcPending()) {
    dcPending() = 0;
    if (!decodeDc(component)) {
      dcPending() = 1;
      return BlockDecode::Suspended;
    }
  }
  const bool mpeg1 = mpegDecoder.mpeg1 != 0;
  const IpuDctTable table = mpegDecoder.intraVlcFormat && !mpeg1 ? IpuDctTable::B15 : IpuDctTable::B14;
  const u8* scan = scanTable();
  const s32 q = mpegDecoder.quantiserScale;
  s32 i = position() + 1;
  bool codeTaken = valuePending() != 0;
  for (;;) {
    if (!codeTaken) {
      const CodeStep step = readCode(table, i);
      if (step == CodeStep::Starved) return suspend(i - 1, false);
      if (step == CodeStep::BlockEnds) return finish();
    }
    if (!ipuBitsEnsure(16)) return suspend(i - 1, true);
    const s32 w = mpegDecoder.intraMatrix[i];
    s32 v;
    if (pendingDctEntry->run == kIpuDctEscape) {
      const s32 level = mpeg1 ? takeMpeg1EscapeLevel() : takeSigned(12);
      v = ipuDequantIntraEscape(level, w, q, mpeg1);
    } else {
      const bool negative = takeBits(1) != 0;
      v = ipuDequantIntraTable(pendingDctEntry->level, w, q, mpeg1, negative);
    }
    mpegDecoder.dctBlock[scan[i]] = static_cast<s16>(v);
    codeTaken = false;
    ++i;
  }
}

BlockDecode ipuDecodeNonIntraBlock(bool resuming) {
  if (!resuming) std::memset(mpegDecoder.dctBlock, 0, sizeof mpegDecoder.dctBlock);
  const bool mpeg1 = mpegDecoder.mpeg1 != 0;
  const u8* scan = scanTable();
  const s32 q = mpegDecoder.quantiserScale;
  s32 i = position();
  bool codeTaken = valuePending() != 0;
  for (;;) {
    if (!codeTaken) {
      const CodeStep step = readCode(i == 0 ? IpuDctTable::B14First : IpuDctTable::B14, i);
      if (step == CodeStep::Starved) return suspend(i, false);
      if (step == CodeStep::BlockEnds) return finish();
    }
    if (!ipuBitsEnsure(16)) return suspend(i, true);
    const s32 w = mpegDecoder.nonIntraMatrix[i];
    s32 v;
    if (pendingDctEntry->run == kIpuDctEscape) {
      const s32 level = mpeg1 ? takeMpeg1EscapeLevel() : takeSigned(12);
      v = ipuDequantNonIntraEscape(level, w, q, mpeg1);
    } else {
      const bool negative = takeBits(1) != 0;
      v = ipuDequantNonIntraTable(pendingDctEntry->level, w, q, negative);
    }
    mpegDecoder.dctBlock[scan[i]] = static_cast<s16>(v);
    codeTaken = false;
    ++i;
  }
}

}  // namespace ipu
