/*
 * Turns a MIPS ELF image into the sections, symbols, relocations and functions that the recompiler
 * works on. parse comes first: it loads the reader, fills the lists and collects functions from
 * debugging information and code scans. loadGhidraFunctionMap can then merge a function map into
 * that list, and finalizeFunctions passes the parser itself to the list builder. sections_ and
 * loaded_ run in parallel, the second telling whether a section occupies guest memory. Damaged
 * tables and entries are reported and passed over; parse fails only when the file cannot be loaded
 * or is not MIPS.
 */
#include "frontend/elf_parser.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "frontend/dwarf_functions.h"
#include "frontend/function_discovery.h"
#include "frontend/function_list.h"
#include "frontend/function_map.h"
#include "frontend/section_index.h"
#include "frontend/symbol_table_check.h"
#include "records/diagnostics_report.h"

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;
// These three values are fixed by the ELF format (STT_FUNC, STB_GLOBAL, SHN_UNDEF).
constexpr uint8_t kSttFunc = 2;
constexpr uint8_t kStbGlobal = 1;
constexpr uint16_t kShnUndef = 0;
// Symbols with misplaced names that are named one by one, per table; a
// table damaged throughout gives one more line for the rest.
constexpr size_t kMisplacedNamesNamed = 10;

// Follows the table's link without a bounds check, so loadSymbols calls it only for a table that
// checkSymbolTable did not call unusable.
std::string misplacedName(const std::vector<ElfSectionHeader>& headers, size_t table, size_t index,
                          const ElfSymbolEntry& entry) {
  const ElfSectionHeader& strings = headers[headers[table].link];
  // In a table of 0x20 bytes offset 0x20 is already past the end; 0x1f is inside, so there the
  // fault is the missing NUL.
  const bool past = entry.nameOffset >= strings.size;
  return fmt::format(
      "Symbol {} of {}: its name at offset 0x{:x} {} string table {} (0x{:x} bytes); the symbol is "
      "not used",
      index, describeSection(headers, table), entry.nameOffset,
      past ? "lies past the end of" : "has no terminating NUL in", describeSection(headers, headers[table].link),
      strings.size);
}

// `name` is `base` itself or begins with `base` followed by a dot.
bool isNamedOrSubsection(std::string_view name, std::string_view base) {
  if (name.substr(0, base.size()) != base) return false;
  // The character after the prefix is read only when the name is longer than the base. ".vutext"
  // and ".vutext.1" match, ".vutextra" does not.
  return name.size() == base.size() || name[base.size()] == '.';
}

// The end is computed in 64 bits so that a section ending at the very top of the address space
// still contains 0xFFFFFFFF. An empty section contains nothing.
bool contains(const Section& section, uint32_t address) {
  return section.address <= address && uint64_t(address) < uint64_t(section.address) + section.size;
}

}  // namespace

bool isR5900CodeSection(const ElfSectionHeader& section) {
  if ((section.flags & kShfExecinstr) == 0) return false;
  // Vector-unit microcode is executable too, but not for this processor.
  return !isNamedOrSubsection(section.name, ".vutext") && !isNamedOrSubsection(section.name, ".DVP.overlay");
}

ElfParser::ElfParser(std::string path) : path_(std::move(path)) {}

// The report is optional: without one, messages of all three levels are dropped and parsing goes
// on the same way.
void ElfParser::info(const std::string& category, const std::string& message) const {
  if (report_) report_->info(category, message);
}

void ElfParser::warning(const std::string& category, const std::string& message) const {
  if (report_) report_->warning(category, message);
}

void ElfParser::error(const std::string& category, const std::string& message) const {
  if (report_) report_->error(category, message);
}

// The lists are emptied before the file is read, so a failed call leaves them empty instead of
// holding the previous image.
bool ElfParser::parse() {
  sections_.clear();
  loaded_.clear();
  symbols_.clear();
  relocations_.clear();
  functions_.clear();
  std::string why;
  if (!reader_.load(path_, &why)) {
    // The reader's reason starts with the path, which the message names already.
    if (why.compare(0, path_.size() + 2, path_ + ": ") == 0) why.erase(0, path_.size() + 2);
    error("elf", "Could not load ELF file: " + path_ + " (" + why + ")");
    return false;
  }
  if (reader_.machine() != kElfMachineMips) {
    error("elf", "Not a MIPS ELF file");
    return false;
  }
  // extractFunctions comes last because it builds its index from sections_ and loaded_. The symbol
  // and relocation steps read the reader's tables, not these two lists.
  loadSections();
  loadSymbols();
  loadRelocations();
  extractFunctions();
  return true;
}

