#include "frontend/trnspiler.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "codegen/output_driver.h"
#include "frontend/additional_entry_points.h"
#include "frontend/elf_layout.h"
#include "frontend/elf_parser.h"
#include "frontend/function_decoding.h"
#include "frontend/initializer_tables.h"
#include "frontend/r5900_decoder.h"
#include "frontend/stub_bindings.h"
#include "records/runtime_names.h"

Trnspiler::Trnspiler(const std::string& configPath) : configManager(configPath) {
  configManager.setDiagnostics(&report);
}

Trnspiler::~Trnspiler() = default;

void Trnspiler::printReport() const { report.print(std::cout); }

// ---- initialize ------------------------------------------------------------

bool Trnspiler::initialize() {
  try {
    report.log("parsing config");
    config = configManager.loadConfig();
    readConfiguredLists();

    report.log("parsing ELF");
    if (!loadImage()) return false;
    initializerTargets = initializerTableTargets(sections);
    if (functions.empty()) {
      report.error("elf", "No functions found in ELF file.");
      return false;
    }
    readLayout();
    if (!entryStartsAFunction()) return false;
    report.setElfStats(functions.size(), symbols.size(), sections.size(), relocations.size());
    report.log(fmt::format("extracted {} functions, {} symbols, {} sections, {} relocations", functions.size(),
                           symbols.size(), sections.size(), relocations.size()));

    createCodeGenerator();
    createOutputFolder();
    return true;
  } catch (const std::exception& e) {
    report.error("initialize", e.what());
    return false;
  }
}

// The skip, stubs and entry lists, each entry a name, an address or both.
void Trnspiler::readConfiguredLists() {
  skipNames.clear();
  skipAddresses.clear();
  stubNames.clear();
  stubAddresses.clear();
  stubBindings.clear();
  entryAddresses.clear();

  for (const std::string& entry : config.skip) {
    const StubSpec parsed = parseStubSpec(entry);
    if (!parsed.name.empty()) skipNames[parsed.name] = true;
    if (parsed.hasAddress) skipAddresses.insert(parsed.address);
  }
  for (const std::string& entry : config.stubs) {
    const StubSpec parsed = parseStubSpec(entry);
    if (!parsed.name.empty()) stubNames.insert(parsed.name);
    if (!parsed.hasAddress) continue;
    stubAddresses.insert(parsed.address);
    if (parsed.name.empty()) continue;
    const auto bound = stubBindings.find(parsed.address);
    if (bound != stubBindings.end() && bound->second != parsed.name) {
      report.warning("config", fmt::format("Multiple stub handler bindings for 0x{:x} (keeping latest '{}', "
                                           "previous '{}')",
                                           parsed.address, parsed.name, bound->second));
    }
    stubBindings[parsed.address] = parsed.name;
  }
  for (const std::string& entry : config.entries) {
    const StubSpec parsed = parseStubSpec(entry);
    if (!parsed.hasAddress) continue;
    if (parsed.address % 4 != 0) {
      report.warning("config", fmt::format("Ignored entry point at unaligned address 0x{:x} "
                                           "(entry_points or untracked_stubs)",
                                           parsed.address));
      continue;
    }
    entryAddresses.insert(parsed.address);
  }
}

// Loads the guest ELF (and the function map, when one is configured) and
// takes the parser's lists. False after recording why it could not.
bool Trnspiler::loadImage() {
  elfParser = std::make_unique<ElfParser>(config.input);
  elfParser->setDiagnostics(&report);
  if (!elfParser->parse()) {
    report.error("elf", "Failed to parse ELF file: " + config.input);
    return false;
  }
  if (!config.ghidra_output.empty()) elfParser->loadGhidraFunctionMap(config.ghidra_output);
  functions = elfParser->finalizeFunctions();
  symbols = elfParser->getSymbols();
  sections = elfParser->getSections();
  relocations = elfParser->getRelocations();
  return true;
}

// Entry point, BSS and gp, reported and kept for the code generator.
void Trnspiler::readLayout() {
  const uint32_t entry = static_cast<uint32_t>(elfParser->getEntryPoint());
  report.info("elf", fmt::format("ELF entry point: 0x{:x}", entry));
  const BssRange bss = bssRange(sections);
  const uint32_t gp = globalPointer(symbols);
  if (!bss.found) {
    report.info("elf", fmt::format("No BSS found, gp=0x{:x}", gp));
  } else {
    report.info("elf", fmt::format("BSS range: 0x{:x} - 0x{:x} (size 0x{:x}), gp=0x{:x}", bss.start, bss.end,
                                   bss.end - bss.start, gp));
  }
  if (!hasGlobalPointerSymbol(symbols)) report.warning("elf", "No symbol _gp: the global pointer (gp) is taken as 0");
  layout = elfLayout(entry, bss, gp);
}

