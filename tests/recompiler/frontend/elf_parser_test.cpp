/*
 * Holds the ELF parser to outside evidence: what it records about an image is compared with
 * readelf and objdump listings of the same file, and its answers to bad input with exact or
 * partial diagnostic messages. Each test builds a parser on a path, attaches a report if it checks
 * events, calls parse() and then queries sections, symbols, relocations, words or functions.
 * Damaged inputs are patched copies of guest.elf, written under their own names so that the source
 * fixture stays intact. The tests separate damage that costs a single table or section, where
 * parse() still succeeds with a warning, from damage that fails the whole load and leaves the
 * lists empty.
 */
#include "frontend/elf_parser.h"

#include <deque>
#include <stdexcept>

#include <fmt/format.h>

#include "elf_test_support.h"
#include "records/diagnostics_report.h"

using namespace elftest;

namespace {

// Flattens each event to "severity category message" so that a whole report compares as a list of
// strings. The severity is printed as its enum number: in the expectations below, 0 goes with the
// note on missing section headers, 1 with skipped tables or sections and 2 with a failed parse, as
// in "1 elf Symbol section link out of bounds: 99".
std::vector<std::string> eventLines(const DiagnosticsReport& report) {
  std::vector<std::string> lines;
  for (const DiagnosticEvent& e : report.events()) {
    lines.push_back(std::to_string(int(e.severity)) + " " + e.category + " " + e.message);
  }
  return lines;
}

// The result points into the vector passed in, so callers keep that vector in a named variable for
// as long as they use the pointer. The first section of the name wins; null means there is none.
const Section* sectionNamed(const std::vector<Section>& sections, const std::string& name) {
  for (const Section& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

class ElfParserImage : public ::testing::TestWithParam<const char*> {};

// Section, symbol and relocation records of a loaded image, compared with
// the toolchain's readelf.
TEST_P(ElfParserImage, RecordsAgreeWithReadelf) {
  const Listing listing = readelfListing(GetParam());
  ElfParser parser(fixturePath(GetParam()));
  DiagnosticsReport report;
  // Attached before parse(), because the events of interest are raised while the file is being
  // read.
  parser.setDiagnostics(&report);
  ASSERT_TRUE(parser.parse());
  EXPECT_TRUE(report.events().empty());

  const std::vector<Section> sections = parser.getSections();
  // An assertion and not an expectation, since the loop below uses one index for both lists.
  ASSERT_EQ(sections.size(), listing.sections.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& got = sections[i];
    const ListedSection& want = listing.sections[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name);
    // The listing holds 64-bit values while the parser's records are compared as 32-bit ones,
    // hence the casts on the expected side.
    EXPECT_EQ(got.address, uint32_t(want.address));
    EXPECT_EQ(got.size, uint32_t(want.size));
    EXPECT_EQ(got.offset, uint32_t(want.offset));
    EXPECT_EQ(got.isCode, listedIsCode(want));
    // Data here means allocated and not executable, so a .bss section counts as data as well as
    // BSS.
    EXPECT_EQ(got.isData, want.has('A') && !want.has('X'));
    EXPECT_EQ(got.isBss, want.type == "NOBITS");
    EXPECT_EQ(got.isReadOnly, !want.has('W'));
    // Bytes are expected just where the file has some: an empty section and a NOBITS one both have
    // a null data pointer.
    EXPECT_EQ(got.data != nullptr, want.size != 0 && want.type != "NOBITS");
  }

  // Every named symbol of every table, in table order.
  std::vector<ListedSymbol> named;
  // Unnamed symbols are left out of the expected list, so a position in getSymbols() is not the
  // symbol's index in its ELF table.
  for (const ListedSymbolTable& t : listing.symbolTables)
    for (const ListedSymbol& s : t.symbols)
      if (!s.name.empty()) named.push_back(s);
  const std::vector<Symbol> symbols = parser.getSymbols();
  ASSERT_EQ(symbols.size(), named.size());
  for (size_t i = 0; i < symbols.size(); ++i) {
    SCOPED_TRACE(named[i].name);
    EXPECT_EQ(symbols[i].name, named[i].name);
    EXPECT_EQ(symbols[i].address, uint32_t(named[i].value));
    EXPECT_EQ(symbols[i].size, uint32_t(named[i].size));
    EXPECT_EQ(symbols[i].isFunction, named[i].type == "FUNC");
    EXPECT_EQ(symbols[i].isUndefined, named[i].ndx == "UND");
    // Global asks for two things, a definition and GLOBAL binding. A weak symbol is therefore not
    // global, nor is an undefined one, whatever its binding.
    EXPECT_EQ(symbols[i].isGlobal, named[i].ndx != "UND" && named[i].bind == "GLOBAL");
  }

  // Relocations: the ELF32 r_info, and the name of the symbol it refers
  // to in the linked table (empty for unnamed symbols).
  std::vector<Relocation> relocations = parser.getRelocations();
  // Runs on across the tables, as the parser gives one flat list holding the entries of each table
  // in turn.
  size_t k = 0;
  for (const ListedRelocationTable& t : listing.relocationTables) {
    const ListedSection* rel = listing.section(t.section);
    ASSERT_NE(rel, nullptr);
    // The link of a relocation section is the section index of its symbol table. The name found
    // there selects the listed table in which the symbol indexes below are looked up.
    const std::string& symtabName = listing.sections.at(rel->link).name;
    const ListedSymbolTable* symtab = nullptr;
    for (const ListedSymbolTable& s : listing.symbolTables)
      if (s.section == symtabName) symtab = &s;
    ASSERT_NE(symtab, nullptr) << t.section;
    for (const ListedRelocation& r : t.entries) {
      ASSERT_LT(k, relocations.size());
      const Relocation& got = relocations[k++];
      SCOPED_TRACE(t.section + " entry at " + std::to_string(r.offset));
      EXPECT_EQ(got.offset, uint32_t(r.offset));
      EXPECT_EQ(got.info, uint32_t(r.info));
      // ELF32 packs the symbol index into the upper 24 bits of r_info and the type into the low 8:
      // 0x504 is symbol 5, type 4.
      EXPECT_EQ(got.symbolIndex, r.info >> 8);
      EXPECT_EQ(got.type, r.info & 0xFF);
      // Looked up in the full listed table, unnamed entries included, because symbolIndex counts
      // those too.
      EXPECT_EQ(got.symbolName, symtab->symbols.at(got.symbolIndex).name);
      // REL entries have no addend field; the addend sits in the bytes being relocated, so the
      // record holds 0.
      EXPECT_EQ(got.addend, 0);
    }
  }
  // Having matched each listed entry, this shows that the parser returned none beyond them.
  EXPECT_EQ(k, relocations.size());
  EXPECT_GT(relocations.size(), 10u);  // the images carry their link relocations
  EXPECT_EQ(uint32_t(parser.getEntryPoint()), uint32_t(listing.entry));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ElfParserImage, ::testing::Values("guest.elf", "guest_be.elf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Cuts the name at the dot, as googletest accepts just letters, digits
                           // and underscores in a parameter name: "guest_be.elf" becomes
                           // "guest_be".
                           return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

// Guest addresses and sizes are 32-bit: an ELF64 image with sections
// above 4 GB keeps the low 32 bits.
TEST(ElfParser, TruncatesWideAddresses) {
  const Listing listing = readelfListing("guest64.elf");
  ElfParser parser(fixturePath("guest64.elf"));
  ASSERT_TRUE(parser.parse());
  const std::vector<Section> sections = parser.getSections();
  const ListedSection* wide = listing.section(".MIPS.abiflags");
  ASSERT_NE(wide, nullptr);
  // Makes sure that the fixture does have an address above 32 bits; without that the comparison
  // below would hold with no truncation taking place.
  ASSERT_GT(wide->address, 0xFFFFFFFFu);
  const Section* got = sectionNamed(sections, ".MIPS.abiflags");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->address, uint32_t(wide->address));
}

// One input that parse() must refuse. The path comes from a function, so files that have to be
// made are written when the test runs and not while the parameter list is being built.
struct LoadFailure {
  const char* what;
  std::string (*path)();  // makes the input when needed
  // The whole message, or for a file that does not load a part of the
  // reason after "Could not load ELF file: " + path + " (".
  const char* message;
  // True for a file that is read as ELF and refused afterwards, so that its message has no "Could
  // not load" frame and is compared whole. parse() returns false in both cases.
  bool loads = false;
};

// googletest finds this by argument-dependent lookup and prints the case by its label instead of
// dumping the bytes of the struct.
void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.what; }

class ElfParserFailure : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(ElfParserFailure, ReportsAndLoadsNothing) {
  const LoadFailure& c = GetParam();
  const std::string path = c.path();
  ElfParser parser(path);
  DiagnosticsReport report;
  parser.setDiagnostics(&report);
  EXPECT_FALSE(parser.parse());
  const std::vector<std::string> lines = eventLines(report);
  // Exactly one event: a failure is neither silent nor reported twice.
  ASSERT_EQ(lines.size(), 1u);
  if (c.loads) {
    EXPECT_EQ(lines[0], std::string("2 elf ") + c.message);
  } else {
    const std::string start = "2 elf Could not load ELF file: " + path + " (";
    // rfind with position 0 tests for a prefix, as it can match nowhere but at the start.
    EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
    // The search starts behind the prefix, so text in the path cannot pass for the reason.
    EXPECT_NE(lines[0].find(c.message, start.size()), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].back(), ')') << lines[0];
  }
  // A refused file must leave nothing half-filled: the lists stay empty even if reading had
  // already begun.
  EXPECT_TRUE(parser.getSections().empty());
  EXPECT_TRUE(parser.getSymbols().empty());
  EXPECT_TRUE(parser.getRelocations().empty());
  EXPECT_TRUE(parser.functions().empty());
}

// Half of a real image keeps its ELF magic, so this input gets beyond the magic check and fails on
// contents that the file no longer holds.
std::string truncatedCopy() {
  std::vector<uint8_t> bytes = readBytes(fixturePath("guest.elf"));
  bytes.resize(bytes.size() / 2);
  const std::string path = fixturePath("guest_truncated.elf");
  writeBytes(path, bytes);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ElfParserFailure,
    ::testing::Values(
        LoadFailure{"missing", [] { return fixturePath("no_such_file.elf"); }, "not a readable file"},
        LoadFailure{"notElf", [] { return std::string(VD_SOURCE_DIR) + "/tests/recompiler/frontend/fixtures/guest.c"; },
                    "not an ELF file (no ELF magic)"},
        LoadFailure{"truncated", truncatedCopy, "runs past the end of the file"},
        LoadFailure{"directory", [] { return fixturePath("."); }, "not a readable file"},
        LoadFailure{"empty",
                    [] {
                      // The file exists and can be opened but has no bytes, so the expected reason
                      // is the absent magic and not an unreadable file.
                      writeBytes(fixturePath("empty.elf"), {});
                      return fixturePath("empty.elf");
                    },
                    "not an ELF file (no ELF magic)"},
        LoadFailure{"procFile", [] { return std::string("/proc/self/pagemap"); },
                    "a file of the proc file system, not an ordinary file"},
        LoadFailure{"otherMachine", [] { return fixturePath("host_object.o"); }, "Not a MIPS ELF file", true}),
    [](const ::testing::TestParamInfo<LoadFailure>& info) { return std::string(info.param.what); });

// The same failure without a report is silent and gives the same result.
TEST(ElfParser, FailsWithoutReport) {
  // No report is attached here, so this also covers the path on which the parser has a message and
  // nowhere to send it.
  ElfParser parser(fixturePath("host_object.o"));
  EXPECT_FALSE(parser.parse());
  EXPECT_EQ(parser.getEntryPoint(), 0u);
}

TEST(ElfParser, CodeSectionNames) {
  struct Row {
    const char* name;
    uint64_t flags;
    bool code;
  };
  // The rows fix the rule from both sides. The executable flag is needed and is enough without the
  // alloc flag, as the last row shows. The names .vutext and .DVP.overlay are excluded when they
  // stand alone or are followed by a dot, so ".vutext.foo" is not code while ".vutextx", which
  // just shares the letters, is.
  const Row rows[] = {
      {".text", kShfAlloc | kShfExecinstr, true},
      {".text", kShfAlloc, false},
      {".data", kShfAlloc | kShfWrite, false},
      {".vutext", kShfAlloc | kShfExecinstr, false},
      {".vutext.foo", kShfAlloc | kShfExecinstr, false},
      {".vutextx", kShfAlloc | kShfExecinstr, true},
      {".vutex", kShfAlloc | kShfExecinstr, true},
      {".DVP.overlay", kShfAlloc | kShfExecinstr, false},
      {".DVP.overlay.vu1", kShfAlloc | kShfExecinstr, false},
      {".DVP.overlayx", kShfAlloc | kShfExecinstr, true},
      {"", kShfExecinstr, true},
  };
  for (const Row& row : rows) {
    ElfSectionHeader header;
    header.name = row.name;
    header.flags = row.flags;
    EXPECT_EQ(isR5900CodeSection(header), row.code) << row.name << " flags " << row.flags;
  }
}

// An image without section headers is described by its loadable segments:
// file contents as "LOAD<i>", the zero-filled rest as "LOAD<i>.bss".
TEST(ElfParser, SegmentsStandInForMissingSectionHeaders) {
  ElfParser parser(fixturePath("segments_noshdr.elf"));
  DiagnosticsReport report;
  parser.setDiagnostics(&report);
  ASSERT_TRUE(parser.parse());
  const std::vector<Section> sections = parser.getSections();
  // One segment gives two entries. The file part covers 0x100000 to 0x101000 and the zero-filled
  // rest adds 0x800 bytes up to 0x101800; its offset, 0x11000, is where the file part ends
  // (0x10000 + 0x1000).
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].name, "LOAD0");
  EXPECT_EQ(sections[0].address, 0x100000u);
  EXPECT_EQ(sections[0].size, 0x1000u);
  EXPECT_EQ(sections[0].offset, 0x10000u);
  EXPECT_TRUE(sections[0].isCode);
  EXPECT_TRUE(sections[0].isData);  // the segment is readable
  EXPECT_FALSE(sections[0].isBss);
  EXPECT_FALSE(sections[0].isReadOnly);
  EXPECT_NE(sections[0].data, nullptr);
  EXPECT_EQ(sections[1].name, "LOAD0.bss");
  EXPECT_EQ(sections[1].address, 0x101000u);
  EXPECT_EQ(sections[1].size, 0x800u);
  EXPECT_EQ(sections[1].offset, 0x11000u);
  // The zero-filled part is not code, although the file part of the same segment is.
  EXPECT_FALSE(sections[1].isCode);
  EXPECT_TRUE(sections[1].isData);
  EXPECT_TRUE(sections[1].isBss);
  EXPECT_EQ(sections[1].data, nullptr);
  EXPECT_EQ(
      eventLines(report),
      std::vector<std::string>{"0 elf ELF has no section headers; using loadable segments as sections (2 entries)."});
  EXPECT_EQ(parser.readWord(0x100000), 0x03e00008u);  // jr ra
  // 0x1017FF is the last byte of the zero-filled part and 0x101800 the first address beyond it.
  EXPECT_TRUE(parser.isValidAddress(0x1017FF));
  EXPECT_FALSE(parser.isValidAddress(0x101800));
  // The address is valid but has no bytes in the file, so reading throws instead of giving zero.
  EXPECT_THROW(parser.readWord(0x101000), std::runtime_error);
}

