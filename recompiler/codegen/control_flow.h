#pragma once

#include <string>

#include "codegen/function_analysis.h"
#include "records/function.h"
#include "records/instruction.h"

class CodeGenerator;

// A branch or jump together with its delay slot: the conditional branches
// with their likely forms, J and JAL (a label inside the function, a call
// of a generated function, a runtime handler named by a relocation, or a
// hand-over to the runtime's dispatch), and JR and JALR (a switch over a
// recognised jump table, then the dispatch). Entering at the delay slot
// runs only the slot. `delaySlotText`, when given, is the slot's statement
// ready-made (the GIF kick's call).
std::string renderBranch(CodeGenerator& generator, const Instruction& branch, const Instruction& delaySlot,
                         const Function& function, const FunctionAnalysis& analysis, const std::string* delaySlotText);
