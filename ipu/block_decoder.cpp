#include "ipu/block_decoder.h"

#include <algorithm>
#include <cstring>

#include "ipu/dct_short_codes.h"
#include "ipu/dequant.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/mpeg_tables.h"

namespace ipu {

namespace {

// Resume state in the command progress.
s32& dcPending(State& s) { return s.progress.step[3]; }
s32& position(State& s) { return s.progress.step[4]; }
s32& valuePending(State& s) { return s.progress.step[5]; }

// ipuBitsAdvance with its common case inline: when the buffer already holds
// the bits and the pointer stays in slot 0 there is nothing to refill or
// slide, and the pointer just moves.
inline void advance(State& s, u32 n) {
  const u32 end = s.bits.bp + n;
  if (end < kSlotBits && end <= s.bits.fp * kSlotBits) {
    s.bits.bp = end;
  } else {
    ipuBitsAdvance(s, n);
  }
}

// Bits the buffer holds from the pointer on. While a step's ensure asks for
// no more than these, it takes nothing from the input FIFO, and the step
// can read straight from a window.
inline u32 bitsHeld(const State& s) { return s.bits.fp * kSlotBits - s.bits.bp; }

// Bits straight from the stream, consumed as they are read; an ensure step
// has made them available.
struct StreamBits {
  State& s;
  u32 take(u32 n) {
    const u32 v = ipuBitsPeek32(s) >> (32 - n);
    advance(s, n);
    return v;
  }
};

// Bits from a window taken once; the caller consumes `used` afterwards.
struct WindowBits {
  u32 window;
  u32 used = 0;
  u32 take(u32 n) {
    const u32 v = (window << used) >> (32 - n);
    used += n;
    return v;
  }
};

template <typename Bits>
s32 takeSigned(Bits& b, u32 n) {
  return static_cast<s32>(b.take(n) << (32 - n)) >> (32 - n);
}

// Escape level of MPEG-1: one signed byte, or two bytes for the long forms.
template <typename Bits>
s32 takeMpeg1EscapeLevel(Bits& b) {
  const u32 first = b.take(8);
  const u32 second = mpeg1EscapeHasSecondByte(first) ? b.take(8) : 0;
  return mpeg1EscapeLevel(first, second);
}

// The value of the coefficient whose code is `e`, read and dequantised;
// w is the matrix entry at its scan position.
template <bool Intra, bool Mpeg1, typename Bits>
s32 readValue(Bits& b, const DctEntry* e, s32 w, s32 q) {
  if (e->run == kDctEscape) {
    const s32 level = Mpeg1 ? takeMpeg1EscapeLevel(b) : takeSigned(b, 12);
    return Intra ? dequantIntraEscape(level, w, q, Mpeg1) : dequantNonIntraEscape(level, w, q, Mpeg1);
  }
  const int negative = static_cast<int>(b.take(1));
  return dequantTableCode<Intra, Mpeg1>(e->level, w, q, negative);
}

// The DC differential, added to the component's predictor. The whole code
// (size code and size bits) must be in the buffer before any of it is
// consumed: a DC code can take more than the 16 bits of the first ensure
// (the longest is 10 + 11 bits), and taking the size bits from an
// underfilled buffer would read stale bytes and lose the place in the
// stream.
bool decodeDc(State& s, int component) {
  u32 v = 0;
  DcSizeEntry dc;
  const u32 held = bitsHeld(s);
  const u32 window = held >= 16 ? ipuBitsPeek32(s) : 0;
  if (held >= 16 && held >= (dc = lookupDcSize(window >> 16, component != 0)).length + u32(dc.size)) {
    // The whole code (at most 21 bits) is in the buffer: one window, consumed
    // at once.
    if (dc.size != 0) v = (window << dc.length) >> (32 - dc.size);
    advance(s, u32(dc.length) + dc.size);
  } else {
    if (!ipuBitsEnsure(s, 16)) return false;
    dc = lookupDcSize(ipuBitsPeek32(s) >> 16, component != 0);
    if (!ipuBitsEnsure(s, u32(dc.length) + dc.size)) return false;
    advance(s, dc.length);
    if (dc.size != 0) {
      StreamBits b{s};
      v = b.take(dc.size);
    }
  }
  s32 differential = 0;
  if (dc.size != 0) {
    const s32 value = static_cast<s32>(v);
    differential = (value >> (dc.size - 1)) ? value : value - ((1 << dc.size) - 1);
  }
  s16& predictor = s.decoder.dcPredictor[component];
  predictor = static_cast<s16>(predictor + differential);
  s.decoder.dctBlock[0] = static_cast<s16>(predictor * (1 << (3 - s.decoder.intraDcPrecision)));
  return true;
}

BlockDecode suspend(State& s, s32 keptPosition, bool codeTaken) {
  position(s) = keptPosition;
  valuePending(s) = codeTaken ? 1 : 0;
  return BlockDecode::Suspended;
}

BlockDecode finish(State& s) {
  position(s) = 0;
  valuePending(s) = 0;
  dcPending(s) = 0;
  return BlockDecode::Finished;
}

enum class LoadEnd { BlockEnded, LoadUsedUp, NeedsStep };

// The coefficients that one 64-bit load holds, from scan position *i on:
// the same steps as the resumable loop below, taken while the buffer holds
// every bit their ensures ask for, so that none of them takes from the
// input FIFO or can run short. A short code with its sign needs 16 bits
// after its code for the value step; any other coefficient 32 (the longest,
// an MPEG-1 escape, takes 28). The common short codes come from one lookup
// with their sign bit. The bits are consumed once, when the load is used
// up or the block ends. No value step here can wait for input, so
// pendingDctEntry, which carries a code across such a wait, is left alone.
// NeedsStep: the next coefficient must go through the resumable loop.
template <bool Intra, bool Mpeg1>
LoadEnd decodeFromOneLoad(State& s, s32* position, DctTable later, const u8* scan, const u8* matrix, s32 q) {
  s16* block = s.decoder.dctBlock;
  s32 i = *position;
  const u32 shift = s.bits.bp & 7;
  const u64 loaded = bitsWindowAt(s.bits, s.bits.bp >> 3) << shift;
  const u32 held = std::min(64 - shift, s.bits.fp * kSlotBits - s.bits.bp);
  u32 used = 0;
  LoadEnd end = LoadEnd::LoadUsedUp;
  for (;;) {
    const u32 left = held - used;
    if (left < 16) break;
    const DctTable table = !Intra && i == 0 ? DctTable::B14First : later;
    const u32 window = static_cast<u32>((loaded << used) >> 32);
    const ShortCode& code = lookupShortCode(window, table);
    if (code.run < kDctEndOfBlock && left >= 16u + code.length) {
      i += code.run;
      if (i >= 64) {
        used += code.length;
        end = LoadEnd::BlockEnded;
        break;
      }
      block[scan[i]] = static_cast<s16>(dequantTableCode<Intra, Mpeg1>(code.level, matrix[i], q, code.negative));
      used += code.length + 1u;
      ++i;
      continue;
    }
    if (code.run == kDctEndOfBlock) {
      used += code.length;
      end = LoadEnd::BlockEnded;
      break;
    }
    if (left < 32) {
      // Nothing read yet from this load: the resumable loop takes the
      // coefficient. Otherwise a fresh load may hold it.
      if (used == 0) end = LoadEnd::NeedsStep;
      break;
    }
    WindowBits b{window};
    const DctEntry* e = lookupDct(window >> 16, table);
    if (e == nullptr) {  // no valid code: nothing consumed
      end = LoadEnd::BlockEnded;
      break;
    }
    b.used = e->length;
    if (e->run == kDctEndOfBlock) {
      used += b.used;
      end = LoadEnd::BlockEnded;
      break;
    }
    i += e->run == kDctEscape ? static_cast<s32>(b.take(6)) : e->run;
    if (i >= 64) {
      used += b.used;
      end = LoadEnd::BlockEnded;
      break;
    }
    const s32 v = readValue<Intra, Mpeg1>(b, e, matrix[i], q);
    used += b.used;
    block[scan[i]] = static_cast<s16>(v);
    ++i;
  }
  if (used == 0 && end == LoadEnd::LoadUsedUp) end = LoadEnd::NeedsStep;
  advance(s, used);
  *position = i;
  return end;
}

// The AC coefficients from scan position i on (intra blocks from 1,
// non-intra from 0), starting with the value step when codeTaken. Intra
// blocks keep position i - 1 when they suspend, non-intra blocks i.
template <bool Intra, bool Mpeg1>
BlockDecode decodeCoefficients(State& s, s32 i, bool codeTaken) {
  const DctTable later = Intra && s.decoder.intraVlcFormat && !Mpeg1 ? DctTable::B15 : DctTable::B14;
  const u8* scan = s.decoder.alternateScan ? kAlternateScan.data() : kZigzagScan.data();
  const u8* matrix = Intra ? s.decoder.intraMatrix : s.decoder.nonIntraMatrix;
  const s32 q = s.decoder.quantiserScale;
  s16* block = s.decoder.dctBlock;
  const s32 keep = Intra ? 1 : 0;
  for (;;) {
    if (!codeTaken && bitsHeld(s) >= 16) {
      const LoadEnd end = decodeFromOneLoad<Intra, Mpeg1>(s, &i, later, scan, matrix, q);
      if (end == LoadEnd::BlockEnded) return finish(s);
      if (end == LoadEnd::LoadUsedUp) continue;
    }
    const DctTable table = !Intra && i == 0 ? DctTable::B14First : later;
    if (!codeTaken) {
      // Code step.
      if (!ipuBitsEnsure(s, 16)) return suspend(s, i - keep, false);
      const DctEntry* e = lookupDct(ipuBitsPeek32(s) >> 16, table);
      if (e == nullptr) return finish(s);
      s.pendingDctEntry = e;
      advance(s, e->length);
      if (e->run == kDctEndOfBlock) return finish(s);
      StreamBits run{s};
      i += e->run == kDctEscape ? static_cast<s32>(run.take(6)) : e->run;
      if (i >= 64) return finish(s);
    }
    // Value step.
    if (!ipuBitsEnsure(s, 16)) return suspend(s, i - keep, true);
    StreamBits b{s};
    const s32 v = readValue<Intra, Mpeg1>(b, s.pendingDctEntry, matrix[i], q);
    codeTaken = false;
    block[scan[i]] = static_cast<s16>(v);
    ++i;
  }
}

template <bool Intra>
BlockDecode decodeCoefficients(State& s, s32 i, bool codeTaken) {
  return s.decoder.mpeg1 ? decodeCoefficients<Intra, true>(s, i, codeTaken)
                         : decodeCoefficients<Intra, false>(s, i, codeTaken);
}

}  // namespace

BlockDecode decodeIntraBlock(State& s, int component, bool resuming) {
  if (!resuming || dcPending(s)) {
    dcPending(s) = 0;
    if (!decodeDc(s, component)) {
      dcPending(s) = 1;
      return BlockDecode::Suspended;
    }
  }
  return decodeCoefficients<true>(s, position(s) + 1, valuePending(s) != 0);
}

BlockDecode decodeNonIntraBlock(State& s, bool resuming) {
  if (!resuming) std::memset(s.decoder.dctBlock, 0, sizeof s.decoder.dctBlock);
  return decodeCoefficients<false>(s, position(s), valuePending(s) != 0);
}

}  // namespace ipu
