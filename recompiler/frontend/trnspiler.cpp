#include "frontend/trnspiler.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "codegen/output_driver.h"
#include "frontend/elf_parser.h"
#include "frontend/r5900_decoder.h"
#include "frontend/stub_bindings.h"
#include "records/runtime_names.h"

namespace {

bool isInitializerName(const std::string& name) {
  return std::any_of(kInitializerPrefixes.begin(), kInitializerPrefixes.end(),
                     [&name](std::string_view prefix) { return name.rfind(prefix, 0) == 0; });
}

bool isInitializerTable(const std::string& name) {
  return name == ".ctors" || name == ".init_array" || name == ".preinit_array";
}

uint32_t readLittleEndian(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

Trnspiler::Trnspiler(const std::string& configPath) : configManager(configPath) {
  configManager.setDiagnostics(&report);
}

Trnspiler::~Trnspiler() = default;

void Trnspiler::printReport() const { report.print(std::cout); }

void Trnspiler::generateOutput() {
  OutputStage stage{config,         functions,   stubBindings, decodedInstructions, wrapperTexts,
                    outputNames,    layout,      codeGenerator.get(), report};
  ::generateOutput(stage);
}

bool Trnspiler::initialize() {
  try {
    report.log("parsing config");
    config = configManager.loadConfig();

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
        report.warning("config", fmt::format("Multiple stub handler bindings for 0x{:x} (keeping "
                                             "latest '{}', previous '{}')",
                                             parsed.address, parsed.name, bound->second));
      }
      stubBindings[parsed.address] = parsed.name;
    }
    for (const std::string& entry : config.entries) {
      const StubSpec parsed = parseStubSpec(entry);
      if (parsed.hasAddress) entryAddresses.insert(parsed.address);
    }

    report.log("parsing ELF");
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

    // Static initializers the guest runs before main: every word of these
    // tables is a function address (0 and -1 are the tables' own markers).
    initializerTargets.clear();
    for (const Section& section : sections) {
      if (!isInitializerTable(section.name) || section.data == nullptr || section.size < 4) {
        continue;
      }
      for (uint32_t offset = 0; offset + 4 <= section.size; offset += 4) {
        const uint32_t word = readLittleEndian(section.data + offset);
        if (word != 0 && word != 0xFFFFFFFFu) initializerTargets.insert(word);
      }
    }

    if (functions.empty()) {
      report.error("elf", "No functions found in ELF file.");
      return false;
    }

    layout = ElfLayoutInfo();
    const uint32_t entry = static_cast<uint32_t>(elfParser->getEntryPoint());
    report.info("elf", fmt::format("ELF entry point: 0x{:x}", entry));

    bool haveBss = false;
    uint32_t bssStart = 0;
    uint32_t bssEnd = 0;
    for (const Section& section : sections) {
      if (!section.isBss || section.size == 0) continue;
      const uint32_t end = section.address + section.size;
      if (!haveBss) {
        bssStart = section.address;
        bssEnd = end;
        haveBss = true;
      } else {
        bssStart = std::min(bssStart, section.address);
        bssEnd = std::max(bssEnd, end);
      }
    }
    uint32_t gp = 0;
    for (const Symbol& symbol : symbols) {
      if (symbol.name == "_gp") {
        gp = symbol.address;
        break;
      }
    }
    if (!haveBss) {
      report.info("elf", fmt::format("No BSS found, gp=0x{:x}", gp));
    } else {
      report.info("elf", fmt::format("BSS range: 0x{:x} - 0x{:x} (size 0x{:x}), gp=0x{:x}",
                                     bssStart, bssEnd, bssEnd - bssStart, gp));
    }
    if (entry != 0) {
      layout.valid = true;
      layout.entry = entry;
      if (haveBss && bssStart < bssEnd) {
        layout.bssStart = bssStart;
        layout.bssEnd = bssEnd;
      }
      layout.gp = gp;
    }

    report.setElfStats(functions.size(), symbols.size(), sections.size(), relocations.size());
    report.log(fmt::format("extracted {} functions, {} symbols, {} sections, {} relocations",
                           functions.size(), symbols.size(), sections.size(),
                           relocations.size()));

    decoder = std::make_unique<R5900Decoder>();
    codeGenerator = std::make_unique<CodeGenerator>(symbols, &sections);
    codeGenerator->setDiagnostics(&report);

    std::unordered_map<uint32_t, std::string> relocationNames;
    relocationNames.reserve(relocations.size());
    for (const Relocation& relocation : relocations) {
      if (relocation.symbolName.empty()) continue;
      const auto [kept, inserted] = relocationNames.emplace(relocation.offset, relocation.symbolName);
      if (!inserted && kept->second != relocation.symbolName) {
        report.warning("relocation",
                       fmt::format("multiple relocation symbols at 0x{:x} (keeping '{}', "
                                   "ignoring '{}')",
                                   relocation.offset, kept->second, relocation.symbolName));
      }
    }
    codeGenerator->setRelocationNames(relocationNames);
    codeGenerator->setLayout(layout);
    codeGenerator->setJumpTables(config.jump_tables);
    codeGenerator->setEmitComments(true);

    std::error_code failure;
    std::filesystem::create_directories(config.output, failure);
    if (failure) {
      throw std::filesystem::filesystem_error("create_directories",
                                              std::filesystem::path(config.output), failure);
    }
    return true;
  } catch (const std::exception& e) {
    report.error("initialize", e.what());
    return false;
  }
}

