// A 16-byte constant vector that generated code reads as a memory operand,
// and that operand.
#pragma once

#include "common/emitter/operands.h"
#include "common/types.h"

struct alignas(16) mVUconstVector {
  u32 lanes[4];  // x first
};

inline x86Emitter::IndirectOperand mVUconstOperand(const mVUconstVector& c) {
  return x86Emitter::IndirectOperand::Absolute(&c).WithSize(16);
}
