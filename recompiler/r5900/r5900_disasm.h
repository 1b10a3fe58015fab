#pragma once

#include <cstdint>
#include <string>

namespace r5900 {

// One line of disassembly for `word` at guest `address`: the mnemonic, one
// space, and the operands separated by commas ("daddu v1,a0,a1"), with the
// usual aliases (nop, move, li, b, beqz, ...). Branch and jump targets are
// absolute addresses. A word that is no R5900 instruction reads
// ".word 0x..." . Stateless and thread-safe.
std::string disassemble(uint32_t word, uint32_t address);

}  // namespace r5900
