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

// The number of output workers: 1 in low-memory mode, else the configured
// count, else one less than the hardware threads (at least 1).
unsigned outputWorkerCount(bool lowMemoryMode, unsigned configured, unsigned hardwareThreads);
// The files every run writes beside the function files.
inline const std::vector<std::string> kFixedFileNames = {"trnspiled_functions.h", "trnspiled_functions.cpp",
                                                         "register_functions.cpp", "trnspiled_stubs.h"};

// The file name of each function's own source file, in list order: its
// generated name (from outputNames) and ".cpp", shortened, and distinct
// from every other file of the output folder also where letter case does
// not count (Windows), and no Windows device name. Each name that had to
// change is reported under "output".
std::vector<std::string> functionFileNames(const std::vector<const Function*>& functions,
                                           const std::unordered_map<uint32_t, std::string>& outputNames,
                                           DiagnosticsReport& report);

// Writes one generated file whole. False after recording the failure under
// "file".
bool writeToFile(const std::string& path, const std::string& text, DiagnosticsReport& report);
