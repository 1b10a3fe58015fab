#pragma once

#include <cstdint>
#include <string>

#include "r5900/r5900_ids.h"

// One decoded 32-bit guest instruction. A plain value: copies are
// independent. The decoded body of a function is a vector of these in
// address order.
//
// Word layout (MIPS / R5900):
//   [31..26 opcode][25..21 rs][20..16 rt][15..11 rd][10..6 sa][5..0 function]
//   [31..26 opcode][25..21 rs][20..16 rt][15..0 immediate]
//   [31..26 opcode][25..0 target]
struct Instruction {
  uint32_t address = 0;
  uint32_t opcode = 0;
  uint32_t rs = 0;
  uint32_t rt = 0;
  uint32_t rd = 0;
  uint32_t sa = 0;
  uint32_t function = 0;
  uint32_t immediate = 0;  // bits 15..0, zero-extended
  int32_t simmediate = 0;  // bits 15..0, sign-extended
  uint32_t target = 0;     // bits 25..0
  uint32_t raw = 0;        // the whole word, after any configured patch
  // The instruction the word reads as (r5900::identify): what the code
  // generator switches on. The fields above give its operands.
  r5900::Id id = r5900::Id::Invalid;

  bool isMMI = false;  // opcode 28, the R5900 multimedia opcode
  bool isBranch = false;
  bool isJump = false;
  bool hasDelaySlot = false;

  bool hasMmio = false;      // a configured MMIO annotation exists for address
  uint32_t mmioAddress = 0;  // the annotated address, 0 without one

  std::string text;  // disassembly; empty in low-memory mode

  // VU0 macro-mode fields of COP2 operations (rs 16..31).
  uint8_t vectorField = 15;  // destination mask, bits 24..21; 15 (xyzw) otherwise
  uint8_t fsf = 0;           // source field selector, bits 22..21
  uint8_t ftf = 0;           // target field selector, bits 24..23

  bool writesGpr = false;       // writes a general-purpose register
  bool affectsControl = false;  // control flow, traps, HI/LO or system state
};

// The instruction's disassembly: the kept text, or the word disassembled
// afresh when none was kept (low-memory mode).
std::string disassemblyText(const Instruction& instruction);
