#pragma once

#include <string>
#include <vector>

#include "records/function.h"
#include "records/instruction.h"

class CodeGenerator;

// The complete C++ text of one recompiled guest function: the include block
// when it becomes a file of its own, the signature, the entry switch over
// its resume points, then one position line, comment line and statement per
// instruction, with labels where execution may arrive, every branch or jump
// rendered together with its delay slot, and the GIF DMA kick's four stores
// replaced by one runtime call.
std::string renderFunctionBody(CodeGenerator& generator, const Function& function,
                               const std::vector<Instruction>& instructions, bool withIncludes);
