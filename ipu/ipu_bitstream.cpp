#include "ipu/ipu_bitstream.h"

namespace ipu {

namespace {

// Once bp has left slot 0, slot 1 becomes slot 0. A slot 0 that never
// received its quadword (the skip outran an empty FIFO) still has it to
// come: it is dropped then, and the one after it fills slot 0.
void slideIfPastSlot0(State& s) {
  IpuBitstream& bits = s.bits;
  if (bits.bp < kSlotBits) return;
  bits.bp -= kSlotBits;
  if (bits.fp == 2) {
    std::memcpy(bits.buffer, bits.buffer + 16, 16);
    bits.fp = 1;
  } else {
    if (bits.fp == 0) bits.slot0ReadPast = true;
    bits.fp = bitsPopInto(s, bits.buffer) ? 1 : 0;
  }
}

}  // namespace

void ipuBitsAdvance(State& s, u32 n) {
  bitsFillTo(s, s.bits.bp + n);
  s.bits.bp += n;  // even when the FIFO fell short
  slideIfPastSlot0(s);
}

void ipuBitsAlign(State& s) {
  s.bits.bp = (s.bits.bp + 7) & ~7u;
  bitsFillTo(s, s.bits.bp);
  slideIfPastSlot0(s);
}

void resetBitstream(State& s) { s.bits = IpuBitstream{}; }

}  // namespace ipu
