/*
 * Checks ElfReader from two sides: intact fixtures must read the same as their readelf listings,
 * and damaged copies must be refused with a message or read without leaving their tables. The
 * listing tests load a file by path and compare by position, so both sides must keep the file's
 * order. The damage tests read guest.elf into a byte vector, overwrite fields at fixed offsets and
 * hand the bytes to loadBytes. Section indices looked up by name come from the listing, not from
 * the reader under test, so a reader error cannot choose which header gets damaged.
 */
#include "frontend/elf_reader.h"

#include <map>

#include "elf_test_support.h"

using namespace elftest;

namespace {

// readelf's type words for the section types the loader acts on.
const std::map<std::string, uint32_t> kTypeNumbers = {
    {"NULL", 0}, {"PROGBITS", 1}, {"SYMTAB", 2}, {"STRTAB", 3}, {"RELA", 4}, {"NOBITS", 8}, {"REL", 9}, {"DYNSYM", 11},
};

// The listing gives reserved section indices as words, which map to their ELF values here.
// Everything else must be a decimal index, so "12" gives 12; std::stoul throws on a word that does
// not begin with a number.
uint16_t ndxNumber(const std::string& ndx) {
  if (ndx == "UND") return 0;
  if (ndx == "ABS") return 0xFFF1;
  if (ndx == "COM") return 0xFFF2;
  return uint16_t(std::stoul(ndx));
}

// at() throws std::out_of_range for a word that is not in the map, so a new symbol type in a
// fixture stops the test instead of being compared with a made-up number.
uint8_t symbolTypeNumber(const std::string& type) {
  static const std::map<std::string, uint8_t> numbers = {
      {"NOTYPE", 0}, {"OBJECT", 1}, {"FUNC", 2}, {"SECTION", 3}, {"FILE", 4}};
  return numbers.at(type);
}

uint8_t bindNumber(const std::string& bind) {
  static const std::map<std::string, uint8_t> numbers = {{"LOCAL", 0}, {"GLOBAL", 1}, {"WEAK", 2}};
  return numbers.at(bind);
}

// Header facts of one fixture, written by hand; of the header fields compared, only the entry
// point is taken from the listing.
struct ReaderCase {
  const char* fixture;
  bool is64;
  bool bigEndian;
  uint16_t machine;
};

// GoogleTest finds this overload through argument-dependent lookup and names a failing case by its
// fixture instead of dumping the bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.fixture; }

class ElfReaderListing : public ::testing::TestWithParam<ReaderCase> {};

// Everything the reader gives must agree with the toolchain's readelf: the
// header, every section header in order, every symbol of every table and
// every relocation of every table.
TEST_P(ElfReaderListing, AgreesWithReadelf) {
  const ReaderCase& c = GetParam();
  const Listing listing = readelfListing(c.fixture);
  ElfReader reader;
  std::string error;
  ASSERT_TRUE(reader.load(fixturePath(c.fixture), &error)) << error;
  EXPECT_EQ(reader.is64(), c.is64);
  EXPECT_EQ(reader.isBigEndian(), c.bigEndian);
  EXPECT_EQ(reader.machine(), c.machine);
  EXPECT_EQ(reader.entry(), listing.entry);

  const std::vector<ElfSectionHeader>& sections = reader.sections();
  // A different count ends the test here, because the loop uses the same i for both lists.
  ASSERT_EQ(sections.size(), listing.sections.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    const ElfSectionHeader& got = sections[i];
    const ListedSection& want = listing.sections[i];
    SCOPED_TRACE("section " + std::to_string(i) + " " + want.name);
    EXPECT_EQ(got.name, want.name);
    // A type word outside kTypeNumbers leaves the type unchecked, while the other fields of that
    // section are still compared.
    if (kTypeNumbers.count(want.type)) {
      EXPECT_EQ(got.type, kTypeNumbers.at(want.type));
    }
    EXPECT_EQ(got.address, want.address);
    EXPECT_EQ(got.offset, want.offset);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.entrySize, want.entrySize);
    EXPECT_EQ(got.link, want.link);
    EXPECT_EQ(got.info, want.info);
    EXPECT_EQ((got.flags & kShfWrite) != 0, want.has('W'));
    EXPECT_EQ((got.flags & kShfAlloc) != 0, want.has('A'));
    EXPECT_EQ((got.flags & kShfExecinstr) != 0, want.has('X'));
    // Data is null when the file holds no bytes for the section: NOBITS has a size but only takes
    // up memory, and an empty section has nothing to point at.
    EXPECT_EQ(got.data != nullptr, want.type != "NOBITS" && want.size != 0);
  }

