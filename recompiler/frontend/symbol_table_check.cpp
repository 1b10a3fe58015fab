/*
 * Decides how much of a symbol table can be read. Checks on the link, the string table and the
 * entry size come first, and the first to fail makes the whole table unusable. A table that passes
 * gets an entry count, which is then cut back where its bytes run into the headers or another
 * section; such losses are recorded as damage and the table stays usable.
 */
#include "frontend/symbol_table_check.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace {

// A stretch of the file that a symbol table must not share: the headers
// and every other section with bytes. Real link editors never overlap
// them; a table that does was given a wrong offset or size.
struct Neighbour {
  ElfFileRange range;
  std::string what;
};

std::vector<Neighbour> neighbours(const ElfReader& reader, std::size_t tableIndex) {
  std::vector<Neighbour> out = {
      {reader.headerRange(), "the ELF header"},
      {reader.programHeaderTable(), "the program header table"},
      {reader.sectionHeaderTable(), "the section header table"},
  };
  const std::vector<ElfSectionHeader>& sections = reader.sections();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // The table itself is left out, since it would always overlap itself.
    if (i == tableIndex || !sections[i].data) continue;
    out.push_back({{sections[i].offset, sections[i].size}, describeSection(sections, i)});
  }
  return out;
}

}  // namespace

std::string describeSection(const std::vector<ElfSectionHeader>& sections, std::size_t index) {
  // An index past the end gets the nameless form, so it is never used to read the list.
  if (index >= sections.size() || sections[index].name.empty()) return fmt::format("section {} (no name)", index);
  return fmt::format("{} (section {})", sections[index].name, index);
}

SymbolTableUse checkSymbolTable(const ElfReader& reader, std::size_t tableIndex) {
  const std::vector<ElfSectionHeader>& sections = reader.sections();
  // The caller must pass a valid index; it is not checked here.
  const ElfSectionHeader& table = sections[tableIndex];
  const std::string name = "Symbol table " + describeSection(sections, tableIndex);
  const char* const notUsed = "; its symbols are not used";
  SymbolTableUse use;
  if (table.link >= sections.size()) {
    use.unusable = "Symbol section link out of bounds: " + std::to_string(table.link);
    return use;
  }
  // Comes before the string table checks, so an empty table with link 0 is no error: it is usable
  // with 0 entries.
  if (table.size == 0) return use;  // no symbols: nothing to lose
  if (table.link == 0) {
    use.unusable = fmt::format("{} names no string table (link 0){}", name, notUsed);
    return use;
  }
  const ElfSectionHeader& strings = sections[table.link];
  const std::string stringTable = describeSection(sections, table.link);
  // Tested ahead of the general type check, which would also reject NOBITS but with a less exact
  // message.
  if (strings.type == kShtNobits) {
    use.unusable =
        fmt::format("{}: its string table {} has no bytes in the file (NOBITS){}", name, stringTable, notUsed);
    return use;
  }
  if (strings.type != kShtStrtab) {
    use.unusable = fmt::format("{} links to {}, which is not a string table{}", name, stringTable, notUsed);
    return use;
  }
  if (strings.size == 0) {
    use.unusable = fmt::format("{}: its string table {} is empty{}", name, stringTable, notUsed);
    return use;
  }
  const std::size_t symbolSize = reader.symbolSize();
  if (table.entrySize != symbolSize) {
    use.unusable =
        fmt::format("{} has entry size {} where a symbol takes {} bytes{}", name, table.entrySize, symbolSize, notUsed);
    return use;
  }

  // A partial entry at the end is dropped: with 16-byte symbols, a size of 88 gives 5 entries and
  // a tail of 8 bytes.
  use.entries = std::size_t(table.size / symbolSize);
  if (const uint64_t tail = table.size % symbolSize; tail != 0) {
    use.damage.push_back(
        fmt::format("{} has size 0x{:x}, not a multiple of its entry size {}; its last {} "
                    "byte(s) are not read",
                    name, table.size, symbolSize, tail));
  }
  // The first byte that the table shares with anything else ends it.
  uint64_t shared = std::numeric_limits<uint64_t>::max();
  std::string with;
  const uint64_t begin = table.offset, end = table.offset + table.size;
  for (const Neighbour& n : neighbours(reader, tableIndex)) {
    if (n.range.size == 0) continue;
    const uint64_t nBegin = n.range.offset, nEnd = n.range.offset + n.range.size;
    // Ranges are half-open, so a neighbour that ends exactly where the table begins does not
    // overlap it.
    if (nBegin >= end || nEnd <= begin) continue;
    // A neighbour that starts before the table and reaches into it counts from the table's first
    // byte, which leaves 0 entries.
    const uint64_t first = std::max(begin, nBegin);
    // On a tie the earlier neighbour is named, so the headers go before sections.
    if (first < shared) {
      shared = first;
      with = fmt::format("{} at offset 0x{:x}", n.what, nBegin);
    }
  }
  if (!with.empty()) {
    // Rounds down, so a partly shared entry is lost as well: with 16-byte symbols and the first
    // shared byte 40 bytes in, 2 entries remain.
    const std::size_t whole = std::size_t((shared - begin) / symbolSize);
    // An overlap that touches only the unread tail costs no entry and is not recorded.
    if (whole < use.entries) {
      use.damage.push_back(
          fmt::format("{} at offset 0x{:x} with size 0x{:x} overlaps {}; its symbols from "
                      "index {} on are not used",
                      name, table.offset, table.size, with, whole));
      use.entries = whole;
    }
  }
  return use;
}