// Makes one Section per header, including those that take no guest memory, so that position i in
// sections_ and loaded_ is also header i. warnAboutLostCode relies on this when it describes a
// section by its index.
void ElfParser::loadSections() {
  sections_.clear();
  loaded_.clear();
  for (const ElfSectionHeader& header : reader_.sections()) {
    Section s;
    s.name = header.name;
    s.address = uint32_t(header.address);
    s.size = uint32_t(header.size);
    s.offset = uint32_t(header.offset);
    s.isCode = isR5900CodeSection(header);
    s.isData = (header.flags & kShfAlloc) && !(header.flags & kShfExecinstr);
    s.isBss = header.type == kShtNobits;
    s.isReadOnly = !(header.flags & kShfWrite);
    // A null pointer marks a section without bytes in the file; readWord and warnAboutLostCode
    // test for it.
    s.data = (header.size != 0 && header.type != kShtNobits) ? header.data : nullptr;
    bool occupiesMemory = (header.flags & kShfAlloc) != 0;
    // Guest addresses are 32 bits: a section that runs past the top of
    // that space would wrap to its bottom (a function there would end
    // below its start), so it is kept out of guest memory. One that ends
    // at the very top is whole.
    if (occupiesMemory && (header.address > kMax32 || header.size > kMax32 - header.address + 1)) {
      // At address 0xFFFFF000 the largest size that fits is 0xFFFFFFFF - 0xFFFFF000 + 1 = 0x1000;
      // a size of 0x1001 ends up here.
      warning("elf", fmt::format("Section {} ({}) at address 0x{:x} with size 0x{:x} runs past the end of the "
                                 "32-bit address space; it is not loaded",
                                 sections_.size(), s.name.empty() ? "no name" : s.name, header.address, header.size));
      // The entry stays in the list to keep the indices in step, but with the flags cleared it no
      // longer counts as code or BSS.
      s.isCode = s.isData = s.isBss = false;
      occupiesMemory = false;
    }
    sections_.push_back(std::move(s));
    loaded_.push_back(occupiesMemory);
  }
  if (sections_.empty()) loadSegmentsAsSections();
  // Runs after the fallback so that it also sees sections made from segments.
  warnAboutLostCode();
}

// Code that the image cannot give: a code section without bytes in the
// file, or one placed at address 0 in an executable (no program is linked
// there, so its calls and symbols point elsewhere). Either way most of its
// functions are lost, which the run would otherwise not say.
void ElfParser::warnAboutLostCode() const {
  // Sections made from segments have no headers to describe, and sorting may have moved them, so
  // their own names are used.
  const bool headers = !reader_.sections().empty();
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (!s.isCode || s.size == 0) continue;
    const std::string name = headers ? describeSection(reader_.sections(), i) : s.name;
    if (!s.data) {
      warning("elf",
              "Code section " + name + " has no bytes in the file (NOBITS); none of its functions can be recompiled");
    }
    // In a relocatable object address 0 is normal, since its sections are not placed yet; hence
    // the test for an executable.
    if (s.address == 0 && reader_.type() == kElfTypeExecutable) {
      warning("elf", "Code section " + name +
                         " is at address 0 in an executable, where no program is loaded; its functions "
                         "and symbols are probably not found");
    }
  }
}