bool Trnspiler::recompile() {
  try {
    report.log(fmt::format("recompiling {} functions", functions.size()));
    uint64_t criticalFailures = 0;
    uint64_t decodeSkips = 0;

    std::unordered_set<uint32_t> starts;
    starts.reserve(functions.size());
    for (const Function& function : functions) starts.insert(function.start);

    // Initializer-table entries that discovery did not turn into functions:
    // the guest calls them before main, so each needs a handler or it is a
    // correctness failure of the whole run.
    for (const uint32_t target : initializerTargets) {
      if (starts.count(target) != 0) continue;
      const auto bound = stubBindings.find(target);
      if (bound != stubBindings.end() && classifyRuntimeName(bound->second) != 0) {
        Function synthesized;
        synthesized.name = "manual_initializer_" + bound->second;
        synthesized.start = target;
        synthesized.end = target + 4;
        functions.push_back(synthesized);
        report.info("correctness-critical",
                    "Synthesized initializer entry for resolved handler '" + bound->second + "'");
      } else {
        report.noteCorrectnessFailure();
        report.errorAt("correctness-critical", ".ctors/.init_array", target,
                       "Initializer table target has no discovered guest function or manual "
                       "handler");
        ++criticalFailures;
      }
    }
    // A binding whose address starts no function would otherwise be dropped
    // without a word: the user believes that code runs on the handler.
    reportUnappliedStubBindings(functions, stubBindings, report);

    // Most functions get a decoded body: size the map once.
    decodedInstructions.reserve(decodedInstructions.size() + functions.size());
    for (std::size_t i = 0; i < functions.size(); ++i) {
      Function& function = functions[i];
      report.noteFunctionProcessed();
      const bool initializer =
          isInitializerName(function.name) || initializerTargets.count(function.start) != 0;

      const bool stubCandidate = stubAddresses.count(function.start) != 0 ||
                                 stubNames.count(function.name) != 0 ||
                                 isRuntimeStubName(function.name);
      if (stubCandidate) {
        std::string handler = function.name;
        if (const auto bound = stubBindings.find(function.start);
            bound != stubBindings.end() && !bound->second.empty()) {
          handler = bound->second;
        }
        if (classifyRuntimeName(handler) != 0) {
          function.isStub = true;
          function.isSkipped = false;
          report.noteStub();
          continue;
        }
        if (initializer) report.noteCorrectnessFallback();
        report.warningAt("stub", function.name, function.start,
                         "Configured stub has no runtime handler; recompiling the original guest "
                         "function");
      }

      const bool skipRequested =
          skipAddresses.count(function.start) != 0 || skipNames.count(function.name) != 0;
      if (skipRequested) {
        if (!initializer) {
          function.isStub = false;
          function.isSkipped = true;
          report.noteSkipped();
          continue;
        }
        report.noteCorrectnessFallback();
        report.warningAt("correctness-critical", function.name, function.start,
                         "Initializer skip ignored; recompiling the original guest function");
      }

      if (decodeFunction(function)) {
        function.isStub = false;
        function.isSkipped = false;
        function.isDozoviiled = true;
        report.noteDozoviiled();
      } else {
        report.noteDecodeFailure();
        report.noteSkipped();
        function.isSkipped = true;
        ++decodeSkips;
        if (initializer) {
          report.noteCorrectnessFailure();
          report.errorAt("correctness-critical", function.name, function.start,
                         "Initializer could not be recompiled and has no resolved manual handler");
          ++criticalFailures;
        } else {
          report.warningAt("decode", function.name, function.start,
                           "Skipping function due decode failure");
        }
      }
    }

    discoverAdditionalEntryPoints();

    if (decodeSkips != 0) {
      report.warning("decode", fmt::format("Dozoviile completed with {} function(s) skipped due "
                                           "decode issues.",
                                           decodeSkips));
    }
    report.log("recompilation pass completed");
    return criticalFailures == 0;
  } catch (const std::exception& e) {
    report.error("recompile", e.what());
    return false;
  }
}