// A real program without section headers: one section per PT_LOAD, sorted
// by address, and words read through them equal those read through the
// sections of the intact file.
TEST(ElfParser, SegmentsOfALinkedProgram) {
  ElfParser parser(fixturePath("guest_noshdr.elf"));
  ASSERT_TRUE(parser.parse());
  ElfParser intact(fixturePath("guest.elf"));
  ASSERT_TRUE(intact.parse());
  const std::vector<Section> sections = parser.getSections();
  ASSERT_FALSE(sections.empty());
  // Equal neighbours are accepted; the order asked for is ascending, not strictly so.
  for (size_t i = 1; i < sections.size(); ++i) EXPECT_LE(sections[i - 1].address, sections[i].address);
  EXPECT_TRUE(parser.getSymbols().empty());
  EXPECT_TRUE(parser.getRelocations().empty());
  // Kept in a variable because text, below, points into it.
  const std::vector<Section> intactSections = intact.getSections();
  const Section* text = sectionNamed(intactSections, ".text");
  ASSERT_NE(text, nullptr);
  // The bound admits whole words only, so a size that is no multiple of four would leave its last
  // bytes unread.
  for (uint32_t a = text->address; a + 4 <= text->address + text->size; a += 4) {
    EXPECT_EQ(parser.readWord(a), intact.readWord(a)) << a;
  }
  const Section* code = parser.findSection(text->address);
  ASSERT_NE(code, nullptr);
  EXPECT_TRUE(code->isCode);
  // The name shows that the address was resolved through a segment entry and not through a section
  // called .text.
  EXPECT_EQ(code->name.substr(0, 4), "LOAD");
}

}  // namespace

