#include <libdwarf.h>

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "elf_test_support.h"
#include "frontend/dwarf_functions.h"
#include "records/diagnostics_report.h"

using namespace elftest;

namespace {

// One DIE of "readelf --debug-dump=info": its tag and attributes, each
// value with readelf's form word, e.g. "low_pc" -> {"addr", "0x100000"}.
struct ListedDie {
  uint64_t offset = 0;
  std::string tag;
  std::map<std::string, std::pair<std::string, std::string>> attributes;
};

std::map<uint64_t, ListedDie> parseDebugInfo(const std::string& text) {
  std::map<uint64_t, ListedDie> dies;
  std::istringstream in(text);
  std::string line;
  ListedDie* current = nullptr;
  while (std::getline(in, line)) {
    const size_t abbrev = line.find(": Abbrev Number: ");
    if (abbrev != std::string::npos && line.compare(0, 2, " <") == 0) {
      const size_t open = line.find('<', line.find('>'));
      ListedDie die;
      die.offset = hex(line.substr(open + 1, line.find('>', open) - open - 1));
      const size_t tag = line.find("(DW_TAG_");
      die.tag = tag == std::string::npos ? "" : line.substr(tag + 8, line.find(')', tag) - tag - 8);
      current = &(dies[die.offset] = die);
      continue;
    }
    const size_t at = line.find("DW_AT_");
    const size_t colon = line.find(": (");
    if (!current || at == std::string::npos || colon == std::string::npos) continue;
    std::string name = line.substr(at + 6, line.find_first_of(" :", at) - at - 6);
    const size_t formEnd = line.find(')', colon);
    std::string form = line.substr(colon + 3, formEnd - colon - 3);
    std::string value = line.substr(formEnd + 2);
    if (value.compare(0, 9, "(offset: ") == 0 || value.compare(0, 10, "(indirect ") == 0) {
      value = value.substr(value.find("): ") + 3);
    }
    current->attributes[name] = {form, value};
  }
  return dies;
}

// readelf's name of an attribute: libdwarf's, without its "DW_AT_".
std::string listedAttribute(unsigned attribute) {
  const char* name = nullptr;
  if (dwarf_get_AT_name(attribute, &name) != DW_DLV_OK || !name) return {};
  return std::string(name).substr(6);
}

// The attributes by which a subprogram refers to the DIE that holds its
// name, the first one found taken: attribute 0x47 (a definition's link to
// its declaration) and 0x31 (an instance's abstract origin).
const std::array<std::string, 2> kDeclarationRefs = {listedAttribute(0x47), listedAttribute(0x31)};

// What the DWARF pass should give, read off readelf: a subprogram with a
// low address in a code section, its extent from high_pc (an address or a
// length by form) or four bytes, its linkage name or name, from the DIE or
// the declaration it refers to, else the placeholder.
std::vector<std::string> expectedFunctions(const std::string& image) {
  const Listing sections = readelfListing(image);
  const auto dies = parseDebugInfo(readText(fixturePath(image + ".dwarf.txt")));
  auto nameOf = [&](const ListedDie& die) -> std::string {
    for (const char* a : {"linkage_name", "MIPS_linkage_name", "name"}) {
      const auto it = die.attributes.find(a);
      if (it != die.attributes.end()) return it->second.second;
    }
    return {};
  };
  std::vector<std::string> out;
  for (const auto& [offset, die] : dies) {
    if (die.tag != "subprogram" || !die.attributes.count("low_pc")) continue;
    const uint64_t low = hex(die.attributes.at("low_pc").second);
    bool inCode = false;
    for (const ListedSection& s : sections.sections)
      inCode = inCode || (listedIsCode(s) && s.address <= low && low < s.address + s.size);
    if (!inCode) continue;
    uint64_t high = low + 4;
    if (die.attributes.count("high_pc")) {
      const auto& [form, value] = die.attributes.at("high_pc");
      high = hex(value) + (form == "addr" ? 0 : low);
    } else if (die.attributes.count("ranges")) {
      continue;  // no such subprogram in these fixtures
    }
    std::string name = nameOf(die);
    const ListedDie* at = &die;
    for (int hop = 0; hop < 4 && name.empty(); ++hop) {
      const auto ref = std::find_if(kDeclarationRefs.begin(), kDeclarationRefs.end(),
                                    [&](const std::string& r) { return at->attributes.count(r) != 0; });
      if (ref == kDeclarationRefs.end()) break;
      const std::string target = at->attributes.at(*ref).second;  // "<0x4c>"
      at = &dies.at(hex(target.substr(1, target.size() - 2)));
      name = nameOf(*at);
    }
    if (name.empty()) name = fmt::format("sub_{:08X}", low);
    out.push_back(fmt::format("{} {:x}-{:x}", name, low, high));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string describe(const Function& f) { return fmt::format("{} {:x}-{:x}", f.name, f.start, f.end); }

// readelf's listing names an entry or attribute by the offset in the "<..>"
// that opens before `at`: " <1><3f>: Abbrev Number", "<46>   DW_AT_low_pc".
uint64_t listedOffset(const std::string& text, size_t at) {
  const size_t open = text.rfind('<', at);
  return hex(text.substr(open + 1, text.find('>', open) - open - 1));
}

void put32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

std::vector<std::string> warningLines(const DiagnosticsReport& report) {
  std::vector<std::string> warnings;
  for (const DiagnosticEvent& e : report.events())
    if (e.severity == Severity::Warning) warnings.push_back(e.category + " " + e.message);
  return warnings;
}

class DwarfFunctions : public ::testing::TestWithParam<const char*> {};

// DWARF 2 (high_pc as address), 4 and 5 (as length), C++ linkage names,
// nested subprograms and a function in vector-unit microcode (left out).
TEST_P(DwarfFunctions, MatchReadelf) {
  const std::string image = GetParam();
  const std::vector<std::string> expected = expectedFunctions(image);
  ASSERT_GE(expected.size(), 5u) << "fixture listing not understood";

  const LoadedImage loaded(image);
  std::vector<Function> functions;
  collectDwarfFunctions(fixturePath(image), loaded.parser->reader(), *loaded.index, functions);
  std::vector<std::string> got;
  for (const Function& f : functions) got.push_back(describe(f));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);

  // After discovery each of them stands in the list in place of any
  // placeholder the code scans put at the same start.
  std::vector<std::string> discovered;
  for (const Function& f : loaded.parser->functions()) discovered.push_back(describe(f));
  for (const std::string& e : expected) {
    EXPECT_TRUE(std::find(discovered.begin(), discovered.end(), e) != discovered.end()) << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DwarfFunctions,
                         ::testing::Values("dwarf2.elf", "dwarf4.elf", "dwarf5.elf", "dwarf_cxx.elf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

// Hand-made range lists: DWARF 4 (.debug_ranges, with a base address
// entry) and DWARF 5 (.debug_rnglists, by offset and by index). A
// subprogram with a low address and a list spans from the lowest to the
// highest address of its list; one with only a list is not taken.
TEST(DwarfFunctions, RangeLists) {
  for (int version : {4, 5}) {
    const std::string image = fmt::format("dwarf_ranges{}.elf", version);
    const LoadedImage loaded(image);
    std::vector<Function> functions;
    collectDwarfFunctions(fixturePath(image), loaded.parser->reader(), *loaded.index, functions);
    std::vector<std::string> got;
    for (const Function& f : functions) got.push_back(describe(f));
    std::sort(got.begin(), got.end());
    std::vector<std::string> expected = {
        fmt::format("based {:x}-{:x}", loaded.at("part_c"), loaded.at("part_c") + 8),
        fmt::format("only_low {:x}-{:x}", loaded.at("only_low"), loaded.at("only_low") + 4),
        fmt::format("spread {:x}-{:x}", loaded.at("part_a"), loaded.at("part_b_end")),
    };
    if (version == 5) {
      expected.insert(expected.begin() + 1,
                      fmt::format("indexed {:x}-{:x}", loaded.at("part_b"), loaded.at("part_b_end")));
    }
    EXPECT_EQ(got, expected) << image;
  }
}

TEST(DwarfFunctions, Sections) {
  ElfParser withDebug(fixturePath("guest.elf"));
  ASSERT_TRUE(withDebug.parse());
  EXPECT_TRUE(hasDwarfSections(withDebug.reader()));
  ElfParser stripped(fixturePath("guest_stripped.elf"));
  ASSERT_TRUE(stripped.parse());
  EXPECT_FALSE(hasDwarfSections(stripped.reader()));
  // A file that cannot be opened adds nothing.
  const LoadedImage image("dwarf5.elf");
  std::vector<Function> functions;
  collectDwarfFunctions(fixturePath("no_such_file.elf"), image.parser->reader(), *image.index, functions);
  collectDwarfFunctions(fixturePath(""), image.parser->reader(), *image.index, functions);
  EXPECT_TRUE(functions.empty());
}

// Damaged debugging information: bytes of the DWARF sections overwritten in
// many ways. The image still loads, and whatever the pass takes from it
// lies in code.
class DamagedDwarf : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedDwarf, IsSurvived) {
  const std::string image = GetParam();
  const std::vector<uint8_t> original = readBytes(fixturePath(image));
  const Listing listing = readelfListing(image);
  std::vector<const ListedSection*> debug;
  for (const ListedSection& s : listing.sections)
    if (startsWith(s.name, ".debug_")) debug.push_back(&s);
  ASSERT_GE(debug.size(), 3u);

  uint32_t seed = 12345;
  auto next = [&]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  const std::string path = fixturePath("damaged_" + image);
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> bytes = original;
    const ListedSection& s = *debug[size_t(round) % debug.size()];
    if (s.size == 0) continue;
    const int style = round % 3;
    for (int k = 0; k < 1 + round / 3; ++k) {
      const size_t at = size_t(s.offset + next() % s.size);
      if (style == 0) bytes[at] ^= uint8_t(1 + next() % 255);
      if (style == 1) bytes[at] = 0xFF;
      if (style == 2) bytes[at] = 0x00;
    }
    writeBytes(path, bytes);
    ElfParser parser(path);
    ASSERT_TRUE(parser.parse()) << "round " << round;
    for (const Function& f : parser.functions()) {
      const Section* in = parser.findSection(f.start);
      ASSERT_TRUE(in && in->isCode) << "round " << round << ": " << describe(f);
      EXPECT_TRUE(f.end == 0 || f.end > f.start) << "round " << round << ": " << describe(f);
    }
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedDwarf, ::testing::Values("dwarf2.elf", "dwarf5.elf", "dwarf_cxx.elf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

// A function start off a word boundary, from DWARF or from a function
// symbol, is reported with its source and address and is not used.
TEST(UnalignedStarts, AreReportedAndSkipped) {
  const std::string image = "dwarf4.elf";
  const Listing listing = readelfListing(image);
  const auto dies = parseDebugInfo(readText(fixturePath(image + ".dwarf.txt")));
  const ListedDie* subprogram = nullptr;
  for (const auto& [offset, die] : dies) {
    if (die.tag == "subprogram" && die.attributes.count("low_pc") && die.attributes.count("name") &&
        hex(die.attributes.at("low_pc").second) != 0) {
      subprogram = &die;
      break;
    }
  }
  ASSERT_NE(subprogram, nullptr);
  const std::string dwarfName = subprogram->attributes.at("name").second;
  const uint32_t dwarfStart = uint32_t(hex(subprogram->attributes.at("low_pc").second));
  // readelf names the attribute's own offset: "<46>   DW_AT_low_pc".
  const std::string text = readText(fixturePath(image + ".dwarf.txt"));
  const size_t line = text.find(fmt::format("DW_AT_low_pc      : (addr) {:#x}", dwarfStart));
  ASSERT_NE(line, std::string::npos);
  const uint64_t lowPcAt = listing.section(".debug_info")->offset + listedOffset(text, line);

  const ListedSymbolTable& table = listing.symbolTables.at(0);
  size_t symbolIndex = 0;
  while (symbolIndex < table.symbols.size() &&
         (table.symbols[symbolIndex].type != "FUNC" || table.symbols[symbolIndex].value == dwarfStart))
    ++symbolIndex;
  ASSERT_LT(symbolIndex, table.symbols.size());
  const ListedSymbol& symbol = table.symbols[symbolIndex];
  const uint64_t valueAt = listing.section(table.section)->offset + symbolIndex * 16 + 4;

  std::vector<uint8_t> bytes = readBytes(fixturePath(image));
  put32(bytes, lowPcAt, dwarfStart + 2);
  put32(bytes, valueAt, uint32_t(symbol.value) + 2);
  const std::string path = fixturePath("unaligned_" + image);
  writeBytes(path, bytes);

  ElfParser parser(path);
  DiagnosticsReport report;
  parser.setDiagnostics(&report);
  ASSERT_TRUE(parser.parse());
  const std::vector<Function> functions = parser.finalizeFunctions();
  EXPECT_EQ(
      warningLines(report),
      (std::vector<std::string>{
          fmt::format("elf Ignored DWARF function '{}' at unaligned address {:#x}", dwarfName, dwarfStart + 2),
          fmt::format("elf Ignored function symbol '{}' at unaligned address {:#x}", symbol.name, symbol.value + 2)}));
  for (const Function& f : functions) EXPECT_EQ(f.start % 4, 0u) << describe(f);
}

// A sibling link that points back (a damaged DW_AT_sibling) once walked the
// same entries for ever, inside the library when the link named its own
// entry. The unit's walk now ends there, keeps what it found before, and
// says where.
TEST(DamagedDwarfLinks, ASiblingPointingBackEndsTheUnitWithAWarning) {
  const std::string image = "dwarf2.elf";
  const Listing listing = readelfListing(image);
  const std::string text = readText(fixturePath(image + ".dwarf.txt"));
  // "<5a>   DW_AT_sibling     : (ref4) <0x6e>" inside the entry " <1><3f>: Abbrev Number: ..."
  const size_t sibling = text.find("DW_AT_sibling     : (ref4)");
  ASSERT_NE(sibling, std::string::npos);
  const uint64_t attrOffset = listedOffset(text, sibling);
  const size_t entry = text.rfind(": Abbrev Number: ", sibling);
  ASSERT_NE(entry, std::string::npos);
  const uint64_t entryOffset = listedOffset(text, entry);
  const size_t unitEntry = text.find("<0><");
  ASSERT_NE(unitEntry, std::string::npos);
  const uint64_t unitOffset = listedOffset(text, unitEntry + 4);
  ASSERT_EQ(text.find("Compilation Unit @ offset 0:"), text.find("Compilation Unit @ offset"))
      << "the first unit starts at 0, so a unit-relative reference is the section offset";

  for (const uint64_t target : {entryOffset, unitOffset}) {
    SCOPED_TRACE(fmt::format("sibling link to {:#x}", target));
    std::vector<uint8_t> bytes = readBytes(fixturePath(image));
    put32(bytes, listing.section(".debug_info")->offset + attrOffset, uint32_t(target));
    const std::string path = fixturePath("sibling_back_" + image);
    writeBytes(path, bytes);

    ElfParser parser(path);
    DiagnosticsReport report;
    parser.setDiagnostics(&report);
    ASSERT_TRUE(parser.parse());
    bool found = false;
    for (const Function& f : parser.functions()) found = found || f.name == "_start";
    EXPECT_TRUE(found) << "the entry whose sibling link is damaged is still read";
    EXPECT_EQ(warningLines(report),
              (std::vector<std::string>{
                  fmt::format("elf {}: the DWARF entry at .debug_info offset {:#x} has a sibling link that points "
                              "back; the rest of its unit is not read",
                              path, entryOffset)}));
    std::remove(path.c_str());
  }
}

}  // namespace