  // Tables are paired by order of appearance: the first SYMTAB or DYNSYM section goes with the
  // first listed table, and so on. Other sections do not advance the index.
  size_t tableIndex = 0;
  for (const ElfSectionHeader& table : sections) {
    if (table.type != kShtSymtab && table.type != kShtDynsym) continue;
    ASSERT_LT(tableIndex, listing.symbolTables.size());
    const ListedSymbolTable& want = listing.symbolTables[tableIndex++];
    SCOPED_TRACE("symbol table " + want.section);
    EXPECT_EQ(table.name, want.section);
    ASSERT_EQ(reader.symbolCount(table), want.declaredCount);
    // The parsed rows must match the count the listing declares, or a listing that lost rows would
    // shorten the loop below and leave symbols uncompared.
    ASSERT_EQ(want.symbols.size(), want.declaredCount);
    for (size_t i = 0; i < want.symbols.size(); ++i) {
      ElfSymbolEntry got;
      ASSERT_TRUE(reader.symbol(table, i, &got)) << i;
      const ListedSymbol& sym = want.symbols[i];
      SCOPED_TRACE("symbol " + std::to_string(i) + " " + sym.name);
      EXPECT_EQ(got.name, sym.name);
      EXPECT_EQ(got.value, sym.value);
      EXPECT_EQ(got.size, sym.size);
      EXPECT_EQ(got.type, symbolTypeNumber(sym.type));
      EXPECT_EQ(got.bind, bindNumber(sym.bind));
      EXPECT_EQ(got.sectionIndex, ndxNumber(sym.ndx));
    }
    // Valid indices end at declaredCount - 1, so in a table of 48 symbols index 48 must already be
    // refused.
    ElfSymbolEntry past;
    EXPECT_FALSE(reader.symbol(table, want.declaredCount, &past));
  }
  // The assertion in the loop catches a table too many; this one catches listed tables the reader
  // did not give.
  EXPECT_EQ(tableIndex, listing.symbolTables.size());