namespace {

// Gives each test a freshly parsed guest.elf with its own report. A failed parse in SetUp is
// fatal, so the test bodies can rely on a loaded image.
class ElfParserGuest : public ::testing::Test {
 protected:
  void SetUp() override {
    parser.setDiagnostics(&report);
    ASSERT_TRUE(parser.parse());
    sections = parser.getSections();
  }
  // A missing name is recorded as a failure and the first section is returned instead, so the
  // caller still has a valid reference and the test runs on. That needs a non-empty list. The
  // reference points into the fixture's own vector.
  const Section& section(const std::string& name) {
    const Section* s = sectionNamed(sections, name);
    EXPECT_NE(s, nullptr) << name;
    return s ? *s : sections.front();
  }
  // Returns a reference to a copy kept in symbolStore, so it stays good after the loop over
  // getSymbols() ends. An unknown name records a failure and yields an empty symbol.
  const Symbol& symbol(const std::string& name) {
    static const Symbol none;
    for (const Symbol& s : parser.getSymbols())
      if (s.name == name) return symbolStore.emplace_back(s);
    ADD_FAILURE() << "no symbol " << name;
    return none;
  }
  DiagnosticsReport report;
  // Declared after report and so destroyed before it; the parser never outlives the report whose
  // address it was given.
  ElfParser parser{fixturePath("guest.elf")};
  std::vector<Section> sections;
  // A deque, because adding at its end leaves references to earlier elements valid. In a vector, a
  // second symbol() call could invalidate the reference returned by the first.
  std::deque<Symbol> symbolStore;
};

// Words come from the file's bytes, little-endian: every instruction word
// of .text as the toolchain's disassembler shows it.
TEST_F(ElfParserGuest, ReadWordMatchesDisassembly) {
  std::istringstream listing(readText(fixturePath("guest.objdump.txt")));
  size_t words = 0;
  for (std::string line; std::getline(listing, line);) {
    std::vector<std::string> w = splitWords(line);
    // Keeps instruction lines such as "100000: 03e00008 jr ra": a first word ending in a colon,
    // then exactly eight characters. Headings and label lines fail one of the tests. The word
    // count is tested first, so w[1] is never read when absent.
    if (w.size() < 2 || w[0].back() != ':' || w[1].size() != 8) continue;
    const uint32_t address = uint32_t(hex(w[0].substr(0, w[0].size() - 1)));
    EXPECT_EQ(parser.readWord(address), uint32_t(hex(w[1]))) << line;
    ++words;
  }
  EXPECT_GE(words, 50u);  // objdump leaves out the zero padding at the end
}

TEST_F(ElfParserGuest, ReadWordBounds) {
  const Section& text = section(".text");
  // One past the last byte of .text.
  const uint32_t end = text.address + text.size;
  // The last whole word reads; from one byte later on the word would run
  // past the section, and no section starts there.
  const uint32_t last = end - 4;
  // The expected word is put together from the section's bytes, lowest address in the lowest bits,
  // so it does not depend on the byte order of the host.
  EXPECT_EQ(parser.readWord(last), uint32_t(text.data[text.size - 4]) | uint32_t(text.data[text.size - 3]) << 8 |
                                       uint32_t(text.data[text.size - 2]) << 16 |
                                       uint32_t(text.data[text.size - 1]) << 24);
  EXPECT_THROW(parser.readWord(last + 1), std::runtime_error);
  // Unaligned reads inside a section are fine.
  EXPECT_EQ(parser.readWord(text.address + 2),
            uint32_t(parser.readWord(text.address) >> 16) | uint32_t(parser.readWord(text.address + 4) << 16));
  // .vutext follows .text directly: its first word is served by it.
  const Section& vutext = section(".vutext");
  // The read at end proves something only if the two sections touch, so that is asserted first.
  ASSERT_EQ(vutext.address, end);
  EXPECT_NO_THROW(parser.readWord(end));

  // BSS has an address but no bytes.
  const Section& bss = section(".bss");
  EXPECT_TRUE(parser.isValidAddress(bss.address));
  EXPECT_TRUE(parser.isValidAddress(bss.address + bss.size - 1));
  // Caught by hand because the message matters too: it names the address in decimal.
  try {
    parser.readWord(bss.address);
    ADD_FAILURE() << "read a word from .bss";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid address for readWord: " + std::to_string(bss.address));
  }
  // Adding 4 to this address in 32 bits wraps round to 3, so a bounds check made on such a sum
  // would let it through.
  EXPECT_THROW(parser.readWord(0xFFFFFFFFu), std::runtime_error);
  EXPECT_FALSE(parser.isValidAddress(0xFFFFFFFFu));
}

// Sections that are not loaded (.comment, .debug_*, .symtab) are listed
// with bytes at address 0, but guest address 0 is not in the image: no
// word may come from them.
TEST_F(ElfParserGuest, UnloadedSectionsServeNoGuestAddress) {
  // These assertions set the scene: the section has bytes and address 0, so a lookup by address
  // range alone would serve guest address 0 from it.
  const Section& comment = section(".comment");
  ASSERT_EQ(comment.address, 0u);
  ASSERT_NE(comment.data, nullptr);
  ASSERT_NE(sectionNamed(sections, ".debug_info"), nullptr);
  for (uint32_t address : {0u, 4u, 0x10u, 0x100u}) {
    EXPECT_FALSE(parser.isValidAddress(address)) << address;
    EXPECT_THROW(parser.readWord(address), std::runtime_error) << address;
  }
}

TEST_F(ElfParserGuest, FindSectionPrefersCode) {
  const Section& text = section(".text");
  const Section* found = parser.findSection(text.address + 8);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, ".text");
  EXPECT_EQ(found, parser.findSection(text.address));  // points into the parser's own list
  // Data and microcode are no code; with code present they give nothing.
  EXPECT_EQ(parser.findSection(section(".data").address), nullptr);
  EXPECT_EQ(parser.findSection(section(".vutext").address), nullptr);
  EXPECT_EQ(parser.findSection(section(".DVP.overlay").address), nullptr);
  // The name begins like .vutext but the section is ordinary code, so it has to be found.
  ASSERT_NE(parser.findSection(section(".vutextx").address), nullptr);
  EXPECT_EQ(parser.findSection(section(".vutextx").address)->name, ".vutextx");
  EXPECT_EQ(parser.findSection(text.address + text.size + 0x100000), nullptr);

