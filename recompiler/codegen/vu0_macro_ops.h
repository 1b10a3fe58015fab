#pragma once

#include <string>

#include "codegen/code_generator.h"
#include "records/instruction.h"

// The statement of one COP2 instruction: the operation, then the MAC-flag
// update and the VF0 restore it calls for (the first form), or the
// operation alone (the second).
std::string translateCop2Instruction(CodeGenerator& gen, const Instruction& inst);
std::string translateCop2Body(CodeGenerator& gen, const Instruction& inst);

// One statement per VU0 macro-mode operation (COP2 with the CO bit set).
// Operands as the vector unit names them: ft/it = rt, fs/is = rd,
// fd/id = sa, bc = function & 3. The statements hold only the operation;
// the MAC-flag and VF0 lines are appended by the COP2 translator.

// A single-precision value as a C++ literal: "{:.9g}", ".0" when that shows
// neither point nor exponent, then "f"; infinities as INFINITY / -INFINITY.
std::string formatFloatLiteral(float value);

// Arithmetic families. op is one of "add", "sub", "mul", "madd", "msub",
// "max", "min".
std::string emitVu0Vector(const Instruction& inst, const std::string& op);     // VF[fs] op VF[ft] -> VF[fd]
std::string emitVu0Broadcast(const Instruction& inst, const std::string& op);  // lane bc of VF[ft]
std::string emitVu0Q(const Instruction& inst, const std::string& op);          // Q spread
std::string emitVu0I(const Instruction& inst, const std::string& op);          // I spread
// The same into the accumulator (op: "add", "sub", "mul", "madd", "msub").
std::string emitVu0AccVector(const Instruction& inst, const std::string& op);
std::string emitVu0AccBroadcast(const Instruction& inst, const std::string& op);
std::string emitVu0AccQ(const Instruction& inst, const std::string& op);
std::string emitVu0AccI(const Instruction& inst, const std::string& op);

std::string emitVOPMSUB(const Instruction& inst);
std::string emitVOPMULA(const Instruction& inst);
std::string emitVITOF(const Instruction& inst, int fractionBits);
std::string emitVFTOI(const Instruction& inst, int fractionBits);

std::string emitVIADD(const Instruction& inst);
std::string emitVISUB(const Instruction& inst);
std::string emitVIADDI(const Instruction& inst);
std::string emitVIAND(const Instruction& inst);
std::string emitVIOR(const Instruction& inst);
std::string emitVILWR(const Instruction& inst);
std::string emitVISWR(const Instruction& inst);
std::string emitVMTIR(const Instruction& inst);
std::string emitVMFIR(const Instruction& inst);
std::string emitVLQI(const Instruction& inst);
std::string emitVLQD(const Instruction& inst);
std::string emitVSQI(const Instruction& inst);
std::string emitVSQD(const Instruction& inst);

std::string emitVDIV(const Instruction& inst);
std::string emitVSQRT(const Instruction& inst);
std::string emitVRSQRT(const Instruction& inst);

std::string emitVRNEXT(const Instruction& inst);
std::string emitVRGET(const Instruction& inst);
std::string emitVRINIT(const Instruction& inst);
std::string emitVRXOR(const Instruction& inst);

std::string emitVCALLMS(const Instruction& inst);
std::string emitVCALLMSR(const Instruction& inst);