  tableIndex = 0;
  for (const ElfSectionHeader& table : sections) {
    if (table.type != kShtRel && table.type != kShtRela) continue;
    ASSERT_LT(tableIndex, listing.relocationTables.size());
    const ListedRelocationTable& want = listing.relocationTables[tableIndex++];
    SCOPED_TRACE("relocation table " + want.section);
    EXPECT_EQ(table.name, want.section);
    ASSERT_EQ(reader.relocationCount(table), want.entries.size());
    for (size_t i = 0; i < want.entries.size(); ++i) {
      ElfRelocationEntry got;
      ASSERT_TRUE(reader.relocation(table, i, &got));
      const ListedRelocation& r = want.entries[i];
      EXPECT_EQ(got.offset, r.offset) << i;
      // The info word is split by class: ELF64 keeps the symbol in the upper 32 bits and the type
      // in the lower 32, ELF32 keeps the type in the lowest 8 bits. In ELF32, 0x1A05 is symbol 26
      // with type 5.
      if (c.is64) {
        EXPECT_EQ(got.symbolIndex, r.info >> 32) << i;
        EXPECT_EQ(got.type, r.info & 0xFFFFFFFFu) << i;
      } else {
        EXPECT_EQ(got.symbolIndex, r.info >> 8) << i;
        EXPECT_EQ(got.type, r.info & 0xFF) << i;
      }
      // A REL entry has no addend field, so the reader must give 0 for it rather than leave the
      // value unset.
      EXPECT_EQ(got.addend, r.hasAddend ? r.addend : 0) << i;
    }
  }
  EXPECT_EQ(tableIndex, listing.relocationTables.size());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ElfReaderListing,
    ::testing::Values(ReaderCase{"guest.elf", false, false, 8}, ReaderCase{"guest_stripped.elf", false, false, 8},
                      ReaderCase{"guest_be.elf", false, true, 8}, ReaderCase{"guest64.elf", true, false, 8},
                      ReaderCase{"data_only.elf", false, false, 8}, ReaderCase{"host_object.o", true, false, 62}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) {
      // GoogleTest allows only letters, digits and underscores in a case name, so guest.elf
      // becomes guest_elf. Fixture names must still differ from each other after this replacement.
      std::string name = info.param.fixture;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Without section headers the program headers still describe the image.
TEST(ElfReader, SegmentsAgreeWithReadelf) {
  ElfReader reader;
  std::string error;
  ASSERT_TRUE(reader.load(fixturePath("guest_noshdr.elf"), &error)) << error;
  EXPECT_TRUE(reader.sections().empty());
  std::istringstream listing(readText(fixturePath("guest_noshdr.segments.txt")));
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(listing, line);) {
    std::vector<std::string> w = splitWords(line);
    // Keeps only program header rows: type, offset, two addresses, two sizes, flags, alignment.
    // Seven words is the least a row can have, when no flag is set; titles and other lines fail
    // one of the two conditions.
    if (w.size() >= 7 && startsWith(w[1], "0x")) rows.push_back(w);
  }
  ASSERT_EQ(reader.segments().size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const ElfSegmentHeader& seg = reader.segments()[i];
    const std::vector<std::string>& w = rows[i];
    SCOPED_TRACE("segment " + std::to_string(i) + " " + w[0]);
    EXPECT_EQ(seg.type == kPtLoad, w[0] == "LOAD");
    EXPECT_EQ(seg.offset, hex(w[1]));
    EXPECT_EQ(seg.virtualAddress, hex(w[2]));
    EXPECT_EQ(seg.fileSize, hex(w[4]));
    EXPECT_EQ(seg.memorySize, hex(w[5]));
    // The flag letters (R, W, E) stand between the sizes and the alignment.
    std::string flags;
    // Flags may be split by blanks, so "R E" arrives as two words. In a row of nine words, k takes
    // 6 and 7 and leaves the alignment at 8 out, which gives "RE".
    for (size_t k = 6; k + 1 < w.size(); ++k) flags += w[k];
    EXPECT_EQ((seg.flags & kPfR) != 0, flags.find('R') != std::string::npos);
    EXPECT_EQ((seg.flags & kPfW) != 0, flags.find('W') != std::string::npos);
    EXPECT_EQ((seg.flags & kPfX) != 0, flags.find('E') != std::string::npos);
    // A segment that only takes up memory has file size 0 and so no data pointer, whatever its
    // memory size is.
    EXPECT_EQ(seg.data != nullptr, seg.fileSize != 0);
  }
}

}  // namespace

