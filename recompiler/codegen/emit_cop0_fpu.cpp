#include <fmt/format.h>

#include "codegen/emitters.h"

std::string emitCop0(CodeGenerator& gen, const Instruction& inst) {
    return gen.emitUnhandled(inst, fmt::format("Unhandled COP0 instruction format: 0x{:X}", inst.rs));
}

std::string emitFpu(CodeGenerator& gen, const Instruction& inst) {
    return gen.emitUnhandled(
        inst, fmt::format("Unhandled FPU instruction: format 0x{:X}, function 0x{:X}", inst.rs, inst.function));
}
