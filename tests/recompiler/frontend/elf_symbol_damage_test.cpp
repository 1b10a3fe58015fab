// Damaged symbol and string tables, code sections and entry points in copies
// of the guest image: each loses symbols or code, and each must say so.
#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "elf_test_support.h"
#include "frontend/elf_parser.h"
#include "records/diagnostics_report.h"

using namespace elftest;

namespace {

// The guest image, with the section layout readelf gives for it, and the
// means to damage a copy. ELF32 little-endian: e_shoff at 0x20; a section
// header of 40 bytes with sh_type +4, sh_addr +0x0C, sh_offset +0x10,
// sh_size +0x14, sh_link +0x18, sh_entsize +0x24; a symbol of 16 bytes
// with st_name +0.
struct Image {
  // Each Image reads its own copy, so damage done in one case does not reach the next.
  std::vector<uint8_t> bytes = readBytes(fixturePath("guest.elf"));
  // Describes the undamaged file and does not follow changes to bytes. Positions and sizes taken
  // from it stay the original ones after a field has been overwritten.
  Listing listing = readelfListing("guest.elf");

  uint32_t get32(size_t at) const {
    // Each byte is made unsigned and 32 bits wide before the shift, so a high top byte does not
    // run into a sign bit.
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  }
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
  }
  // Falls back to 0 after recording a failure, so a misspelt name fails the test but damages the
  // null section's header in the meantime.
  size_t index(const std::string& name) const {
    for (size_t i = 0; i < listing.sections.size(); ++i)
      if (listing.sections[i].name == name) return i;
    ADD_FAILURE() << "no section " << name;
    return 0;
  }
  const ListedSection& section(const std::string& name) const { return listing.sections[index(name)]; }
  // The start of the header table is read from the current bytes, not from the listing. After
  // e_shoff has been changed, the header found is the one in the new table.
  size_t header(const std::string& name) const { return get32(0x20) + index(name) * 40; }
  void setField(const std::string& name, size_t field, uint32_t value) { put32(header(name) + field, value); }
  // Uses the listed offset, so the result is a place in the original table even when the header of
  // .symtab has been pointed elsewhere. Symbol 26 lies 416 bytes into it.
  size_t symbolAt(size_t i) const { return size_t(section(".symtab").offset) + 16 * i; }
  size_t symbolCount() const { return size_t(section(".symtab").size / 16); }
  // The symbol whose name is the last string of .strtab: its index.
  size_t lastNamed() const {
    const ListedSection& strings = section(".strtab");
    for (size_t i = 0; i < symbolCount(); ++i) {
      const uint32_t name = get32(symbolAt(i));
      const auto begin = bytes.begin() + long(strings.offset + name);
      const long terminator = long(strings.offset + strings.size - 1);
      if (name != 0 && std::find(begin, bytes.end(), 0) - bytes.begin() == terminator) return i;
    }
    ADD_FAILURE() << "no symbol has the last name";
    return 0;
  }
};

constexpr size_t kType = 4, kAddress = 0x0C, kOffset = 0x10, kSize = 0x14, kLink = 0x18, kEntrySize = 0x24;

// Turns the events into text in the order reported. A severity other than Warning gets the prefix
// "other ", so it cannot match an expected line, all of which begin with "warning ".
std::vector<std::string> warnings(const DiagnosticsReport& report) {
  std::vector<std::string> lines;
  for (const DiagnosticEvent& e : report.events()) {
    EXPECT_EQ(e.category, "elf") << e.message;
    lines.push_back(std::string(e.severity == Severity::Warning ? "warning " : "other ") + e.message);
  }
  return lines;
}

struct Loaded {
  std::unique_ptr<ElfParser> parser;
  DiagnosticsReport report;
};

// Writes the damaged bytes to a file first, because the parser takes a path. The name becomes part
// of the file name, so cases need different names to keep from overwriting each other's copies.
std::unique_ptr<Loaded> load(const Image& image, const std::string& name) {
  const std::string path = fixturePath("symbol_damage_" + name + ".elf");
  writeBytes(path, image.bytes);
  // Parser and report live together on the heap: the parser is given the report's address, which
  // must stay the same when the result is returned.
  auto loaded = std::make_unique<Loaded>();
  loaded->parser = std::make_unique<ElfParser>(path);
  // Must come before parse(), which is where the warnings arise.
  loaded->parser->setDiagnostics(&loaded->report);
  // Damage of this kind costs symbols or code but must not make the whole image fail.
  EXPECT_TRUE(loaded->parser->parse()) << name;
  return loaded;
}

