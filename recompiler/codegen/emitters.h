#pragma once

#include <cstdint>
#include <string>

#include "codegen/code_generator.h"
#include "records/instruction.h"

// One statement per guest instruction, by instruction family. Each family
// lives in a file of its own; an instruction a family does not translate
// becomes the generator's run-time throw (emitUnhandled).

// emit_integer.cpp: every primary opcode outside the families below
// (immediates, loads and stores, jumps' and branches' comments), SPECIAL
// and REGIMM.
std::string emitPrimary(CodeGenerator& gen, const Instruction& inst, ConstAddress constAddress);
std::string emitSpecial(CodeGenerator& gen, const Instruction& inst);
std::string emitRegimm(CodeGenerator& gen, const Instruction& inst);

// Loads and stores (emit_integer.cpp). An address is special when it lies
// outside plain main memory (boot ROM, scratchpad, hardware registers, VU
// memories, GS registers, kernel segments 2 and 3); a known constant address
// there always goes through the runtime.
bool isSpecialAddress(uint32_t address);
std::string formatLoad(const Instruction& inst, ConstAddress constAddress, int width, const std::string& address);
std::string formatStore(const Instruction& inst, ConstAddress constAddress, int width, const std::string& address,
                        const std::string& value);

// emit_cop0_fpu.cpp: COP0 (opcode 16) and COP1 (opcode 17).
std::string emitCop0(CodeGenerator& gen, const Instruction& inst);
std::string emitFpu(CodeGenerator& gen, const Instruction& inst);

// emit_mmi.cpp: the multimedia instructions (opcode 28).
std::string emitMmi(CodeGenerator& gen, const Instruction& inst);

// emit_vu0.cpp: COP2, VU0 in macro mode (opcode 18).
std::string emitCop2(CodeGenerator& gen, const Instruction& inst);
