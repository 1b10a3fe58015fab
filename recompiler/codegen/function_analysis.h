#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/elf_types.h"
#include "frontend/function.h"
#include "frontend/instruction.h"

class DiagnosticsReport;

// What the text of one guest function needs beyond its instructions. Every
// resume point, fallback entry and jump-table target is also a label. The
// sets have no order; whoever writes text sorts.
struct FunctionAnalysis {
    std::unordered_set<uint32_t> labels;
    // Targets inside another recompiled function, not at its start.
    std::unordered_set<uint32_t> crossFunctionTargets;
    // Where execution may come back in: after calls and system calls, and
    // targets of backward branches.
    std::unordered_set<uint32_t> resumePoints;
    // Every instruction, when a register jump stays unresolved.
    std::unordered_set<uint32_t> fallbackEntries;
    // Targets inside the function of a JR/JALR whose jump table was found.
    std::unordered_map<uint32_t, std::vector<uint32_t>> jumpTableTargets;
};

// The inputs of one analysis beyond the function itself.
struct AnalysisContext {
    const std::vector<Section>* sections = nullptr;
    // Configured tables: table address to sorted, duplicate-free targets.
    const std::unordered_map<uint32_t, std::vector<uint32_t>>* jumpTables = nullptr;
    DiagnosticsReport* report = nullptr;
};

FunctionAnalysis analyzeFunctionBody(const Function& function, const std::vector<Instruction>& instructions,
                                     const std::vector<Function>* allFunctions, const AnalysisContext& context);