// The baseline is what the parser keeps of the intact file, not the entry count of the table. The
// two differ: when the names of entries 1 and up are all damaged, nothing is expected to be kept,
// though entry 0 was not touched.
size_t intactSymbols() {
  ElfParser parser(fixturePath("guest.elf"));
  EXPECT_TRUE(parser.parse());
  return parser.getSymbols().size();
}

struct SymbolDamage {
  const char* what;
  std::function<void(Image&)> damage;
  // The warnings, with {symtab}, {strtab} and {text} standing for the
  // sections as the messages name them.
  std::vector<std::string> expected;
  // Symbols kept: all, none, or all but this many.
  enum { All, None, AllBut } kept;
  // Read only with AllBut; the other two kinds ignore it.
  size_t lost = 0;
};

void PrintTo(const SymbolDamage& c, std::ostream* os) { *os << c.what; }

class ElfSymbolDamage : public ::testing::TestWithParam<SymbolDamage> {};

// Every table that cannot be used as it stands, and every name that does
// not lie in its string table, is a warning that names it; the symbols that
// are kept are exactly the ones the warnings leave.
TEST_P(ElfSymbolDamage, IsNamedAndNothingElseIsLost) {
  const SymbolDamage& c = GetParam();
  Image image;
  c.damage(image);
  const auto loaded = load(image, c.what);
  // A second, undamaged image supplies the numbers for the expected messages, so they do not
  // depend on what the damage did to the first.
  const Image intact;
  const std::string symtab = fmt::format(".symtab (section {})", intact.index(".symtab"));
  const std::string strtab = fmt::format(".strtab (section {})", intact.index(".strtab"));
  const std::string text = fmt::format(".text (section {})", intact.index(".text"));
  std::vector<std::string> expected;
  const size_t last = intact.lastNamed();
  // Every case gets the same set of named arguments and uses those its text mentions; fmt ignores
  // the rest. The texts are known only at run time, hence fmt::runtime. With a string table of
  // 0x200 bytes, {strsize:#x} becomes 0x200.
  for (const std::string& e : c.expected)
    expected.push_back("warning " +
                       fmt::format(fmt::runtime(e), fmt::arg("symtab", symtab), fmt::arg("strtab", strtab),
                                   fmt::arg("text", text), fmt::arg("offset", intact.section(".symtab").offset),
                                   fmt::arg("strings", intact.section(".strtab").offset),
                                   fmt::arg("count", intact.symbolCount()),
                                   fmt::arg("strsize", intact.section(".strtab").size),
                                   fmt::arg("shorter", intact.section(".strtab").size - 1), fmt::arg("last", last),
                                   fmt::arg("lastname", intact.get32(intact.symbolAt(last)))));
  // Compares whole lists, so a missing, additional or reordered warning fails as well as a wrong
  // text.
  EXPECT_EQ(warnings(loaded->report), expected);
  const size_t all = intactSymbols();
  // Checked apart from the messages, since a warning could be right while the wrong number of
  // symbols is dropped.
  const size_t kept = loaded->parser->getSymbols().size();
  switch (c.kept) {
    case SymbolDamage::All: EXPECT_EQ(kept, all); break;
    case SymbolDamage::None: EXPECT_EQ(kept, 0u); break;
    case SymbolDamage::AllBut: EXPECT_EQ(kept, all - c.lost); break;
  }
}

// A std::string, so that adding it to a literal in the cases below joins the two.
const std::string kNotUsed = "; its symbols are not used";