  // With no code section in the image the lookup falls back to data, so the same kind of address
  // that gave null above now finds .data. An address outside every section still gives null.
  ElfParser dataOnly(fixturePath("data_only.elf"));
  ASSERT_TRUE(dataOnly.parse());
  const Section* data = dataOnly.findSection(0x200004);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->name, ".data");
  EXPECT_EQ(dataOnly.findSection(0x300000), nullptr);
}

TEST_F(ElfParserGuest, SymbolKinds) {
  for (const Symbol& s : parser.getSymbols()) EXPECT_FALSE(s.name.empty());
  struct Row {
    const char* name;
    bool function, undefined, global;
  };
  // missing_fn shows that the flags are independent: a symbol can be a function and yet undefined.
  // weak_hook is defined but not global, because of its binding.
  const Row rows[] = {
      {"compute", true, false, true},         {"helper", true, false, false}, {"weak_hook", true, false, false},
      {"missing_fn", true, true, false},      {"table", false, false, true},  {"_gp", false, false, false},
      {"FUN_placeholder", true, false, true},
  };
  for (const Row& row : rows) {
    const Symbol& s = symbol(row.name);
    EXPECT_EQ(s.isFunction, row.function) << row.name;
    EXPECT_EQ(s.isUndefined, row.undefined) << row.name;
    EXPECT_EQ(s.isGlobal, row.global) << row.name;
  }
}

