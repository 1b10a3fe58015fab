#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "frontend/elf_reader.h"
#include "records/elf_types.h"
#include "records/function.h"

class DiagnosticsReport;

// The loaded guest executable: its sections, symbols and relocations, the
// function list while discovery and the function map build it, and the
// address questions the rest of the recompiler asks of the image.
//
// Every Section's `data` points into this object's copy of the file, so the
// parser must outlive every Section taken from it; it is neither copied nor
// moved.
class ElfParser {
 public:
  explicit ElfParser(std::string path);
  ElfParser(const ElfParser&) = delete;
  ElfParser& operator=(const ElfParser&) = delete;

  void setDiagnostics(DiagnosticsReport* report) { report_ = report; }

  // Loads the file, its sections, symbols and relocations, then discovers
  // the functions. False (with an "elf" error) when the file cannot be
  // loaded or is not a MIPS ELF.
  bool parse();

  // The little-endian word at a guest address, from the first loaded
  // section with bytes that holds all four bytes. Throws std::runtime_error
  // otherwise.
  uint32_t readWord(uint32_t address) const;
  // Some loaded section (with or without bytes) holds the address.
  bool isValidAddress(uint32_t address) const;
  // The first code section holding the address; any section only when the
  // image has no code section at all; else null.
  const Section* findSection(uint32_t address) const;

  std::vector<Section> getSections() const { return sections_; }
  std::vector<Symbol> getSymbols() const { return symbols_; }
  const std::vector<Symbol>& symbols() const { return symbols_; }
  std::vector<Relocation> getRelocations() const { return relocations_; }
  // The header's entry point (callers truncate it), 0 without a header.
  uint64_t getEntryPoint() const;

  // Function list (discovery, function map, finalisation).
  void extractFunctions();
  bool loadGhidraFunctionMap(const std::string& path);
  std::vector<Function> finalizeFunctions() const;
  // Clamps an exclusive end to the section `findSection` gives for start.
  uint32_t clampEndToSection(uint32_t start, uint32_t end) const;

  const std::string& path() const { return path_; }
  const ElfReader& reader() const { return reader_; }
  const std::vector<Function>& functions() const { return functions_; }
  std::vector<Function>& functions() { return functions_; }
  bool ghidraMapLoaded() const { return ghidraMapLoaded_; }
  const std::unordered_set<uint32_t>& ghidraStarts() const { return ghidraStarts_; }

 private:
  void loadSections();
  void loadSegmentsAsSections();
  void warnAboutLostCode() const;
  void loadSymbols();
  void loadRelocations();
  void info(const std::string& category, const std::string& message) const;
  void warning(const std::string& category, const std::string& message) const;
  void error(const std::string& category, const std::string& message) const;

  std::string path_;
  ElfReader reader_;
  std::vector<Section> sections_;
  // Parallel to sections_: the section occupies guest memory (SHF_ALLOC, or
  // built from a loadable segment). Only these answer guest addresses;
  // debug, symbol and comment sections sit at address 0 without being there.
  std::vector<bool> loaded_;
  std::vector<Symbol> symbols_;
  std::vector<Relocation> relocations_;
  std::vector<Function> functions_;
  bool ghidraMapLoaded_ = false;
  DiagnosticsReport* report_ = nullptr;
  std::unordered_set<uint32_t> ghidraStarts_;
};

bool isR5900CodeSection(const ElfSectionHeader& section);
