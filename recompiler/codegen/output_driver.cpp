// The output stage of a run: names every function with output, renders the
// texts (on worker threads when there are several) and writes the generated
// files. Only the main thread writes; workers render into memory.
#include "codegen/output_driver.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "codegen/names.h"
#include "codegen/output_file.h"
#include "codegen/output_headers.h"
#include "codegen/render_pool.h"
#include "codegen/unique_file_names.h"
#include "records/diagnostics_report.h"
#include "records/dozoviiler_config.h"

namespace {

// Opens the combined file once, before the first function text. The _DEBUG condition is left for
// the compiler of the generated source to decide.
constexpr const char* kCombinedPreamble =
    "#include <stdexcept>\n#include <trnspiled_functions.h>\n\n#include \"ps2_runtime_macros.h\"\n"
    "#include \"ps2_runtime.h\"\n#include <trnspiled_stubs.h>\n#include \"ps2_syscalls.h\"\n"
    "#include \"ps2_stubs.h\"\n#ifdef _DEBUG\n#include \"ps2_log.h\"\n#endif\n\n";

// The folder of the last function file written: every file of a run goes
// to the same few folders, and asking the file system about the folder
// again for each of thousands of files costs a system call each time.
struct FolderCache {
  std::string lastFolder;
  // Tells an unused cache from one that holds the empty folder, which folderOf gives for a path
  // without a separator.
  bool valid = false;
};

// The result points into path and must not outlive it. Both separators count: "out/a.cpp" gives
// "out".
std::string_view folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
}

void writeFunctionFile(const std::string& path, const std::string& text, DiagnosticsReport& report,
                       FolderCache& folders) {
  // Fast path: the folder was there for the last file. Should the write
  // fail anyway (the folder vanished meanwhile), the full path below
  // creates it again and reports as it always does.
  if (folders.valid && folderOf(path) == folders.lastFolder && writeWholeFile(path, text, nullptr)) return;
  // Cleared before anything below can throw, so the cache never vouches for a folder whose last
  // write failed.
  folders.valid = false;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code failure;
    std::filesystem::create_directories(parent, failure);
    if (failure) throw std::filesystem::filesystem_error("create_directories", parent, failure);
  }
  // writeToFile records the reason under "file"; the exception then ends the stage and is recorded
  // under "output" by generateOutput.
  if (!writeToFile(path, text, report)) throw std::runtime_error("Failed to write function output: " + path);
  folders.lastFolder = std::string(folderOf(path));
  folders.valid = true;
}

std::string joinPath(const std::string& folder, const char* name) {
  return (std::filesystem::path(folder) / name).string();
}

// Every function with output gets its generated name; the generator and the
// layout (the entry function's name) learn them.
void nameFunctions(OutputStage& stage, CodeGenerator& generator) {
  std::vector<const Function*> named;
  for (const Function& function : stage.functions) {
    if (hasOutput(function)) named.push_back(&function);
  }
  // One name for two functions would lose one of them (one file, one
  // table slot) or not compile.
  std::vector<RenamedFunction> renamed;
  stage.outputNames = distinctOutputNames(named, &renamed);
  for (const RenamedFunction& r : renamed) {
    stage.report.warningAt("output", r.wanted, r.start,
                           fmt::format("Generated name {} is also that of the function at 0x{:x}; the "
                                       "function at 0x{:x} is named {}",
                                       r.wanted, r.other, r.start, r.given));
  }
  // The wrapper texts and the function header are made with this generator afterwards, so it must
  // know the names by now.
  generator.setFunctionNames(stage.outputNames);
  if (!stage.layout.valid) return;
  for (const Function& function : stage.functions) {
    if (function.start != stage.layout.entry) continue;
    const auto named = stage.outputNames.find(function.start);
    // An entry function without output has no generated name, so the layout gets its sanitized
    // guest name with no address: "_start" rather than "_start_0x100". When no function starts at
    // the entry address, the name in the layout stays as it was.
    stage.layout.entryFunctionName =
        named != stage.outputNames.end() ? named->second : sanitizeFunctionName(function.name);
    break;
  }
  generator.setLayout(stage.layout);
}

// Builds the wrapper of each stub or skipped function, keyed by start address. Call it after
// nameFunctions, since the generator is asked for the function's name.
void prepareWrapperTexts(OutputStage& stage, const CodeGenerator& generator) {
  stage.wrapperTexts.clear();
  for (const Function& function : stage.functions) {
    if (!function.isStub && !function.isSkipped) continue;
    stage.wrapperTexts[function.start] =
        stubWrapperText(function, generator.getFunctionName(function.start), stage.stubBindings);
  }
}

unsigned workerCount(const DozoviilerConfig& config) {
  // A negative setting counts as 0, which means not configured; cast directly, -1 would ask for
  // 4294967295 workers.
  const unsigned configured =
      config.output_worker_threads > 0 ? static_cast<unsigned>(config.output_worker_threads) : 0u;
  return outputWorkerCount(config.low_memory_mode, configured, std::thread::hardware_concurrency());
}

// "trnspiled_functions.cpp": every text after one preamble.
void writeCombinedFile(const OutputStage& stage, const OutputList& list, const RenderContext& context,
                       CodeGenerator& generator, unsigned workers) {
  // A throw before commit leaves an earlier combined file untouched: the text goes to a temporary
  // file that OutputFile removes on destruction.
  const std::string path = joinPath(stage.config.output, "trnspiled_functions.cpp");
  OutputFile file;
  if (!file.open(path, nullptr)) throw std::runtime_error("Failed to open combined output: " + path);
  if (!file.write(kCombinedPreamble)) throw std::runtime_error("Failed while writing combined output: " + path);
  renderAll(list, context, generator, workers, true, [&](std::size_t, std::string&& text) {
    // Two writes: appending to the text would copy all of it.
    if (!file.write(text) || !file.write("\n\n"))
      throw std::runtime_error("Failed while writing combined output: " + path);
  });
  if (!file.commit(nullptr)) throw std::runtime_error("Failed to finish combined output: " + path);
  stage.report.log("wrote combined output to " + quotedPath(path));
}

