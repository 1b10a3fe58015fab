#pragma once

#include <cstdint>
#include <string>

#include "records/instruction.h"

// Splits guest words into Instruction records and classifies them for the
// code generator. Holds no state: one instance serves the whole run and may
// be used from any thread at once.
class R5900Decoder {
 public:
  // `keepText` off (low-memory mode) leaves `text` empty.
  Instruction decodeInstruction(uint32_t address, uint32_t word, bool keepText = true) const;
  // The stored text, or the word disassembled afresh when none was kept.
  std::string getDisassembly(const Instruction& instruction) const;
};