// The fixed numbers follow from a .symtab of 0x300 bytes, which is 48 entries of 16. Growing it by
// 0x40 gives 0x340 and four entries that lie beyond the real ones, so no real symbol is lost.
// Taking 6 bytes off gives 762, or 0x2fa: 47 whole entries use 752, 10 bytes remain, and one
// symbol goes. Changes to these sizes in the fixture must be carried over here.
INSTANTIATE_TEST_SUITE_P(
    Fields, ElfSymbolDamage,
    ::testing::Values(
        SymbolDamage{"strtabSizeZero",
                     [](Image& i) { i.setField(".strtab", kSize, 0); },
                     {"Symbol table {symtab}: its string table {strtab} is empty" + kNotUsed},
                     SymbolDamage::None},
        SymbolDamage{"strtabNobits",
                     [](Image& i) { i.setField(".strtab", kType, 8); },
                     {"Symbol table {symtab}: its string table {strtab} has no bytes in the file (NOBITS)" + kNotUsed},
                     SymbolDamage::None},
        SymbolDamage{"entrySizeZero",
                     [](Image& i) { i.setField(".symtab", kEntrySize, 0); },
                     {"Symbol table {symtab} has entry size 0 where a symbol takes 16 bytes" + kNotUsed},
                     SymbolDamage::None},
        SymbolDamage{"entrySizeHuge",
                     [](Image& i) { i.setField(".symtab", kEntrySize, 0xFFFFFFFFu); },
                     {"Symbol table {symtab} has entry size 4294967295 where a symbol takes 16 bytes" + kNotUsed},
                     SymbolDamage::None},
        SymbolDamage{"linkZero",
                     [](Image& i) { i.setField(".symtab", kLink, 0); },
                     {"Symbol table {symtab} names no string table (link 0)" + kNotUsed},
                     SymbolDamage::None},
        SymbolDamage{"linkToText",
                     [](Image& i) { i.setField(".symtab", kLink, uint32_t(i.index(".text"))); },
                     {"Symbol table {symtab} links to {text}, which is not a string table" + kNotUsed},
                     SymbolDamage::None},
        SymbolDamage{"oneNamePast",
                     [](Image& i) { i.put32(i.symbolAt(26), 0x7FFFFFFF); },
                     {"Symbol 26 of {symtab}: its name at offset 0x7fffffff lies past the end of string table "
                      "{strtab} ({strsize:#x} bytes); the symbol is not used"},
                     SymbolDamage::AllBut,
                     1},
        SymbolDamage{"everyNamePast",
                     [](Image& i) {
                       // Starts at 1 because entry 0 is the null symbol. Each entry gets an offset
                       // of its own, 0x10001 for symbol 1, so the messages also show that the
                       // right entry was read.
                       for (size_t s = 1; s < i.symbolCount(); ++s) i.put32(i.symbolAt(s), 0x10000 + uint32_t(s));
                     },
                     [] {
                       // The lines are formatted twice. Here only the symbol number and offset are
                       // filled in; doubled braces come out single, so {{symtab}} is left as
                       // {symtab} for the test to replace.
                       std::vector<std::string> lines;
                       // Ten symbols are named one by one and the rest are summed up: 47 damaged
                       // names less 10 leaves the 37 of the closing line.
                       for (int s = 1; s <= 10; ++s)
                         lines.push_back(
                             fmt::format("Symbol {} of {{symtab}}: its name at offset {:#x} lies past "
                                         "the end of string table {{strtab}} ({{strsize:#x}} bytes); "
                                         "the symbol is not used",
                                         s, 0x10000 + s));
                       lines.push_back(
                           "Symbol table {symtab}: 37 more symbol(s) whose names do not lie in string "
                           "table {strtab} are not used");
                       return lines;
                     }(),
                     SymbolDamage::None},
        // The last name loses its terminator: it would be read cut.
        SymbolDamage{"nameUnterminated",
                     [](Image& i) { i.setField(".strtab", kSize, uint32_t(i.section(".strtab").size - 1)); },
                     {"Symbol {last} of {symtab}: its name at offset {lastname:#x} has no terminating NUL in string "
                      "table {strtab} ({shorter:#x} bytes); the symbol is not used"},
                     SymbolDamage::AllBut,
                     1},
        // Grown into the string table after it: the whole entries before it stay.
        SymbolDamage{"overlapsStrtab",
                     [](Image& i) { i.setField(".symtab", kSize, uint32_t(i.section(".symtab").size + 0x40)); },
                     {"Symbol table {symtab} at offset {offset:#x} with size 0x340 overlaps {strtab} at offset "
                      "{strings:#x}; its symbols from index {count} on are not used"},
                     SymbolDamage::All},
        SymbolDamage{"sizeNotWhole",
                     [](Image& i) { i.setField(".symtab", kSize, uint32_t(i.section(".symtab").size - 6)); },
                     {"Symbol table {symtab} has size 0x2fa, not a multiple of its entry size 16; its last 10 byte(s) "
                      "are not read"},
                     SymbolDamage::AllBut,
                     1}),
    [](const ::testing::TestParamInfo<SymbolDamage>& info) { return std::string(info.param.what); });

