#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/dozoviiler_config.h"
#include "records/elf_layout_info.h"
#include "records/function.h"
#include "records/instruction.h"

class CodeGenerator;
class DiagnosticsReport;

// What the output stage reads and fills, all of it owned by the run record.
// The stage names every function with output (outputNames), keeps the
// stub and skip wrappers in wrapperTexts while it writes and empties them
// again, sets the entry function's name in the layout, and empties
// decodedInstructions once the function texts are written.
struct OutputStage {
    const DozoviilerConfig& config;
    const std::vector<Function>& functions;
    const std::unordered_map<uint32_t, std::string>& stubBindings;
    std::unordered_map<uint32_t, std::vector<Instruction>>& decodedInstructions;
    std::map<uint32_t, std::string>& wrapperTexts;
    std::unordered_map<uint32_t, std::string>& outputNames;
    ElfLayoutInfo& layout;
    CodeGenerator* generator;  // null when the run was never initialized
    DiagnosticsReport& report;
};

// Writes the generated sources into the configured output folder: the
// function header, the function texts (rendered on worker threads), the
// registration source and the stub header, in this order. A failure is
// recorded under "output", the report is printed on standard output, and
// the failure is thrown on.
void generateOutput(OutputStage& stage);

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
