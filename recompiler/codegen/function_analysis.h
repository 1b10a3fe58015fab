#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "records/elf_types.h"
#include "records/function.h"
#include "records/instruction.h"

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

// The recompiled functions of a run as ranges, for the question "which
// function owns this address" that every call into another function asks.
// Built once from the function list; answers what a walk over the whole list
// would, in logarithmic time.
class OwnerRanges {
 public:
  explicit OwnerRanges(const std::vector<Function>& functions);
  // The start of the owner of `address`: among the recompiled functions
  // (not stubs, not skipped, not synthesized "entry_" ones) whose range
  // holds it, the one that starts last. False when none holds it.
  bool ownerStart(uint32_t address, uint32_t* start) const;

 private:
  std::vector<std::pair<uint32_t, uint32_t>> ranges_;  // (start, end), by start
  std::vector<uint32_t> reach_;                        // highest end up to each range
};

// The inputs of one analysis beyond the function itself.
struct AnalysisContext {
  const std::vector<Section>* sections = nullptr;
  // Configured tables: table address to sorted, duplicate-free targets.
  const std::unordered_map<uint32_t, std::vector<uint32_t>>* jumpTables = nullptr;
  DiagnosticsReport* report = nullptr;
  // Built from the function list handed to the analysis, when the caller
  // analyses many functions of one list; without it the list is walked.
  const OwnerRanges* owners = nullptr;
};

FunctionAnalysis analyzeFunctionBody(const Function& function, const std::vector<Instruction>& instructions,
                                     const std::vector<Function>* allFunctions, const AnalysisContext& context);
