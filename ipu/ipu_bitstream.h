// The bit reader between the input FIFO and the decoders: a two-quadword
// window on the stream (IpuBitstream) with a bit pointer, refilled a
// quadword at a time.
#pragma once

#include <cstring>

#include "common/types.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_state.h"

namespace ipu {

constexpr u32 kSlotBits = 128;

// The next quadword of the stream into slot; false: the FIFO ran dry.
inline bool bitsPopInto(State& s, u8* slot) {
  if (s.bits.slot0ReadPast) [[unlikely]] {
    if (ipuInputFifoPop(s, slot) == 0) return false;
    s.bits.slot0ReadPast = false;
  }
  return ipuInputFifoPop(s, slot) != 0;
}

// Refills slots from the input FIFO until the buffer holds bit end - 1.
// false: the FIFO ran dry first, and waitingForInput is set.
inline bool bitsFillTo(State& s, u32 end) {
  IpuBitstream& bits = s.bits;
  while (bits.fp * kSlotBits < end) {
    if (!bitsPopInto(s, bits.buffer + 16 * bits.fp)) {
      s.flags.waitingForInput = true;
      return false;
    }
    ++bits.fp;
  }
  return true;
}

// Makes n bits (n <= 64) available at bp; bp does not move. false: the
// FIFO ran dry (waitingForInput is set); the caller repeats the read later.
inline bool ipuBitsEnsure(State& s, u32 n) { return bitsFillTo(s, s.bits.bp + n); }

// The 40 bits from byte bp / 8 on, big-endian, in the top of a u64. The
// load reaches byte 22 at most (bp <= 127), inside the buffer.
inline u64 bitsWindowAt(const IpuBitstream& bits, u32 byteIndex) {
  u64 raw;
  std::memcpy(&raw, bits.buffer + byteIndex, 8);
  return __builtin_bswap64(raw);
}

// The 32 bits at bp; the first stream bit is bit 31. After ipuBitsEnsure(32).
inline u32 ipuBitsPeek32(const State& s) {
  const IpuBitstream& bits = s.bits;
  return static_cast<u32>((bitsWindowAt(bits, bits.bp >> 3) << (bits.bp & 7)) >> 32);
}

// The 64 bits at bp as 8 bytes in stream order. After ipuBitsEnsure(64).
inline void ipuBitsPeek64(const State& s, u8 out[8]) {
  const IpuBitstream& bits = s.bits;
  const u32 i = bits.bp >> 3;
  const u32 shift = bits.bp & 7;
  u64 v = bitsWindowAt(bits, i) << shift;
  if (shift != 0) v |= bits.buffer[i + 8] >> (8 - shift);
  v = __builtin_bswap64(v);
  std::memcpy(out, &v, 8);
}

// Consumes n bits (n <= 64), refilling as far as the FIFO allows; an empty
// FIFO only sets waitingForInput.
void ipuBitsAdvance(State& s, u32 n);
// Moves bp to the next byte boundary.
void ipuBitsAlign(State& s);
void resetBitstream(State& s);

}  // namespace ipu
