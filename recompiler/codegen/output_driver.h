#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/function.h"
#include "frontend/instruction.h"

class CodeGenerator;
class DiagnosticsReport;

// What rendering a function reads besides the generator; shared read-only
// by the main thread and every output worker.
struct RenderContext {
    const std::map<uint32_t, std::string>* wrapperTexts = nullptr;
    const std::unordered_map<uint32_t, std::vector<Instruction>>* decodedInstructions = nullptr;
    DiagnosticsReport* report = nullptr;
};

// The text of one function with output: a recompiled function through the
// generator, a stub or skipped one as its wrapper. withIncludes when the
// text becomes a file of its own. A failure is recorded under "codegen"
// and thrown on.
std::string renderFunction(const RenderContext& context, CodeGenerator& generator, const Function& function,
                           bool withIncludes);

// The number of output workers: 1 in low-memory mode, else the configured
// count, else one less than the hardware threads (at least 1).
unsigned outputWorkerCount(bool lowMemoryMode, unsigned configured, unsigned hardwareThreads);
// How many functions may be handed out or wait for their turn at once.
inline std::size_t maxInFlight(unsigned workers) {
    return workers * 2u > workers + 1u ? workers * 2u : workers + 1u;
}

// Writes one generated file whole. False after recording the failure under
// "file".
bool writeToFile(const std::string& path, const std::string& text, DiagnosticsReport& report);