void writeFunctionFiles(const OutputStage& stage, const OutputList& list, const RenderContext& context,
                        CodeGenerator& generator, unsigned workers) {
  // The names are settled before the first file is written, because a clash can involve two
  // functions far apart in the list. They stay in list order, since the callback below finds its
  // path by index.
  std::vector<std::string> paths = functionFileNames(list, stage.outputNames, stage.report);
  for (std::string& path : paths) path = (std::filesystem::path(stage.config.output) / path).string();
  FolderCache folders;
  renderAll(list, context, generator, workers, false, [&](std::size_t index, std::string&& text) {
    writeFunctionFile(paths[index], text, stage.report, folders);
  });
  stage.report.log("wrote individual function files to " + stage.config.output);
}

void writeRegistration(OutputStage& stage, const CodeGenerator& generator) {
  const std::string registration = generator.generateRegistration(stage.functions);
  // The context handed to renderAll points to this map, so it may be emptied only once the
  // function texts are written.
  stage.wrapperTexts.clear();
  const std::string path = joinPath(stage.config.output, "register_functions.cpp");
  if (!writeToFile(path, registration, stage.report))
    throw std::runtime_error("Failed to write function registration file: " + path);
  stage.report.log("generated function registration file: " + quotedPath(path));
}

// Runs the steps in the order they depend on: names first, then wrappers and header, which use
// them, then the function texts, and last the registration source and stub header. A step that
// fails throws, so later files are not written while finished ones stay in the folder.
void writeAllFiles(OutputStage& stage) {
  if (!stage.generator) throw std::runtime_error("No code generator: the run was not initialized");
  CodeGenerator& generator = *stage.generator;
  const DozoviilerConfig& config = stage.config;
  nameFunctions(stage, generator);
  prepareWrapperTexts(stage, generator);
  if (!generateFunctionHeader(stage.functions, generator, config.output, stage.report))
    throw std::runtime_error("Failed to generate function header");

  // The same hasOutput test as in nameFunctions, so each function listed here has a generated
  // name.
  OutputList list;
  for (const Function& function : stage.functions) {
    if (hasOutput(function)) list.push_back(&function);
  }
  stage.report.addGeneratedFunctions(list.size());
  const unsigned workers = workerCount(config);
  if (list.size() >= 2 && workers > 1)
    stage.report.log(fmt::format("generating function output with {} worker(s)", workers));
  // Holds pointers into the stage, so neither map may change while workers render.
  const RenderContext context{&stage.wrapperTexts, &stage.decodedInstructions, &stage.report};
  if (config.single_file_output) {
    writeCombinedFile(stage, list, context, generator, workers);
  } else {
    writeFunctionFiles(stage, list, context, generator, workers);
  }
  stage.decodedInstructions.clear();

  writeRegistration(stage, generator);
  if (!generateStubHeader(stage.functions, generator, config.output, stage.report))
    throw std::runtime_error("Failed to generate stub header");
}

}  // namespace

// Low-memory mode wins over a configured count. With 8 hardware threads the default is 7; 0
// (unknown) and 1 both give 1, which also keeps 0 - 1 from wrapping.
unsigned outputWorkerCount(bool lowMemoryMode, unsigned configured, unsigned hardwareThreads) {
  if (lowMemoryMode) return 1;
  if (configured != 0) return configured;
  return hardwareThreads < 2 ? 1 : hardwareThreads - 1;
}

std::vector<std::string> functionFileNames(const std::vector<const Function*>& functions,
                                           const std::unordered_map<uint32_t, std::string>& outputNames,
                                           DiagnosticsReport& report) {
  std::vector<std::string> names;
  names.reserve(functions.size());
  const auto generatedName = [&](const Function& function) {
    const auto named = outputNames.find(function.start);
    return named != outputNames.end() ? named->second : std::string();
  };
  for (const Function* function : functions)
    names.push_back(functionFileName(generatedName(*function), function->name, function->start));
  // Generated names can still clash by letter case: "entry_100" from 0x100 to 0x140 and
  // "Entry_100" at 0x140 give "entry_100_0x140.cpp" and "Entry_100_0x140.cpp". The index in each
  // result is a position in functions, as names was filled in the same order.
  for (const RenamedFile& r : makeFileNamesDistinct(names, kFixedFileNames, kFunctionFileNameLimit)) {
    const Function& function = *functions[r.index];
    const std::string name = generatedName(function);
    // An empty clashesWith means no other file is involved and selects the device-name message.
    report.warningAt(
        "output", name.empty() ? function.name : name, function.start,
        r.clashesWith.empty()
            ? fmt::format("File name {} is a device name on Windows; the function is written to {}", r.wanted, r.given)
            : fmt::format("File name {} is also that of {} where letter case does not count; the "
                          "function is written to {}",
                          r.wanted, r.clashesWith, r.given));
  }
  return names;
}

bool writeToFile(const std::string& path, const std::string& text, DiagnosticsReport& report) {
  std::string error;
  if (writeWholeFile(path, text, &error)) return true;
  report.error("file", error);
  return false;
}

void generateOutput(OutputStage& stage) {
  try {
    writeAllFiles(stage);
  } catch (const std::exception& e) {
    // After a failed writeToFile the report holds two records, one under "file" with the reason
    // and this one. The bare throw below passes on the same exception with its type intact.
    stage.report.error("output", e.what());
    stage.report.print(std::cout);
    throw;
  }
}
