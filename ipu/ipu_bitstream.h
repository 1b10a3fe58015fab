// The bit reader between the input FIFO and the decoders: a two-quadword
// window on the stream with a bit pointer, refilled a quadword at a time.
// Stream bit p is bit 7 - (p mod 8) of buffer byte p / 8 (most significant
// bit first, bytes in memory order).
#pragma once

#include <cstring>

#include "common/types.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"

namespace ipu {

struct IpuBitstream {
  alignas(16) u8 buffer[32];  // slot 0, slot 1
  u32 bp;   // bit pointer into buffer, 0..127 between operations
  u32 ifc;  // quadwords in the input FIFO, 0..8
  u32 fp;   // slots of buffer holding data, 0..2
  // A skip went past slot 0 before its quadword arrived (the input FIFO was
  // empty): that quadword is already consumed, and is dropped when it comes.
  bool slot0ReadPast;
};
extern IpuBitstream bits;

constexpr u32 kSlotBits = 128;

// The next quadword of the stream into slot; false: the FIFO ran dry.
inline bool bitsPopInto(u8* slot) {
  if (bits.slot0ReadPast) [[unlikely]] {
    if (ipuInputFifoPop(slot) == 0) return false;
    bits.slot0ReadPast = false;
  }
  return ipuInputFifoPop(slot) != 0;
}

// Refills slots from the input FIFO until the buffer holds bit end - 1.
// false: the FIFO ran dry first, and waitingForInput is set.
inline bool bitsFillTo(u32 end) {
  while (bits.fp * kSlotBits < end) {
    if (!bitsPopInto(bits.buffer + 16 * bits.fp)) {
      coreFlags.waitingForInput = true;
      return false;
    }
    ++bits.fp;
  }
  return true;
}

// Makes n bits (n <= 64) available at bp; bp does not move. false: the
// FIFO ran dry (waitingForInput is set); the caller repeats the read later.
inline bool ipuBitsEnsure(u32 n) { return bitsFillTo(bits.bp + n); }

// The 40 bits from byte bp / 8 on, big-endian, in the top of a u64. The
// load reaches byte 22 at most (bp <= 127), inside the buffer.
inline u64 bitsWindowAt(u32 byteIndex) {
  u64 raw;
  std::memcpy(&raw, bits.buffer + byteIndex, 8);
  return __builtin_bswap64(raw);
}

// The 32 bits at bp; the first stream bit is bit 31. After ipuBitsEnsure(32).
inline u32 ipuBitsPeek32() {
  return static_cast<u32>((bitsWindowAt(bits.bp >> 3) << (bits.bp & 7)) >> 32);
}

// The 64 bits at bp as 8 bytes in stream order. After ipuBitsEnsure(64).
inline void ipuBitsPeek64(u8 out[8]) {
  const u32 i = bits.bp >> 3;
  const u32 s = bits.bp & 7;
  u64 v = bitsWindowAt(i) << s;
  if (s != 0) v |= bits.buffer[i + 8] >> (8 - s);
  v = __builtin_bswap64(v);
  std::memcpy(out, &v, 8);
}

// Consumes n bits (n <= 64), refilling as far as the FIFO allows; an empty
// FIFO only sets waitingForInput.
void ipuBitsAdvance(u32 n);
// Moves bp to the next byte boundary.
void ipuBitsAlign();
void resetBitstream();

}  // namespace ipu
