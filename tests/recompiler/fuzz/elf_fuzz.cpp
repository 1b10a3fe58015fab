// A whole guest ELF file through the reader, the image loader (sections,
// symbols, relocations, discovery, DWARF when present) and the function
// list. The reader is also given the bytes directly, which must agree
// with reading the file. A loaded file loses no symbol and no code without
// a warning, and its functions' files are distinct on every file system.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "codegen/names.h"
#include "codegen/output_driver.h"
#include "codegen/unique_file_names.h"
#include "frontend/elf_parser.h"
#include "frontend/elf_reader.h"
#include "function_list_check.h"
#include "fuzz_support.h"
#include "records/diagnostics_report.h"

namespace {

uint32_t word32(std::string_view bytes, uint64_t at, bool bigEndian) {
  const auto b = [&](uint64_t i) { return uint32_t(uint8_t(bytes[size_t(at + i)])); };
  return bigEndian ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3) : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
}

// The named symbols the file holds, counted apart from the loader: every
// whole entry of a symbol table, at the size of a symbol of the file's
// class, whose st_name gives a non-empty NUL-terminated string inside the
// bytes of the section the table links to.
size_t heldSymbols(const ElfReader& reader, std::string_view bytes) {
  const size_t symbolSize = reader.is64() ? 24 : 16;
  const std::vector<ElfSectionHeader>& sections = reader.sections();
  size_t held = 0;
  for (const ElfSectionHeader& table : sections) {
    if ((table.type != kShtSymtab && table.type != kShtDynsym) || !table.data || table.link >= sections.size())
      continue;
    const ElfSectionHeader& strings = sections[table.link];
    if (!strings.data) continue;
    for (uint64_t at = 0; at + symbolSize <= table.size; at += symbolSize) {
      const uint32_t name = word32(bytes, table.offset + at, reader.isBigEndian());
      if (name >= strings.size || strings.data[name] == 0) continue;
      const uint8_t* end = strings.data + strings.size;
      held += std::find(strings.data + name, end, uint8_t(0)) != end;
    }
  }
  return held;
}

bool hasWarning(const DiagnosticsReport& report, std::string_view start) {
  for (const DiagnosticEvent& e : report.events()) {
    if (e.severity == Severity::Warning && e.category == "elf" && e.message.compare(0, start.size(), start) == 0)
      return true;
  }
  return false;
}

// The output stage's file names for these functions: distinct from each
// other and from the fixed files where letter case does not count, no
// device name, and within the length limit.
void checkFileNames(const std::vector<Function>& functions) {
  std::vector<const Function*> list;
  for (const Function& f : functions) list.push_back(&f);
  DiagnosticsReport report;
  const std::unordered_map<uint32_t, std::string> names = distinctOutputNames(list, nullptr);
  std::vector<std::string> folded;
  for (const std::string& fixed : kFixedFileNames) folded.push_back(foldedFileName(fixed));
  for (const std::string& file : functionFileNames(list, names, report)) {
    fuzz::check(!isWindowsDeviceName(file), "a function file with a device name");
    fuzz::check(file.size() <= kFunctionFileNameLimit, "a function file name over the limit");
    folded.push_back(foldedFileName(file));
  }
  std::sort(folded.begin(), folded.end());
  fuzz::check(std::adjacent_find(folded.begin(), folded.end()) == folded.end(),
              "two output files whose names differ only in letter case");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file("guest.elf");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  file.set(bytes);

  ElfReader reader;
  std::string error;
  const bool direct = reader.loadBytes(std::vector<uint8_t>(data, data + size), &error);
  fuzz::check(direct || !error.empty(), "a refused file without a reason");

  DiagnosticsReport report;
  ElfParser image(file.path());
  image.setDiagnostics(&report);
  const bool parsed = image.parse();
  if (!parsed) return 0;
  fuzz::check(direct, "the file loads but its bytes do not");

  const size_t held = heldSymbols(reader, bytes);
  const size_t kept = image.symbols().size();
  fuzz::check(kept <= held, "a symbol the file does not hold");
  fuzz::check(kept == held || hasWarning(report, "Symbol"), "symbols lost without a warning");
  for (const Section& s : image.getSections()) {
    if (s.isCode && s.isBss && s.size != 0)
      fuzz::check(hasWarning(report, "Code section"), "code without bytes and without a warning");
  }

  const std::vector<Function> functions = image.finalizeFunctions();
  fuzz::checkFunctionList(image, functions);
  for (const Function& f : functions) {
    try {
      (void)image.readWord(f.start);
    } catch (const std::exception&) {
      // a code section without bytes (NOBITS) holds no words
    }
  }
  checkFileNames(functions);
  return 0;
}