// Damaged links between the tables of a copy of the guest image.
struct LinkDamage {
  // Serves as the test name and as part of the damaged file's name, so it must be unique and fit
  // both.
  const char* what;
  std::vector<std::pair<std::string, uint32_t>> links;  // section name -> new sh_link
  std::vector<std::string> events;
  std::string eventPerRelocationTable;  // follows `events` once per relocation table
  bool symbolsKept;
  // The order matters: the test uses the value as an index into its array of expected counts.
  enum { All, AllButRelText, None } relocationsKept;
};

void PrintTo(const LinkDamage& c, std::ostream* os) { *os << c.what; }

// Writes a patched copy of guest.elf and returns its path. Links are addressed by section name,
// while words are raw pairs of file offset and value. Words go in last, so they win where both
// touch the same bytes. A name must be one that the listing holds, and an existing copy of the
// same name is replaced.
std::string damagedCopy(const std::string& name, const std::vector<std::pair<std::string, uint32_t>>& links,
                        const std::vector<std::pair<size_t, uint32_t>>& words = {}) {
  std::vector<uint8_t> bytes = readBytes(fixturePath("guest.elf"));
  const Listing listing = readelfListing("guest.elf");
  // Stores the value in little-endian order, the byte order of guest.elf.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
  };
  // Reads e_shoff, the file offset of the section header table, which an ELF32 header keeps at
  // 0x20.
  const uint32_t shoff =
      uint32_t(bytes[0x20]) | uint32_t(bytes[0x21]) << 8 | uint32_t(bytes[0x22]) << 16 | uint32_t(bytes[0x23]) << 24;
  for (const auto& [section, link] : links) {
    size_t index = 0;
    while (index < listing.sections.size() && listing.sections[index].name != section) ++index;
    // An ELF32 section header is 40 bytes long with sh_link at 0x18, so the field for section 3
    // lies at shoff + 144.
    put32(shoff + index * 40 + 0x18, link);  // sh_link
  }
  for (const auto& [at, value] : words) put32(at, value);
  const std::string path = fixturePath(name);
  writeBytes(path, bytes);
  return path;
}

