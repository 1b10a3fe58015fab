// Operands that the VU emitters share: a host variable by its absolute
// address, and the host register that holds a status-flag instance.
#pragma once

#include "common/emitter/operands.h"
#include "common/types.h"

// The `size`-byte memory operand at `address` (a host variable that lives
// as long as the generated code).
inline x86Emitter::IndirectOperand absolute(const void* address, s32 size) {
  return x86Emitter::IndirectOperand::Absolute(address).WithSize(size);
}

// Status-flag instance 0..3 lives in r12d..r15d while generated code runs.
inline x86Emitter::Register statusRegister(s32 instance) { return x86Emitter::Register{4, 12 + instance}; }
