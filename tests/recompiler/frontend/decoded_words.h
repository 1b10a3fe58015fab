#pragma once

// Instruction records made by the front end's decoder from raw words, for
// tests that need a function's decoded list without an ELF image.

#include <cstdint>
#include <vector>

#include "frontend/r5900_decoder.h"
#include "records/instruction.h"

namespace fixture {

// One word as the front end decodes it (without keeping its text, as in
// low-memory mode; the generator then asks the decoder for it).
inline Instruction decodeWord(uint32_t address, uint32_t word) {
  static const R5900Decoder decoder;
  return decoder.decodeInstruction(address, word, false);
}

inline std::vector<Instruction> decodeWords(uint32_t base, const std::vector<uint32_t>& words) {
  std::vector<Instruction> out;
  for (std::size_t i = 0; i < words.size(); ++i) out.push_back(decodeWord(base + 4 * uint32_t(i), words[i]));
  return out;
}

}  // namespace fixture
