// What a random form means: the instructions (mnemonic and operands) that
// its bytes must decode to, written from the forms' documented behaviour,
// not from the encoder.
#pragma once

#include <string>
#include <vector>

#include "tests/common/emitter/property_forms.h"

namespace emitter_property {

struct ExpectedMemory {
  bool absolute = false;
  s64 address = 0;  // absolute operands: the address reached
  Register base = x86Emitter::NoRegister;
  Register index = x86Emitter::NoRegister;
  s32 scale = 1;
  s64 displacement = 0;
  s32 bits = 0;  // operand size to check; 0 = implied by the instruction
};

struct ExpectedOperand {
  enum class Type { Reg, Mem, Imm } type;
  Register reg = x86Emitter::NoRegister;
  ExpectedMemory mem;
  s64 imm = 0;
};

struct ExpectedInstruction {
  std::string name;
  std::vector<ExpectedOperand> operands;
  bool sourcesInEitherOrder = false;  // a commutative VEX operation: operands 1 and 2
};

std::vector<ExpectedInstruction> ExpectedInstructions(const Form& form, u8* buffer);

}  // namespace emitter_property
