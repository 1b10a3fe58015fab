/*
 * Fetches disassembly without storing it, so an instruction lacking text is disassembled on every
 * call.
 */
#include "records/instruction.h"

#include "r5900/r5900_disasm.h"

std::string disassemblyText(const Instruction& instruction) {
  if (!instruction.text.empty()) return instruction.text;
  return r5900::disassemble(instruction.raw, instruction.address);
}
