#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/config_manager.h"
#include "records/diagnostics_report.h"
#include "records/dozoviiler_config.h"
#include "records/elf_layout_info.h"
#include "records/elf_types.h"
#include "records/function.h"
#include "records/instruction.h"

class CodeGenerator;
class ElfParser;
class R5900Decoder;

// The record of one recompiler run: it owns everything the run loads,
// learns and reports, from construction to the end of main. The stages run
// once each, in order: initialize, recompile, generateOutput.
class Trnspiler {
 public:
  explicit Trnspiler(const std::string& configPath);
  ~Trnspiler();
  Trnspiler(const Trnspiler&) = delete;
  Trnspiler& operator=(const Trnspiler&) = delete;

  // Loads the configuration and the ELF image and readies the code
  // generator. False (with the reason in the report) when the run cannot go on.
  bool initialize();
  // Decides stub, skip or recompile for every function and decodes the
  // recompiled ones. False only for a correctness-critical initializer
  // problem.
  bool recompile();
  // Writes the C++ sources; throws on failure after printing the report.
  void generateOutput();
  // The report on standard output.
  void printReport() const;

  // Decodes one function into decodedInstructions (may shorten its end).
  bool decodeFunction(Function& function);
  // Collects mid-function entry points and synthesizes functions for
  // configured entries that no function covers.
  void discoverAdditionalEntryPoints();

  // Components, created by initialize.
  ConfigManager configManager;
  std::unique_ptr<ElfParser> elfParser;
  std::unique_ptr<R5900Decoder> decoder;
  std::unique_ptr<CodeGenerator> codeGenerator;

  // Configuration and report of the run.
  DozoviilerConfig config;
  DiagnosticsReport report;

  // The guest image, as loaded and discovered.
  std::vector<Function> functions;
  std::vector<Symbol> symbols;
  std::vector<Section> sections;
  std::vector<Relocation> relocations;
  // Decoded body of every decoded function, by its start address.
  std::unordered_map<uint32_t, std::vector<Instruction>> decodedInstructions;

  // Configured lists, parsed once by initialize.
  std::unordered_map<std::string, bool> skipNames;
  std::unordered_set<uint32_t> skipAddresses;
  std::unordered_set<std::string> stubNames;
  std::unordered_set<uint32_t> stubAddresses;
  std::unordered_map<uint32_t, std::string> stubBindings;  // address -> handler name
  std::unordered_set<uint32_t> entryAddresses;
  // Words of the guest's .ctors/.init_array/.preinit_array tables.
  std::unordered_set<uint32_t> initializerTargets;

  // Output stage state.
  std::map<uint32_t, std::string> wrapperTexts;           // start -> stub/skip wrapper text
  std::unordered_map<uint32_t, std::string> outputNames;  // start -> generated name
  // Owner function start -> mid-function entry addresses.
  std::unordered_map<uint32_t, std::vector<uint32_t>> resumableEntries;
  ElfLayoutInfo layout;

 private:
  // Steps of initialize.
  void readConfiguredLists();
  bool loadImage();
  void readLayout();
  bool entryStartsAFunction();
  std::string entryPlace(uint32_t entry) const;
  void createCodeGenerator();
  std::unordered_map<uint32_t, std::string> relocationNames();
  void createOutputFolder() const;
  // Steps of recompile. The first two give the number of
  // correctness-critical failures they found; the decisions give whether
  // they settled the function.
  uint64_t addInitializerHandlers();
  bool anyFunctionRecompiled();
  uint64_t decideAndDecode(Function& function, uint64_t& decodeSkips);
  bool stubIfHandled(Function& function, bool initializer);
  bool skipIfRequested(Function& function, bool initializer);
};