namespace {

// Little-endian ELF32 field writers for building damaged copies.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  // The low byte goes first, so 0x1234 is stored as 34 12. The index is not checked: both bytes
  // must lie inside the vector.
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is widened before its shift; otherwise it would be promoted to a signed int, and a
  // top byte of 0x80 or more would reach the sign bit.
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// ELF32 header: e_phoff 0x1C, e_shoff 0x20, e_phentsize 0x2A, e_phnum 0x2C,
// e_shentsize 0x2E, e_shnum 0x30; section header: sh_offset +0x10,
// sh_size +0x14, sh_link +0x18, sh_entsize +0x24.
size_t sectionHeaderAt(const std::vector<uint8_t>& b, size_t index) { return get32(b, 0x20) + index * 40; }

size_t sectionIndex(const std::string& name) {
  const Listing listing = readelfListing("guest.elf");
  for (size_t i = 0; i < listing.sections.size(); ++i)
    if (listing.sections[i].name == name) return i;
  // The failure is recorded but does not stop the caller, which goes on with index 0, the null
  // section.
  ADD_FAILURE() << "no section " << name;
  return 0;
}

// Every strict prefix of the file is damaged: its section header table (at
// the end of the file) is cut. None may load, and none may be read past its
// end (the sanitizer build checks the latter).
TEST(ElfReader, RejectsEveryTruncation) {
  const std::vector<uint8_t> full = readBytes(fixturePath("guest.elf"));
  // Guards the fixed lengths below, which must be strict prefixes of the file.
  ASSERT_GT(full.size(), 1000u);
  // These lengths lie around the edges of the 4-byte magic, the 16-byte identification and the
  // 52-byte ELF32 header, plus the file less its last byte. The loop samples the rest in steps of
  // 241: 53, 294, 535 and so on.
  std::vector<size_t> lengths = {0, 1, 4, 15, 16, 51, 52, full.size() - 1};
  for (size_t n = 53; n < full.size(); n += 241) lengths.push_back(n);
  for (size_t n : lengths) {
    ElfReader reader;
    std::string error;
    // A vector of its own, not a shorter length over the full bytes, so that a read past n leaves
    // the allocation and the sanitizer can see it.
    std::vector<uint8_t> cut(full.begin(), full.begin() + n);
    EXPECT_FALSE(reader.loadBytes(cut, &error)) << n;
    EXPECT_FALSE(error.empty()) << n;
    // A failed load must not leave a half-filled reader behind.
    EXPECT_FALSE(reader.loaded());
    EXPECT_TRUE(reader.sections().empty());
  }
}

struct DamageCase {
  const char* what;
  // A plain function pointer, so the lambdas given here cannot capture; they find what they need
  // in the bytes.
  void (*damage)(std::vector<uint8_t>&);
  const char* errorPart;  // expected piece of the reader's message
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class ElfReaderDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ElfReaderDamage, FailsWithReason) {
  std::vector<uint8_t> bytes = readBytes(fixturePath("guest.elf"));
  GetParam().damage(bytes);
  ElfReader reader;
  std::string error;
  EXPECT_FALSE(reader.loadBytes(bytes, &error));
  EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

// Limits are missed narrowly or by far: entry size 39 is one short of an ELF32 section header, and
// a table offset equal to the file size starts just past the last byte. The offset 0xFFFFFFF0 also
// tests the arithmetic: with a size of 0x20, a 32-bit sum wraps to 0x10 and would seem to fit. The
// segment case writes the file size, 16 bytes into the first program header.
INSTANTIATE_TEST_SUITE_P(
    Headers, ElfReaderDamage,
    ::testing::Values(
        DamageCase{"magic", [](std::vector<uint8_t>& b) { b[1] = 'X'; }, "no ELF magic"},
        DamageCase{"class", [](std::vector<uint8_t>& b) { b[4] = 3; }, "ELF class 3"},
        DamageCase{"encoding", [](std::vector<uint8_t>& b) { b[5] = 0; }, "data encoding 0"},
        DamageCase{"shoffPastEnd", [](std::vector<uint8_t>& b) { put32(b, 0x20, uint32_t(b.size())); },
                   "section header table"},
        DamageCase{"shnumTooLarge", [](std::vector<uint8_t>& b) { put16(b, 0x30, 0xFFFF); }, "section header table"},
        DamageCase{"shentsizeTooSmall", [](std::vector<uint8_t>& b) { put16(b, 0x2E, 39); },
                   "section header entry size 39"},
        DamageCase{"phoffPastEnd", [](std::vector<uint8_t>& b) { put32(b, 0x1C, 0xFFFFFFF0u); },
                   "program header table"},
        DamageCase{"phentsizeTooSmall", [](std::vector<uint8_t>& b) { put16(b, 0x2A, 8); },
                   "program header entry size 8"},
        DamageCase{"sectionOffsetPastEnd",
                   [](std::vector<uint8_t>& b) { put32(b, sectionHeaderAt(b, 1) + 0x10, 0xFFFFFFF0u); },
                   "section 1 (.text) at offset 0xfffffff0"},
        DamageCase{"sectionSizePastEnd",
                   [](std::vector<uint8_t>& b) { put32(b, sectionHeaderAt(b, 1) + 0x14, uint32_t(b.size())); },
                   "section 1 (.text) at offset 0x10000"},
        DamageCase{"segmentPastEnd", [](std::vector<uint8_t>& b) { put32(b, get32(b, 0x1C) + 16, 0x7FFFFFFF); },
                   "segment 0"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.what); });

// Offsets inside tables that are only read on demand: names past their
// string table read as empty, entries that do not fit their table are not
// read, and an entry size of 0 means no entries.
TEST(ElfReader, TablesStayInsideTheirSections) {
  std::vector<uint8_t> bytes = readBytes(fixturePath("guest.elf"));
  const size_t symtab = sectionIndex(".symtab");
  const size_t relText = sectionIndex(".rel.text");
  const size_t symtabHeader = sectionHeaderAt(bytes, symtab);
  const size_t symtabOffset = get32(bytes, symtabHeader + 0x10);
  put32(bytes, symtabOffset + 16 * 26, 0x7FFFFFFF);         // st_name of symbol 26 far past .strtab
  put32(bytes, symtabHeader + 0x24, 12);                    // entries overlap; the last ones do not fit
  put32(bytes, sectionHeaderAt(bytes, relText) + 0x24, 0);  // no entry size

  ElfReader reader;
  std::string error;
  ASSERT_TRUE(reader.loadBytes(bytes, &error)) << error;
  const ElfSectionHeader& table = reader.sections()[symtab];
  const size_t count = reader.symbolCount(table);
  EXPECT_EQ(count, table.size / 12);
  // With 768 bytes of symbols, entry size 12 gives a count of 64. Entry 62 covers bytes 744 to 759
  // and is readable; entry 63 starts at 756 and would end at 772, so 63 are readable.
  size_t readable = 0;
  for (size_t i = 0; i < count; ++i) {
    ElfSymbolEntry sym;
    if (reader.symbol(table, i, &sym)) ++readable;
  }
  // Entry i starts at 12 * i and needs 16 bytes.
  EXPECT_EQ(readable, (table.size - 16) / 12 + 1);

  // Entry size 16 puts symbol 26 back at byte 416 of the table, where its name offset was
  // overwritten. The relocation damage stays in the bytes for the last check.
  put32(bytes, symtabHeader + 0x24, 16);
  ASSERT_TRUE(reader.loadBytes(bytes, &error)) << error;
  ElfSymbolEntry sym;
  // The sections are fetched anew, since the reference above was taken before the second load.
  ASSERT_TRUE(reader.symbol(reader.sections()[symtab], 26, &sym));
  EXPECT_EQ(sym.name, "");
  EXPECT_EQ(reader.relocationCount(reader.sections()[relText]), 0u);
}

TEST(ElfReader, MissingFileSaysWhich) {
  ElfReader reader;
  std::string error;
  EXPECT_FALSE(reader.load(fixturePath("no_such_file.elf"), &error));
  // Only the file name and the reason are compared, so the directory of the fixtures does not
  // matter.
  EXPECT_NE(error.find("no_such_file.elf: not a readable file"), std::string::npos) << error;
}

}  // namespace
