#include "ipu/ipu_bitstream.h"

namespace ipu {

IpuBitstream bits;

namespace {

// Once bp has left slot 0, slot 1 becomes slot 0. A slot 0 that never
// received its quadword (the skip outran an empty FIFO) still has it to
// come: it is dropped then, and the one after it fills slot 0.
void slideIfPastSlot0() {
  if (bits.bp < kSlotBits) return;
  bits.bp -= kSlotBits;
  if (bits.fp == 2) {
    std::memcpy(bits.buffer, bits.buffer + 16, 16);
    bits.fp = 1;
  } else {
    if (bits.fp == 0) bits.slot0ReadPast = true;
    bits.fp = bitsPopInto(bits.buffer) ? 1 : 0;
  }
}

}  // namespace

void ipuBitsAdvance(u32 n) {
  bitsFillTo(bits.bp + n);
  bits.bp += n;  // even when the FIFO fell short
  slideIfPastSlot0();
}

void ipuBitsAlign() {
  bits.bp = (bits.bp + 7) & ~7u;
  bitsFillTo(bits.bp);
  slideIfPastSlot0();
}

void resetBitstream() { std::memset(&bits, 0, sizeof bits); }

}  // namespace ipu