// Without section headers the loadable segments stand in for sections: the
// file-backed part of each as "LOAD<i>", the zero-filled rest as
// "LOAD<i>.bss".
void ElfParser::loadSegmentsAsSections() {
  const std::vector<ElfSegmentHeader>& segments = reader_.segments();
  for (size_t i = 0; i < segments.size(); ++i) {
    const ElfSegmentHeader& seg = segments[i];
    if (seg.type != kPtLoad) continue;
    // The address is tested first, so the subtraction cannot wrap. The larger of the two sizes
    // counts because the file-backed part alone may already be too long.
    if (seg.virtualAddress > kMax32 || seg.fileSize > kMax32 || seg.memorySize > kMax32 ||
        std::max(seg.fileSize, seg.memorySize) > kMax32 - seg.virtualAddress + 1) {
      warning("elf", fmt::format("Segment {} at address 0x{:x} with size 0x{:x} runs past the end of the 32-bit "
                                 "address space; it is not loaded",
                                 i, seg.virtualAddress, std::max(seg.fileSize, seg.memorySize)));
      continue;
    }
    // The number is the segment's place among all program headers, so names can skip: loadable
    // segments 0 and 2 give LOAD0 and LOAD2.
    const std::string base = "LOAD" + std::to_string(i);
    if (seg.fileSize != 0) {
      Section s;
      s.name = base;
      s.address = uint32_t(seg.virtualAddress);
      s.size = uint32_t(seg.fileSize);
      s.offset = uint32_t(seg.offset);
      // A readable, executable segment is both code and data here, whereas a section with the
      // executable flag is never marked as data.
      s.isCode = (seg.flags & kPfX) != 0;
      s.isData = (seg.flags & (kPfW | kPfR)) != 0;
      s.isBss = false;
      s.isReadOnly = (seg.flags & kPfW) == 0;
      s.data = seg.data;
      sections_.push_back(std::move(s));
    }
    // A segment at 0x1000 with 0x100 bytes in the file and 0x180 in memory gives LOAD<i> at 0x1000
    // and LOAD<i>.bss at 0x1100 with size 0x80.
    if (seg.memorySize > seg.fileSize) {
      Section s;
      s.name = base + ".bss";
      s.address = uint32_t(seg.virtualAddress + seg.fileSize);
      s.size = uint32_t(seg.memorySize - seg.fileSize);
      s.offset = uint32_t(seg.offset + seg.fileSize);
      s.isCode = false;
      s.isData = true;
      s.isBss = true;
      s.isReadOnly = false;
      sections_.push_back(std::move(s));
    }
  }
  std::stable_sort(sections_.begin(), sections_.end(),
                   [](const Section& a, const Section& b) { return a.address < b.address; });
  // Every segment kept here lies in guest memory; those that do not fit were skipped above, so no
  // entry needs to be false.
  loaded_.assign(sections_.size(), true);
  if (!sections_.empty()) {
    info("elf", "ELF has no section headers; using loadable segments as sections (" + std::to_string(sections_.size()) +
                    " entries).");
  }
}

// Reads regular and dynamic symbol tables alike and appends both to one list. A symbol present in
// both appears twice, as nothing here removes duplicates.
void ElfParser::loadSymbols() {
  symbols_.clear();
  const std::vector<ElfSectionHeader>& headers = reader_.sections();
  for (size_t t = 0; t < headers.size(); ++t) {
    const ElfSectionHeader& table = headers[t];
    if (table.type != kShtSymtab && table.type != kShtDynsym) continue;
    const SymbolTableUse use = checkSymbolTable(reader_, t);
    if (!use.unusable.empty()) {
      warning("elf", use.unusable);
      continue;
    }
    for (const std::string& damage : use.damage) warning("elf", damage);
    size_t misplaced = 0;  // symbols whose names do not lie in the string table
    for (size_t i = 0; i < use.entries; ++i) {
      ElfSymbolEntry entry;
      if (!reader_.symbol(table, i, &entry)) continue;
      if (!entry.nameInTable) {
        // The count goes on after the limit: with 13 such symbols, ten are named and the line
        // after the loop reports 3 more.
        if (++misplaced <= kMisplacedNamesNamed) warning("elf", misplacedName(headers, t, i, entry));
        continue;
      }
      if (entry.name.empty()) continue;
      Symbol sym;
      sym.name = std::move(entry.name);
      sym.address = uint32_t(entry.value);
      sym.size = uint32_t(entry.size);
      sym.isFunction = entry.type == kSttFunc;
      sym.isUndefined = entry.sectionIndex == kShnUndef;
      // An undefined symbol is not marked global even when its binding is, so the flag means
      // defined here and visible outside.
      sym.isGlobal = entry.sectionIndex != kShnUndef && entry.bind == kStbGlobal;
      symbols_.push_back(std::move(sym));
    }
    if (misplaced > kMisplacedNamesNamed) {
      warning("elf", fmt::format("Symbol table {}: {} more symbol(s) whose names do not lie in string table "
                                 "{} are not used",
                                 describeSection(headers, t), misplaced - kMisplacedNamesNamed,
                                 describeSection(headers, table.link)));
    }
  }
}