class ElfParserLinks : public ::testing::TestWithParam<LinkDamage> {};

TEST_P(ElfParserLinks, SkipsTablesWithBrokenLinks) {
  const LinkDamage& c = GetParam();
  // A file for each case keeps cases that run at the same time from overwriting each other's
  // input.
  ElfParser parser(damagedCopy(std::string("guest_links_") + c.what + ".elf", c.links));
  DiagnosticsReport report;
  parser.setDiagnostics(&report);
  ASSERT_TRUE(parser.parse());
  const Listing listing = readelfListing("guest.elf");
  std::vector<std::string> events = c.events;
  // The number of repeats comes from the listing, so the expectation follows the fixture if it
  // gains or loses a relocation table.
  if (!c.eventPerRelocationTable.empty())
    events.insert(events.end(), listing.relocationTables.size(), c.eventPerRelocationTable);
  EXPECT_EQ(eventLines(report), events);
  EXPECT_EQ(!parser.getSymbols().empty(), c.symbolsKept);
  size_t relText = 0;
  for (const ListedRelocationTable& t : listing.relocationTables)
    if (t.section == ".rel.text") relText = t.entries.size();
  size_t all = 0;
  for (const ListedRelocationTable& t : listing.relocationTables) all += t.entries.size();
  // Indexed by relocationsKept: all entries, all but those of .rel.text, or none.
  const size_t kept[] = {all, all - relText, 0};
  EXPECT_EQ(parser.getRelocations().size(), kept[c.relocationsKept]);
}