// The function table names the entry function first; an entry point where
// no function starts would fail the run only once every file is written.
// A configured entry point there may still become a function of its own.
bool Trnspiler::entryStartsAFunction() {
  if (!layout.valid || entryAddresses.count(layout.entry) != 0) return true;
  for (const Function& function : functions) {
    if (function.start == layout.entry) return true;
  }
  report.error("elf", fmt::format("No function starts at the ELF entry point 0x{:x}: it lies {}; the run writes "
                                  "nothing",
                                  layout.entry, entryPlace(layout.entry)));
  return false;
}

// Where an entry point that starts no function lies, for the message.
std::string Trnspiler::entryPlace(uint32_t entry) const {
  if (entry % 4 != 0) return "off an instruction boundary";
  const Section* code = elfParser->findSection(entry);
  if (code == nullptr || !code->isCode) return "outside every code section";
  for (const Function& function : functions) {
    if (function.start < entry && entry < function.end)
      return fmt::format("inside function {} (0x{:x} - 0x{:x})", function.name, function.start, function.end);
  }
  return "in code where no function was found";
}

void Trnspiler::createCodeGenerator() {
  decoder = std::make_unique<R5900Decoder>();
  codeGenerator = std::make_unique<CodeGenerator>(symbols, &sections);
  codeGenerator->setDiagnostics(&report);
  codeGenerator->setRelocationNames(relocationNames());
  codeGenerator->setLayout(layout);
  codeGenerator->setJumpTables(config.jump_tables);
  codeGenerator->setEmitComments(true);
}

// The symbol named by the relocation at each patched address; the first
// name for an address wins, a different later one is reported.
std::unordered_map<uint32_t, std::string> Trnspiler::relocationNames() {
  std::unordered_map<uint32_t, std::string> names;
  names.reserve(relocations.size());
  for (const Relocation& relocation : relocations) {
    if (relocation.symbolName.empty()) continue;
    const auto [kept, inserted] = names.emplace(relocation.offset, relocation.symbolName);
    if (!inserted && kept->second != relocation.symbolName) {
      report.warning("relocation", fmt::format("multiple relocation symbols at 0x{:x} (keeping '{}', "
                                               "ignoring '{}')",
                                               relocation.offset, kept->second, relocation.symbolName));
    }
  }
  return names;
}

void Trnspiler::createOutputFolder() const {
  if (config.output.empty()) throw std::runtime_error("general.output is empty: it must name the output folder");
  std::error_code failure;
  std::filesystem::create_directories(config.output, failure);
  if (failure) {
    throw std::runtime_error(
        fmt::format("Cannot create the output folder {} (general.output): {}", config.output, failure.message()));
  }
}

// ---- recompile -------------------------------------------------------------

bool Trnspiler::recompile() {
  try {
    report.log(fmt::format("recompiling {} functions", functions.size()));
    uint64_t criticalFailures = addInitializerHandlers();
    // A binding whose address starts no function would otherwise be
    // dropped without a word: the user believes that code runs on the
    // handler.
    reportUnappliedStubBindings(functions, stubBindings, report);

    uint64_t decodeSkips = 0;
    // Most functions get a decoded body: size the map once.
    decodedInstructions.reserve(decodedInstructions.size() + functions.size());
    for (Function& function : functions) criticalFailures += decideAndDecode(function, decodeSkips);

    discoverAdditionalEntryPoints();
    if (decodeSkips != 0) {
      report.warning("decode",
                     fmt::format("Dozoviile completed with {} function(s) skipped due decode issues.", decodeSkips));
    }
    report.log("recompilation pass completed");
    if (!anyFunctionRecompiled()) return false;
    return criticalFailures == 0;
  } catch (const std::exception& e) {
    report.error("recompile", e.what());
    return false;
  }
}

// A run whose every function became a wrapper of the runtime writes sources
// that hold none of the game's code: that is a failure, said with why.
bool Trnspiler::anyFunctionRecompiled() {
  for (const Function& function : functions) {
    if (function.isDozoviiled && !function.isStub && !function.isSkipped) return true;
  }
  // A failed decode counts as a skip too.
  const DiagnosticCounters counts = report.counters();
  report.error("recompile",
               fmt::format("No function was recompiled: of {} function(s), {} became runtime stubs, "
                           "{} were skipped by the configuration and {} could not be decoded (see "
                           "the warnings above)",
                           functions.size(), counts.functionsStubbed,
                           counts.functionsSkipped - std::min(counts.functionsSkipped, counts.decodeFailures),
                           counts.decodeFailures));
  return false;
}

