#include <algorithm>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "elf_test_support.h"
#include "frontend/elf_parser.h"

using namespace elftest;

namespace {

// The finished list holds one function per start, in address order, each
// ending above its start.
void expectWellFormed(const std::vector<Function>& functions) {
  for (size_t i = 0; i < functions.size(); ++i) {
    EXPECT_GT(functions[i].end, functions[i].start) << functions[i].name;
    if (i > 0) {
      EXPECT_LT(functions[i - 1].start, functions[i].start) << functions[i].name;
    }
  }
}

const Function* at(const std::vector<Function>& functions, uint32_t start) {
  for (const Function& f : functions)
    if (f.start == start) return &f;
  return nullptr;
}

// A function map as a user would export it, made from the toolchain's nm
// listing of the unstripped image: every text symbol that readelf calls a
// function, end = start + size (0 when nm shows no size). Written with
// Windows line ends.
std::string mapFromNm() {
  const Listing listing = readelfListing("guest.elf");
  std::istringstream nm(readText(fixturePath("guest.nm.txt")));
  std::string csv = "Name,Location,End,Type\r\n";
  for (std::string line; std::getline(nm, line);) {
    const std::vector<std::string> w = splitWords(line);
    if (w.size() < 3) continue;
    const std::string& type = w[w.size() - 2];
    const std::string& name = w.back();
    if (type != "T" && type != "t" && type != "W" && type != "w") continue;
    const ListedSymbol* sym = listing.symbol(name);
    if (!sym || sym->type != "FUNC") continue;
    const uint64_t start = hex(w[0]);
    const uint64_t end = w.size() == 4 ? start + hex(w[1]) : 0;
    csv += fmt::format("{},{:#x},{:#x},FUNCTION\r\n", name, start, end);
  }
  return writeMap("from_nm", csv);
}

// The stripped image with a map made from nm gives the same finished list
// as the unstripped image from its symbols alone, and that list starts
// exactly at the function symbols that lie in code sections.
TEST(FunctionList, MapOnStrippedImageEqualsSymbols) {
  ElfParser stripped(fixturePath("guest_stripped.elf"));
  ASSERT_TRUE(stripped.parse());
  ASSERT_TRUE(stripped.getSymbols().empty());
  ASSERT_TRUE(stripped.loadGhidraFunctionMap(mapFromNm()));
  const std::vector<Function> fromMap = stripped.finalizeFunctions();

  ElfParser unstripped(fixturePath("guest.elf"));
  ASSERT_TRUE(unstripped.parse());
  const std::vector<Function> fromSymbols = unstripped.finalizeFunctions();
  EXPECT_EQ(describe(fromMap), describe(fromSymbols));
  expectWellFormed(fromMap);

  const Listing listing = readelfListing("guest.elf");
  std::map<uint64_t, const ListedSymbol*> expected;
  for (const ListedSymbol& s : listing.symbolTables.at(0).symbols) {
    if (s.type != "FUNC" || s.ndx == "UND") continue;
    if (listedIsCode(listing.sections.at(std::stoul(s.ndx)))) expected[s.value] = &s;
  }
  ASSERT_EQ(fromMap.size(), expected.size());
  size_t i = 0;
  for (const auto& [start, sym] : expected) {
    const Function& f = fromMap[i++];
    EXPECT_EQ(f.start, start);
    EXPECT_EQ(f.name, sym->name);
    if (sym->size != 0) {
      EXPECT_EQ(f.end, start + sym->size) << sym->name;
    }
    EXPECT_FALSE(f.isDozoviiled || f.isStub || f.isSkipped);
  }
  // Not in the list: the microcode routine and the undefined function.
  for (const char* absent : {"vu_code", "missing_fn"}) {
    for (const Function& f : fromMap) EXPECT_NE(f.name, absent);
  }
}

class FunctionListGuest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parser.parse());
    for (const Symbol& s : parser.getSymbols()) symbols[s.name] = s;
    const Listing listing = readelfListing("guest.elf");
    textEnd = uint32_t(listing.section(".text")->address + listing.section(".text")->size);
    data = uint32_t(listing.section(".data")->address);
  }
  uint32_t start(const std::string& name) { return symbols.at(name).address; }
  uint32_t end(const std::string& name) { return start(name) + symbols.at(name).size; }
  std::vector<Function> finish() {
    std::vector<Function> list = parser.finalizeFunctions();
    expectWellFormed(list);
    return list;
  }

  ElfParser parser{fixturePath("guest.elf")};
  std::map<std::string, Symbol> symbols;
  uint32_t textEnd = 0, data = 0;
};

TEST_F(FunctionListGuest, SymbolsAlone) {
  const std::vector<Function> list = finish();
  const Function* compute = at(list, start("compute"));
  ASSERT_NE(compute, nullptr);
  EXPECT_EQ(compute->end, end("compute"));
  // A symbol with a placeholder name is still a function.
  ASSERT_NE(at(list, start("FUN_placeholder")), nullptr);
  EXPECT_EQ(at(list, start("FUN_placeholder"))->name, "FUN_placeholder");
  // The last function of .text has no size and ends with the section.
  ASSERT_NE(at(list, start("unsized")), nullptr);
  EXPECT_EQ(at(list, start("unsized"))->end, textEnd);
}