// The cases break the chain at different points. relocationLink sends .rel.text to section 99,
// which does not exist. relocationSymtabLink sends it to section 1, which exists, but whose own
// link is set to 77, so the failure comes one step later, at the string table. symbolLink breaks
// .symtab itself, which costs the symbols as well as the relocations.
INSTANTIATE_TEST_SUITE_P(Damage, ElfParserLinks,
                         ::testing::Values(LinkDamage{"relocationLink",
                                                      {{".rel.text", 99}},
                                                      {"1 elf Relocation section link out of bounds: 99"},
                                                      "",
                                                      true,
                                                      LinkDamage::AllButRelText},
                                           LinkDamage{"relocationSymtabLink",
                                                      {{".rel.text", 1}, {".text", 77}},
                                                      {"1 elf Symbol section link out of bounds (in relocation): 77"},
                                                      "",
                                                      true,
                                                      LinkDamage::AllButRelText},
                                           // Every relocation table links to .symtab, so all of them go too.
                                           LinkDamage{"symbolLink",
                                                      {{".symtab", 99}},
                                                      {"1 elf Symbol section link out of bounds: 99"},
                                                      "1 elf Symbol section link out of bounds (in relocation): 99",
                                                      false,
                                                      LinkDamage::None}),
                         [](const ::testing::TestParamInfo<LinkDamage>& info) { return std::string(info.param.what); });

// A relocation whose symbol index lies past its symbol table is kept,
// without a name.
TEST(ElfParser, RelocationPastTheSymbolTable) {
  const Listing listing = readelfListing("guest.elf");
  const ListedSection* rel = listing.section(".rel.text");
  ASSERT_NE(rel, nullptr);
  // Gives 0xFFFF04, with the symbol index in the upper 24 bits and the type in the low 8.
  const uint32_t info = (0xFFFFu << 8) | 4;  // R_MIPS_26 against symbol 0xFFFF
  // An ELF32 REL entry is r_offset followed by r_info, four bytes each. Writing at +4 changes the
  // first entry's info and leaves its offset as the listing has it.
  ElfParser parser(damagedCopy("guest_badsym.elf", {}, {{size_t(rel->offset) + 4, info}}));
  ASSERT_TRUE(parser.parse());
  const std::vector<Relocation> relocations = parser.getRelocations();
  ASSERT_FALSE(relocations.empty());
  EXPECT_EQ(relocations[0].offset, uint32_t(listing.relocationTables[0].entries[0].offset));
  EXPECT_EQ(relocations[0].symbolIndex, 0xFFFFu);
  EXPECT_EQ(relocations[0].type, 4u);
  EXPECT_EQ(relocations[0].info, info);
  EXPECT_EQ(relocations[0].symbolName, "");
  // The next entry still has its name, so the bad index costs just the one relocation its name and
  // not the rest of the table.
  EXPECT_FALSE(relocations[1].symbolName.empty());
}

