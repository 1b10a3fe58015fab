#include <fmt/format.h>

#include "codegen/emitters.h"

std::string emitMmi(CodeGenerator& gen, const Instruction& inst) {
    return gen.emitUnhandled(inst, fmt::format("Unhandled MMI instruction: function 0x{:X}", inst.function));
}