// A symbol without a size and a discovered placeholder at its start become
// one function, which ends where the next function begins (or with the
// section).
TEST_F(FunctionListGuest, SizelessSymbolMeetsPlaceholder) {
  const uint32_t unsized = start("unsized");
  parser.functions() = {Function{fmt::format("sub_{:08X}", unsized), unsized, 0}};
  std::vector<Function> list = finish();
  ASSERT_NE(at(list, unsized), nullptr);
  EXPECT_EQ(at(list, unsized)->name, "unsized");
  EXPECT_EQ(at(list, unsized)->end, textEnd);

  parser.functions().push_back(Function{"sub_next", unsized + 8, 0});
  list = finish();
  EXPECT_EQ(at(list, unsized)->name, "unsized");
  EXPECT_EQ(at(list, unsized)->end, unsized + 8);
  ASSERT_NE(at(list, unsized + 8), nullptr);
  EXPECT_EQ(at(list, unsized + 8)->end, textEnd);
}

// Starts inside a function whose extent is trusted are branch targets: weak
// or unbounded ones are dropped; a named one with its own end stays.
TEST_F(FunctionListGuest, StartsInsideKnownFunctions) {
  const uint32_t compute = start("compute");
  parser.functions() = {
      Function{"sub_inside", compute + 4, 0},
      Function{"", compute + 8, compute + 12},
      Function{"named_open", compute + 12, 0},
      Function{"inner", compute + 16, compute + 24},
      Function{fmt::format("sub_{:08X}", compute), compute, 0},
  };
  const std::vector<Function> list = finish();
  EXPECT_EQ(at(list, compute + 4), nullptr);
  EXPECT_EQ(at(list, compute + 8), nullptr);
  EXPECT_EQ(at(list, compute + 12), nullptr);
  ASSERT_NE(at(list, compute + 16), nullptr);
  EXPECT_EQ(at(list, compute + 16)->end, compute + 24);
  ASSERT_NE(at(list, compute), nullptr);
  EXPECT_EQ(at(list, compute)->name, "compute");
  EXPECT_EQ(at(list, compute)->end, end("compute"));
}

// A named function that knows a longer extent than the symbol raises the
// known end; stub and skip marks survive the merge.
TEST_F(FunctionListGuest, MergingAtOneStart) {
  const uint32_t compute = start("compute");
  Function longer{"compute_long", compute, end("compute") + 8};
  longer.isStub = true;
  parser.functions() = {longer};
  const std::vector<Function> list = finish();
  ASSERT_NE(at(list, compute), nullptr);
  EXPECT_EQ(at(list, compute)->name, "compute");
  EXPECT_EQ(at(list, compute)->end, end("compute") + 8);
  EXPECT_TRUE(at(list, compute)->isStub);
  EXPECT_FALSE(at(list, compute)->isSkipped);
}

// An empty name never replaces a name; an unnamed entry takes the first
// name that comes along.
TEST_F(FunctionListGuest, EmptyNames) {
  const uint32_t placeholder = start("FUN_placeholder");
  const uint32_t gap = end("_start");  // padding between _start and FUN_placeholder
  ASSERT_LT(gap, placeholder);
  parser.functions() = {
      Function{"", placeholder, 0},
      Function{"", gap, 0},
      Function{"gap_code", gap, 0},
  };
  const std::vector<Function> list = finish();
  ASSERT_NE(at(list, placeholder), nullptr);
  EXPECT_EQ(at(list, placeholder)->name, "FUN_placeholder");
  ASSERT_NE(at(list, gap), nullptr);
  EXPECT_EQ(at(list, gap)->name, "gap_code");
  EXPECT_EQ(at(list, gap)->end, placeholder);
}

TEST_F(FunctionListGuest, OutsideCodeOrAtZero) {
  parser.functions() = {
      Function{"at_zero", 0, 8},
      Function{"in_data", data, data + 8},
      Function{"past_everything", 0x7FFF0000, 0},
  };
  ElfParser plain(fixturePath("guest.elf"));
  ASSERT_TRUE(plain.parse());
  EXPECT_EQ(describe(finish()), describe(plain.finalizeFunctions()));
}

// After a map load, a symbol with a placeholder name bounds a function
// only when the map lists its start; otherwise a placeholder the map lists
// inside it survives.
TEST_F(FunctionListGuest, PlaceholderSymbolAfterMapLoad) {
  const uint32_t p = start("FUN_placeholder");
  const std::string inner = fmt::format("sub_{:08X},{:#x},{:#x},x\n", p + 4, p + 4, p + 8);
  const std::string outer = fmt::format("FUN_placeholder,{:#x},{:#x},x\n", p, p + 8);
  struct Row {
    const char* what;
    std::string map;  // empty: no map, the placeholder comes from discovery
    bool innerKept;
  };
  const Row rows[] = {
      {"noMap", "", false},
      {"mapListsInnerOnly", inner, true},
      {"mapListsBoth", inner + outer, false},
  };
  for (const Row& row : rows) {
    ElfParser fresh(fixturePath("guest.elf"));
    ASSERT_TRUE(fresh.parse());
    if (row.map.empty()) {
      fresh.functions() = {Function{fmt::format("sub_{:08X}", p + 4), p + 4, p + 8}};
    } else {
      ASSERT_TRUE(fresh.loadGhidraFunctionMap(writeMap(row.what, "Name,Location,End,Type\n" + row.map)));
    }
    const std::vector<Function> list = fresh.finalizeFunctions();
    expectWellFormed(list);
    EXPECT_EQ(at(list, p + 4) != nullptr, row.innerKept) << row.what;
    ASSERT_NE(at(list, p), nullptr) << row.what;
    EXPECT_EQ(at(list, p)->name, "FUN_placeholder") << row.what;
  }
}

}  // namespace