// A symbol or string table that runs past the end of the file (its header
// otherwise intact) is named in the error; nothing is read past the end.
TEST(ElfParser, TablesPastTheEndOfTheFile) {
  const std::vector<uint8_t> bytes = readBytes(fixturePath("guest.elf"));
  const uint32_t shoff =
      uint32_t(bytes[0x20]) | uint32_t(bytes[0x21]) << 8 | uint32_t(bytes[0x22]) << 16 | uint32_t(bytes[0x23]) << 24;
  const Listing listing = readelfListing("guest.elf");
  for (const char* table : {".symtab", ".strtab"}) {
    size_t index = 0;
    while (index < listing.sections.size() && listing.sections[index].name != table) ++index;
    ASSERT_LT(index, listing.sections.size()) << table;
    // Makes the table end 16 bytes beyond the file. In a file of 0x5000 bytes with the table at
    // 0x4000, the size becomes 0x1010 and the end 0x5010.
    const uint32_t size = uint32_t(bytes.size() - listing.sections[index].offset + 16);
    // table + 1 skips the leading dot, giving "guest_longsymtab.elf" for .symtab. The patched
    // field at 0x14 of the header is sh_size.
    const std::string path =
        damagedCopy(std::string("guest_long") + (table + 1) + ".elf", {}, {{shoff + index * 40 + 0x14, size}});
    ElfParser parser(path);
    DiagnosticsReport report;
    parser.setDiagnostics(&report);
    // Unlike a bad link, which loses a table and leaves the parse successful, a table running out
    // of the file fails the load as a whole.
    EXPECT_FALSE(parser.parse()) << table;
    EXPECT_EQ(eventLines(report),
              std::vector<std::string>{fmt::format(
                  "2 elf Could not load ELF file: {} (section {} ({}) at offset 0x{:x} with size 0x{:x} runs "
                  "past the end of the file (0x{:x} bytes))",
                  path, index, table, listing.sections[index].offset, size, bytes.size())});
    EXPECT_TRUE(parser.getSymbols().empty()) << table;
  }
}

// Guest addresses are 32 bits. A code section placed so that it runs past
// the top of that space (damaged, or made by hand) once gave a function that
// ended at 0, below its start; such a section is now named and kept out of
// guest memory, and the rest of the file still loads. One that ends at the
// very top is whole and stays.
TEST(ElfParser, SectionsPastTheTopOfTheAddressSpaceAreNotLoaded) {
  const std::vector<uint8_t> bytes = readBytes(fixturePath("guest.elf"));
  const uint32_t shoff =
      uint32_t(bytes[0x20]) | uint32_t(bytes[0x21]) << 8 | uint32_t(bytes[0x22]) << 16 | uint32_t(bytes[0x23]) << 24;
  const Listing listing = readelfListing("guest.elf");
  size_t text = 0;
  while (text < listing.sections.size() && listing.sections[text].name != ".text") ++text;
  ASSERT_LT(text, listing.sections.size());
  const uint32_t size = uint32_t(listing.sections[text].size);
  // The first case starts 0x40 bytes below the top, so the section must be longer than that to
  // cross it. With 0x80 bytes it would end at 0x100000040.
  ASSERT_GE(size, 0x80u);
  // The second address makes the section end at exactly 0x100000000. That end becomes 0 when cut
  // to 32 bits, so this case tells a section that fits from one that wraps.
  const struct {
    uint32_t address;
    bool loaded;
  } cases[] = {{0xFFFFFFC0u, false}, {uint32_t(0x100000000ull - size), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("address {:#x}", c.address));
    // Overwrites sh_addr, at 0x0C of the header of .text. The bytes and the size stay as they
    // were; just the guest address moves.
    const std::string path = damagedCopy("guest_top.elf", {}, {{shoff + text * 40 + 0x0C, c.address}});
    ElfParser parser(path);
    DiagnosticsReport report;
    parser.setDiagnostics(&report);
    ASSERT_TRUE(parser.parse());
    const std::string warning = fmt::format(
        "1 elf Section {} (.text) at address 0x{:x} with size 0x{:x} runs past the end of the 32-bit "
        "address space; it is not loaded",
        text, c.address, size);
    const std::vector<std::string> lines = eventLines(report);
    // Looks for this one warning among the lines instead of comparing the whole report, so other
    // events do not matter. The equality works both ways: the warning must be there when the
    // section is dropped and absent when it is kept.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), warning) != lines.end(), !c.loaded)
        << ::testing::PrintToString(lines);
    // For the first case this is 0xFFFFFFFC, an address that exists in 32 bits and lies within the
    // section's claimed range. It must still be invalid, since the section is dropped whole and
    // not cut off at the top.
    EXPECT_EQ(parser.isValidAddress(c.address + 0x3C), c.loaded);
    for (const Function& f : parser.finalizeFunctions()) {
      EXPECT_GT(f.end, f.start) << f.name;
      // The dropped section was placed near the top of the address space, so functions found in
      // the other sections must start below it.
      if (!c.loaded) EXPECT_LT(f.start, c.address) << f.name << " lies in the section that was not loaded";
    }
    // A section further down the header table is still mapped, so the bad one did not stop the
    // rest from loading.
    EXPECT_TRUE(parser.isValidAddress(uint32_t(listing.sections[text + 2].address)));
  }
}

}  // namespace