// Initializer-table entries that discovery did not turn into functions: the
// guest calls them before main, so each needs a handler or it is a
// correctness failure of the whole run.
uint64_t Trnspiler::addInitializerHandlers() {
  std::unordered_set<uint32_t> starts;
  starts.reserve(functions.size());
  for (const Function& function : functions) starts.insert(function.start);

  uint64_t failures = 0;
  for (const uint32_t target : initializerTargets) {
    if (starts.count(target) != 0) continue;
    const auto bound = stubBindings.find(target);
    if (bound != stubBindings.end() && classifyRuntimeName(bound->second) != 0) {
      Function synthesized;
      synthesized.name = "manual_initializer_" + bound->second;
      synthesized.start = target;
      synthesized.end = target + 4;
      functions.push_back(synthesized);
      report.info("correctness-critical", "Synthesized initializer entry for resolved handler '" + bound->second + "'");
    } else {
      report.noteCorrectnessFailure();
      report.errorAt("correctness-critical", ".ctors/.init_array", target,
                     "Initializer table target has no discovered guest function or manual handler");
      ++failures;
    }
  }
  return failures;
}

// Stub, skip or recompile, in this order of precedence: a known runtime
// handler beats a skip request, and an initializer is never skipped.
uint64_t Trnspiler::decideAndDecode(Function& function, uint64_t& decodeSkips) {
  report.noteFunctionProcessed();
  const bool initializer = isInitializerName(function.name) || initializerTargets.count(function.start) != 0;
  if (stubIfHandled(function, initializer) || skipIfRequested(function, initializer)) return 0;

  if (decodeFunction(function)) {
    function.isStub = false;
    function.isSkipped = false;
    function.isDozoviiled = true;
    report.noteDozoviiled();
    return 0;
  }
  report.noteDecodeFailure();
  report.noteSkipped();
  function.isSkipped = true;
  ++decodeSkips;
  if (initializer) {
    report.noteCorrectnessFailure();
    report.errorAt("correctness-critical", function.name, function.start,
                   "Initializer could not be recompiled and has no resolved manual handler");
    return 1;
  }
  report.warningAt("decode", function.name, function.start, "Skipping function due decode failure");
  return 0;
}

// A function named by the stubs list, at a stubbed address, or named like a
// runtime library handler becomes a stub when the runtime has its handler.
bool Trnspiler::stubIfHandled(Function& function, bool initializer) {
  const bool candidate = stubAddresses.count(function.start) != 0 || stubNames.count(function.name) != 0 ||
                         isRuntimeStubName(function.name);
  if (!candidate) return false;
  std::string handler = function.name;
  if (const auto bound = stubBindings.find(function.start); bound != stubBindings.end() && !bound->second.empty()) {
    handler = bound->second;
  }
  if (classifyRuntimeName(handler) != 0) {
    function.isStub = true;
    function.isSkipped = false;
    report.noteStub();
    return true;
  }
  if (initializer) report.noteCorrectnessFallback();
  report.warningAt("stub", function.name, function.start,
                   "Configured stub has no runtime handler; recompiling the original guest function");
  return false;
}

bool Trnspiler::skipIfRequested(Function& function, bool initializer) {
  if (skipAddresses.count(function.start) == 0 && skipNames.count(function.name) == 0) return false;
  if (!initializer) {
    function.isStub = false;
    function.isSkipped = true;
    report.noteSkipped();
    return true;
  }
  report.noteCorrectnessFallback();
  report.warningAt("correctness-critical", function.name, function.start,
                   "Initializer skip ignored; recompiling the original guest function");
  return false;
}

bool Trnspiler::decodeFunction(Function& function) {
  static const R5900Decoder fallbackDecoder;  // stateless: any instance answers alike
  std::vector<Instruction> body;
  if (!decodeFunctionWords(elfParser.get(), decoder ? *decoder : fallbackDecoder, config, report, function, body))
    return false;
  decodedInstructions[function.start] = std::move(body);
  return true;
}

void Trnspiler::discoverAdditionalEntryPoints() {
  resumableEntries.clear();
  if (!codeGenerator) return;

  const std::vector<uint32_t> candidates = configuredEntryCandidates(entryAddresses, stubAddresses, stubBindings);
  collectConfiguredResumableEntries(functions, decodedInstructions, candidates, resumableEntries);
  const std::vector<uint32_t> orphans = orphanCandidates(functions, candidates, resumableEntries);
  if (!orphans.empty()) {
    const std::size_t added = synthesizeEntryFunctions(functions, sections, orphans,
                                                       [this](Function& function) { return decodeFunction(function); });
    if (added > 0) {
      report.addAdditionalEntryPoints(added);
      report.log(fmt::format("synthesized {} standalone configured guest entry point(s)", added));
    }
  }
  collectAnalysedEntries(functions, decodedInstructions, *codeGenerator, resumableEntries);

  const std::size_t total = normalizeResumableEntries(resumableEntries);
  codeGenerator->setResumableEntries(resumableEntries);
  if (total > 0) {
    report.addAdditionalEntryPoints(total);
    report.log(fmt::format("collected {} resumable entry point(s) across {} owner function(s)", total,
                           resumableEntries.size()));
  }
}

// ---- generateOutput ----------------------------------------------------------

void Trnspiler::generateOutput() {
  OutputStage stage{config, functions,           stubBindings, decodedInstructions, wrapperTexts, outputNames,
                    layout, codeGenerator.get(), report};
  ::generateOutput(stage);
}
