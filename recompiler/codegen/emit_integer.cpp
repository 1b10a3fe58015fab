#include <fmt/format.h>

#include "codegen/emitters.h"

std::string emitPrimary(CodeGenerator& gen, const Instruction& inst, ConstAddress) {
    return gen.emitUnhandled(inst, fmt::format("Unhandled opcode: 0x{:X}", inst.opcode));
}

std::string emitSpecial(CodeGenerator& gen, const Instruction& inst) {
    return gen.emitUnhandled(inst, fmt::format("Unhandled SPECIAL instruction: 0x{:X}", inst.function));
}

std::string emitRegimm(CodeGenerator& gen, const Instruction& inst) {
    return gen.emitUnhandled(inst, fmt::format("Unhandled REGIMM instruction: 0x{:X}", inst.rt));
}