// A symbol table whose tail runs into the section header table (moved here
// to the end of the file, right after a copy of the table): the entries
// before it stay, the ones read from the headers would be invented.
TEST(ElfSymbolDamage, TailOverlapsTheSectionHeaderTable) {
  Image image;
  const ListedSection symtab = image.section(".symtab");
  const size_t shoff = image.get32(0x20), shsize = image.listing.sections.size() * 40;
  // Both tables are copied out before anything is appended, because a vector cannot insert a range
  // of its own elements and growing it would invalidate the iterators.
  std::vector<uint8_t> table(image.bytes.begin() + long(symtab.offset),
                             image.bytes.begin() + long(symtab.offset + symtab.size));
  std::vector<uint8_t> headers(image.bytes.begin() + long(shoff), image.bytes.begin() + long(shoff + shsize));
  while (image.bytes.size() % 16 != 0) image.bytes.push_back(0);
  // The padding above makes this offset a multiple of 16.
  const size_t copy = image.bytes.size();
  image.bytes.insert(image.bytes.end(), table.begin(), table.end());
  // No padding goes in between, so the first byte after the copied symbols is the first byte of
  // the moved headers.
  const size_t moved = image.bytes.size();
  image.bytes.insert(image.bytes.end(), headers.begin(), headers.end());
  // Has to precede the setField calls: they find the header through e_shoff, and before this line
  // they would change the old table, which the parser no longer reads.
  image.put32(0x20, uint32_t(moved));
  image.setField(".symtab", kOffset, uint32_t(copy));
  // Three entries more than the table has, 48 bytes, which reach over the first 40-byte section
  // header into the second.
  image.setField(".symtab", kSize, uint32_t(symtab.size + 3 * 16));
  const auto loaded = load(image, "overlapsHeaders");
  EXPECT_EQ(warnings(loaded->report),
            std::vector<std::string>{fmt::format(
                "warning Symbol table .symtab (section {}) at offset {:#x} with size {:#x} overlaps the section "
                "header table at offset {:#x}; its symbols from index {} on are not used",
                image.index(".symtab"), copy, symtab.size + 48, moved, image.symbolCount())});
  // The symbol count is unchanged, as only the invented entries are dropped.
  EXPECT_EQ(loaded->parser->getSymbols().size(), intactSymbols());
}

// A relocation section that links to a section other than a symbol table
// would read its symbol names out of that section's bytes.
TEST(ElfSymbolDamage, RelocationsLinkedToCode) {
  Image image;
  // The link of .rel.text should lead to its symbol table; now it leads to code, while offsets and
  // entries of the relocations stay intact.
  image.setField(".rel.text", kLink, uint32_t(image.index(".text")));
  const auto loaded = load(image, "relocationLink");
  EXPECT_EQ(warnings(loaded->report),
            std::vector<std::string>{fmt::format("warning Relocation section .rel.text (section {}) links to .text "
                                                 "(section {}), which is not a symbol table; its relocations carry "
                                                 "no symbol names",
                                                 image.index(".rel.text"), image.index(".text"))});
  ElfParser intact(fixturePath("guest.elf"));
  ASSERT_TRUE(intact.parse());
  const std::vector<Relocation> relocations = loaded->parser->getRelocations(), before = intact.getRelocations();
  // The comparison below takes the first inText relocations to be those of .rel.text, which holds
  // only while this table comes first.
  ASSERT_EQ(image.listing.relocationTables[0].section, ".rel.text");
  const size_t inText = image.listing.relocationTables[0].entries.size();
  // Losing the names must not lose the relocations; equal sizes also make it valid to index both
  // lists with r.
  ASSERT_EQ(relocations.size(), before.size());
  size_t named = 0;
  for (size_t r = 0; r < relocations.size(); ++r) {
    EXPECT_EQ(relocations[r].offset, before[r].offset) << r;
    // Only the table with the damaged link loses its names. Relocations from index inText on
    // belong to other tables and must keep theirs.
    EXPECT_EQ(relocations[r].symbolName, r < inText ? "" : before[r].symbolName) << r;
    // Counts the .rel.text relocations that had a name in the intact file. Were there none, the
    // empty names above would prove nothing.
    named += r < inText && !before[r].symbolName.empty();
  }
  EXPECT_GT(named, 0u);  // names were there to lose
  EXPECT_EQ(loaded->parser->getSymbols().size(), intactSymbols());
}

// Code that the image cannot give loses most functions: said per section.
TEST(ElfSymbolDamage, CodeSectionsWithoutCode) {
  struct Case {
    const char* what;
    size_t field;
    uint32_t value;
    std::string warning;
  };
  // The first case changes only the section type, so offset and size still look usable; the second
  // leaves the bytes in place and changes only the address.
  const Case cases[] = {
      {"textNobits", kType, 8, "has no bytes in the file (NOBITS); none of its functions can be recompiled"},
      {"textAtZero", kAddress, 0,
       "is at address 0 in an executable, where no program is loaded; its functions and symbols are probably "
       "not found"},
  };
  for (const Case& c : cases) {
    // Built anew in each round, so the second case does not also carry the damage of the first.
    Image image;
    image.setField(".text", c.field, c.value);
    const auto loaded = load(image, c.what);
    const std::vector<std::string> lines = warnings(loaded->report);
    const std::string wanted =
        fmt::format("warning Code section .text (section {}) {}", image.index(".text"), c.warning);
    // Looks for the line among all warnings instead of comparing the list, so further warnings
    // caused by the same damage are allowed. On a miss, the whole list is printed.
    EXPECT_NE(std::find(lines.begin(), lines.end(), wanted), lines.end()) << c.what << ::testing::PrintToString(lines);
  }
}

}  // namespace