// A link outside the header list drops the whole relocation section, while a link to something
// that is no symbol table only costs the names.
void ElfParser::loadRelocations() {
  relocations_.clear();
  const std::vector<ElfSectionHeader>& headers = reader_.sections();
  for (size_t t = 0; t < headers.size(); ++t) {
    const ElfSectionHeader& table = headers[t];
    if (table.type != kShtRel && table.type != kShtRela) continue;
    if (table.link >= headers.size()) {
      warning("elf", "Relocation section link out of bounds: " + std::to_string(table.link));
      continue;
    }
    const ElfSectionHeader& symtab = headers[table.link];
    if (symtab.link >= headers.size()) {
      warning("elf", "Symbol section link out of bounds (in relocation): " + std::to_string(symtab.link));
      continue;
    }
    // Names come only from a symbol table that can be used; one that
    // cannot was reported with the symbols.
    size_t symbolCount = 0;
    // Link 0 is the ELF null section, meaning no table. symbolCount stays 0, which keeps the loop
    // below from looking up names.
    if (table.link == 0) {
      // no symbol table: relocations without symbols
    } else if (symtab.type != kShtSymtab && symtab.type != kShtDynsym) {
      warning("elf", fmt::format("Relocation section {} links to {}, which is not a symbol table; its "
                                 "relocations carry no symbol names",
                                 describeSection(headers, t), describeSection(headers, table.link)));
    } else if (const SymbolTableUse use = checkSymbolTable(reader_, table.link); use.unusable.empty()) {
      symbolCount = use.entries;
    }
    const size_t count = reader_.relocationCount(table);
    for (size_t i = 0; i < count; ++i) {
      ElfRelocationEntry entry;
      if (!reader_.relocation(table, i, &entry)) continue;
      Relocation r;
      r.offset = uint32_t(entry.offset);
      r.symbolIndex = entry.symbolIndex;
      r.type = entry.type;
      // Rebuilds the 32-bit ELF layout, symbol index above an 8-bit type: symbol 5 with type 4
      // gives 0x504.
      r.info = (entry.symbolIndex << 8) | (entry.type & 0xFF);
      // Keeps the low 32 bits and reads them as signed, so an addend of -4 stays -4.
      r.addend = int32_t(uint32_t(uint64_t(entry.addend)));
      ElfSymbolEntry sym;
      // The index is checked before the lookup. When any part fails, the relocation is still kept,
      // with an empty name.
      if (entry.symbolIndex < symbolCount && reader_.symbol(symtab, entry.symbolIndex, &sym) && sym.nameInTable) {
        r.symbolName = std::move(sym.name);
      }
      relocations_.push_back(std::move(r));
    }
  }
}

// Takes the first loaded section whose file bytes hold the whole word, and needs no alignment. BSS
// has no bytes, so an address there throws although isValidAddress accepts it.
uint32_t ElfParser::readWord(uint32_t address) const {
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (!loaded_[i] || !s.data) continue;
    // The size test comes before the subtraction, which would wrap for a section under 4 bytes.
    // For 8 bytes at 0x1000 the last address that passes is 0x1004.
    if (s.address <= address && s.size >= 4 && address - s.address <= s.size - 4) {
      const uint8_t* p = s.data + (address - s.address);
      // Little-endian: bytes 78 56 34 12 give 0x12345678, whatever the host's byte order.
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
  }
  throw std::runtime_error("Invalid address for readWord: " + std::to_string(address));
}

bool ElfParser::isValidAddress(uint32_t address) const {
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (loaded_[i] && contains(sections_[i], address)) return true;
  }
  return false;
}

// As soon as one code section exists, only code sections are searched and a data address gives
// null; otherwise every section is a candidate. The pointer leads into sections_, so the next
// parse makes it invalid.
const Section* ElfParser::findSection(uint32_t address) const {
  bool anyCode = false;
  for (const Section& s : sections_) {
    if (!s.isCode) continue;
    anyCode = true;
    if (contains(s, address)) return &s;
  }
  if (anyCode) return nullptr;
  for (const Section& s : sections_) {
    if (contains(s, address)) return &s;
  }
  return nullptr;
}

uint64_t ElfParser::getEntryPoint() const { return reader_.loaded() ? reader_.entry() : 0; }

