#include <fmt/format.h>

#include "codegen/emitters.h"

std::string emitCop2(CodeGenerator& gen, const Instruction& inst) {
    return gen.emitUnhandled(inst, fmt::format("Unhandled COP2 format: 0x{:X}", inst.rs));
}