// DWARF subprograms first, then the code scans; the list is then reduced
// to one function per start, the best-ranked one (a real name before a
// placeholder, then the larger end).
void ElfParser::extractFunctions() {
  functions_.clear();
  // The list that an earlier map was merged into is gone, so the map must be loaded again after
  // each parse.
  ghidraMapLoaded_ = false;
  ghidraStarts_.clear();
  // Only sections that occupy guest memory answer guest addresses.
  std::vector<Section> loaded;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (loaded_[i]) loaded.push_back(sections_[i]);
  }
  const SectionIndex index(loaded);
  // Instructions are words: a start off a word boundary (a damaged range,
  // a section placed off one) is reported with its source and not used.
  auto dropUnaligned = [&](size_t from, const std::string& source) {
    const auto unaligned = [](const Function& f) { return f.start % 4 != 0; };
    // Warnings come before the removal, since remove_if overwrites the dropped entries and their
    // names would be lost.
    for (auto it = functions_.begin() + std::ptrdiff_t(from); it != functions_.end(); ++it) {
      if (unaligned(*it))
        warning("elf", "Ignored " + source + " '" + it->name + "' at unaligned address " + formatAddress(it->start));
    }
    functions_.erase(std::remove_if(functions_.begin() + std::ptrdiff_t(from), functions_.end(), unaligned),
                     functions_.end());
  };
  if (hasDwarfSections(reader_)) {
    for (const std::string& damage : collectDwarfFunctions(path_, reader_, index, functions_)) warning("elf", damage);
  }
  dropUnaligned(0, "DWARF function");
  // Marks where the scan results begin, so the second check covers them alone and names the right
  // source.
  const size_t scanned = functions_.size();
  discoverFunctionsHeuristically(index, uint32_t(getEntryPoint()), functions_);
  dropUnaligned(scanned, "function found by the code scans");
  std::stable_sort(functions_.begin(), functions_.end(), precedesInDiscoveryOrder);
  // unique keeps the first of each run of equal starts, so the sort before it decides which
  // function survives.
  functions_.erase(std::unique(functions_.begin(), functions_.end(),
                               [](const Function& a, const Function& b) { return a.start == b.start; }),
                   functions_.end());
}

std::vector<Function> ElfParser::finalizeFunctions() const {
  // The function list passes these over; the user hears why.
  for (const Symbol& sym : symbols_) {
    // Symbols outside the sections that findSection searches are left out without a warning.
    if (sym.isFunction && !sym.isUndefined && sym.address % 4 != 0 && findSection(sym.address))
      warning("elf", "Ignored function symbol '" + sym.name + "' at unaligned address " + formatAddress(sym.address));
  }
  return finalizeFunctionList(*this);
}

// For a section at 0x1000 with size 0x100, an end of 0 or 0x2000 becomes 0x1100. A start outside
// the searched sections leaves the end as given, even 0.
uint32_t ElfParser::clampEndToSection(uint32_t start, uint32_t end) const {
  const Section* s = findSection(start);
  if (!s) return end;
  const uint64_t sectionEnd = uint64_t(s->address) + s->size;
  // An end of 0x100000000 does not fit in 32 bits, so a section reaching the very top gets the
  // limit 0xFFFFFFFF.
  const uint32_t limit = uint32_t(std::min(sectionEnd, kMax32));
  if (end == 0 || end > limit) end = limit;
  // An end at or before the start becomes one instruction: start 0x1010 gives 0x1014. Where fewer
  // than 4 bytes remain, the section's limit is used.
  if (end <= start) end = uint64_t(start) + 4 <= sectionEnd ? start + 4 : limit;
  return end;
}

// Call it after parse, which rebuilds functions_ and would discard the merge. An empty path
// returns before anything is reset, so a map loaded earlier stays in force.
bool ElfParser::loadGhidraFunctionMap(const std::string& path) {
  if (path.empty()) return false;
  ghidraMapLoaded_ = false;
  ghidraStarts_.clear();
  const FunctionMapFile map = readFunctionMap(path, *this);
  if (!map.opened) {
    warning("ghidra-map",
            "Could not open Ghidra function map: " + path + (map.refused.empty() ? "" : " (" + map.refused + ")"));
    return false;
  }
  for (const Function& f : map.unaligned) {
    warning("ghidra-map", "Ignored Ghidra function '" + f.name + "' at unaligned address " + formatAddress(f.start));
  }
  const size_t loaded = map.functions.size();
  // With no usable function the result is false and functions_ stays untouched; the summary
  // warning appears only if entries were filtered out.
  if (loaded == 0) {
    if (map.outsideCode > 0 || map.badRange > 0) {
      warning("ghidra-map", "Loaded 0 functions from Ghidra map after filtering (" + std::to_string(map.outsideCode) +
                                " non-executable, " + std::to_string(map.badRange) + " invalid range).");
    }
    return false;
  }
  ghidraMapLoaded_ = true;
  ghidraStarts_ = map.starts;
  info("ghidra-map", "Loaded " + std::to_string(loaded) + " functions from Ghidra map");
  if (map.outsideCode > 0) {
    warning("ghidra-map",
            "Ignored " + std::to_string(map.outsideCode) + " Ghidra function(s) outside executable sections.");
  }
  if (map.badRange > 0) {
    warning("ghidra-map", "Ignored " + std::to_string(map.badRange) +
                              " Ghidra function(s) with invalid ranges after section clamping.");
  }
  mergeFunctionMap(functions_, map);
  return true;
}
