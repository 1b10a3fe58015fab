/*
 * Runs the front end on small guest programs and compares the state it exposes with facts gathered
 * apart from it: nm and readelf listings of the same guest, values written out by hand, and
 * messages in the diagnostics report. A test writes a configuration into a work folder, calls
 * initialize() and then reads the run's members. The name-clash test goes on through recompile()
 * and generateOutput(), in that order, and looks at the written files too.
 */
#include "frontend/trnspiler.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../cli/cli_fixture.h"

namespace {

namespace fs = std::filesystem;

// Symbol values as binutils' nm sees them.
std::map<std::string, uint32_t> nmSymbols(const std::string& guestName) {
  // Fields are read three at a time without regard to line ends, so the listing must give a value
  // for each symbol; a two-field row would shift everything after it. A repeated name keeps its
  // first value.
  std::map<std::string, uint32_t> values;
  std::istringstream lines(guestListing(guestName, "nm"));
  std::string value, kind, name;
  while (lines >> value >> kind >> name) values.emplace(name, std::stoul(value, nullptr, 16));
  return values;
}

struct SectionFacts {
  std::string name;
  std::string type;
  uint32_t address;
  uint32_t size;
};

// Section headers as binutils' readelf sees them.
std::vector<SectionFacts> readelfSections(const std::string& guestName) {
  std::vector<SectionFacts> sections;
  std::istringstream lines(guestListing(guestName, "sections"));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t open = line.find('[');
    const size_t close = line.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string index = line.substr(open + 1, close - open - 1);
    // Accepts a bracketed section number such as "[ 1]" and passes over the column heading "[Nr]",
    // which has letters in it.
    if (index.find_first_not_of(" 0123456789") != std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    SectionFacts s;
    std::string address, offset, size;
    if (!(fields >> s.name >> s.type >> address >> offset >> size)) continue;
    // Row 0 has a blank name, so its type NULL slides into the name field and the numbers after it
    // still fill the rest; the row parses and has to be dropped by this test.
    if (s.name == "NULL") continue;
    s.address = std::stoul(address, nullptr, 16);
    s.size = std::stoul(size, nullptr, 16);
    sections.push_back(s);
  }
  return sections;
}

// Matches severity and category exactly and keeps the order of the report, so a caller can compare
// the whole result with an expected list and catch extra or reordered messages.
std::vector<std::string> messages(const DiagnosticsReport& report, Severity severity, const std::string& category) {
  std::vector<std::string> found;
  for (const DiagnosticEvent& e : report.events()) {
    if (e.severity == severity && e.category == category) found.push_back(e.message);
  }
  return found;
}

TEST(Trnspiler, InitializeTakesLayoutFromTheImage) {
  const fs::path dir = workDir();
  Trnspiler run(writeConfig(dir, guest("hello"), dir / "out" / "nested"));
  ASSERT_TRUE(run.initialize()) << printed(run);

  const auto nm = nmSymbols("hello");
  // The start begins at the top and the end at 0, so a guest without a non-empty NOBITS section
  // stops at the ASSERT_LT below. Sections at 0x1000 (size 0x20) and 0x1040 (size 0x10) would give
  // 0x1000 to 0x1050, gap included.
  uint32_t bssStart = 0xFFFFFFFFu, bssEnd = 0;
  for (const SectionFacts& s : readelfSections("hello")) {
    if (s.type != "NOBITS" || s.size == 0) continue;
    bssStart = std::min(bssStart, s.address);
    bssEnd = std::max(bssEnd, s.address + s.size);
  }
  ASSERT_LT(bssStart, bssEnd);

  EXPECT_TRUE(run.layout.valid);
  EXPECT_EQ(run.layout.entry, nm.at("_start"));
  EXPECT_EQ(run.layout.gp, nm.at("_gp"));
  EXPECT_EQ(run.layout.bssStart, bssStart);
  EXPECT_EQ(run.layout.bssEnd, bssEnd);
  EXPECT_EQ(run.layout.entryFunctionName, "");

  // The expected text is built from the nm and readelf values, not from run.layout, so a wrong
  // layout cannot confirm itself.
  char expectedBss[128];
  std::snprintf(expectedBss, sizeof expectedBss, "BSS range: 0x%x - 0x%x (size 0x%x), gp=0x%x", bssStart, bssEnd,
                bssEnd - bssStart, nm.at("_gp"));
  char expectedEntry[64];
  std::snprintf(expectedEntry, sizeof expectedEntry, "ELF entry point: 0x%x", nm.at("_start"));
  const std::vector<std::string> elfInfo = messages(run.report, Severity::Info, "elf");
  EXPECT_NE(std::find(elfInfo.begin(), elfInfo.end(), expectedEntry), elfInfo.end());
  EXPECT_NE(std::find(elfInfo.begin(), elfInfo.end(), expectedBss), elfInfo.end());

  const DiagnosticCounters counters = run.report.counters();
  EXPECT_FALSE(run.functions.empty());
  EXPECT_EQ(counters.functionsDiscovered, run.functions.size());
  EXPECT_EQ(counters.symbols, run.symbols.size());
  EXPECT_EQ(counters.sections, run.sections.size());
  EXPECT_EQ(counters.relocations, run.relocations.size());
  EXPECT_NE(run.elfParser, nullptr);
  EXPECT_NE(run.decoder, nullptr);
  EXPECT_NE(run.codeGenerator, nullptr);
  // The folder has to exist once initialize() returns, before any output is generated.
  EXPECT_TRUE(fs::is_directory(dir / "out" / "nested"));
}

// gp comes from the symbol _gp; when no symbol gives it (stripped, or its
// symbol table lost), gp is 0 and the report says so.
TEST(Trnspiler, GlobalPointerWithoutSymbolIsSaid) {
  const std::string said = "No symbol _gp: the global pointer (gp) is taken as 0";
  for (const auto& [name, hasGp] : {std::pair{"hello", true}, std::pair{"initializers", false}}) {
    // A folder per guest keeps the second run's configuration and output apart from the first's.
    const fs::path dir = workDir() / name;
    Trnspiler run(writeConfig(dir, guest(name), dir / "out"));
    ASSERT_TRUE(run.initialize()) << printed(run);
    const std::vector<std::string> warnings = messages(run.report, Severity::Warning, "elf");
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), said), hasGp ? 0 : 1) << name;
    // Checks the guest itself: if it gained or lost its _gp symbol, the warning count above would
    // no longer test what it is meant to.
    EXPECT_EQ(nmSymbols(name).count("_gp"), hasGp ? 1u : 0u) << name;
  }
}

TEST(Trnspiler, InitializerTablesGiveTargets) {
  const fs::path dir = workDir();
  Trnspiler run(writeConfig(dir, guest("initializers"), dir / "out" / "nested"));
  ASSERT_TRUE(run.initialize());
  const auto nm = nmSymbols("initializers");
  // .ctors: -1, init_counter, 0x200000, 0; .init_array: init_table;
  // .preinit_array: three bytes only.
  const std::unordered_set<uint32_t> expected = {nm.at("init_counter"), 0x200000u, nm.at("init_table")};
  // The markers -1 and 0 are not targets, and three bytes are too few for a 32-bit word, which
  // leaves three addresses. 0x200000 stays in the set although no function starts there; that is
  // reported later, by recompile().
  EXPECT_EQ(run.initializerTargets, expected);
}

TEST(Trnspiler, RelocationNamesKeepTheFirstAndEntryZeroLeavesLayoutInvalid) {
  const fs::path dir = workDir();
  Trnspiler run(writeConfig(dir, guest("relocs"), dir / "out" / "nested"));
  ASSERT_TRUE(run.initialize());
  EXPECT_EQ(messages(run.report, Severity::Warning, "relocation"),
            std::vector<std::string>{"multiple relocation symbols at 0x100000 (keeping 'alpha', ignoring 'beta')"});
  // An entry of 0 does not make initialize() fail. It leaves the layout invalid with its addresses
  // at 0, even though the image has a _gp symbol.
  EXPECT_FALSE(run.layout.valid);
  EXPECT_EQ(run.layout.entry, 0u);
  EXPECT_EQ(run.layout.gp, 0u);
  EXPECT_EQ(run.layout.bssStart, 0u);
  EXPECT_EQ(run.layout.bssEnd, 0u);
  // The info line still shows the gp the image defines.
  char gp[32];
  std::snprintf(gp, sizeof gp, "gp=0x%x", nmSymbols("relocs").at("_gp"));
  bool shown = false;
  for (const std::string& m : messages(run.report, Severity::Info, "elf")) {
    // Compares the end of the message, so gp=0x10 would not match a line ending in gp=0x100. The
    // size test comes first because the subtraction would wrap around for a shorter message and
    // compare() would throw.
    if (m.size() >= std::strlen(gp) && m.compare(m.size() - std::strlen(gp), std::string::npos, gp) == 0) {
      shown = true;
    }
  }
  EXPECT_TRUE(shown);
}

TEST(Trnspiler, ConfiguredListsAreParsed) {
  const fs::path dir = workDir();
  // The lists are taken before the image is loaded, so a missing image
  // still shows them.
  Trnspiler run(writeConfig(dir, (dir / "missing.elf").string(), dir / "out" / "nested",
                            "skip = [\"checksum\", \"0x100100\", \"both@0x100200\", \"odd@x\"]\n"
                            "stubs = [\"memcpy@0x100014\", \"strlen@0x100014\", \"0x100300\", "
                            "\"named\", \"memcpy@0x100014\"]\n"
                            "entry_points = [\"0x100400\", \"label\", \"n@0x100404\"]\n"
                            "untracked_stubs = [\"0x100408\", \"0x100402\"]\n"));
  EXPECT_FALSE(run.initialize());
  // An entry of the form name@address counts in both sets: "both@0x100200" gives a name and an
  // address. What follows the @ in "odd@x" is not an address, so the whole entry remains a name.
  EXPECT_EQ(run.skipNames.size(), 3u);
  EXPECT_EQ(run.skipNames.count("checksum"), 1u);
  EXPECT_EQ(run.skipNames.count("both"), 1u);
  EXPECT_EQ(run.skipNames.count("odd@x"), 1u);
  EXPECT_EQ(run.skipAddresses, (std::unordered_set<uint32_t>{0x100100, 0x100200}));
  EXPECT_EQ(run.stubNames, (std::unordered_set<std::string>{"memcpy", "strlen", "named"}));
  EXPECT_EQ(run.stubAddresses, (std::unordered_set<uint32_t>{0x100014, 0x100300}));
  // Bindings need a name and an address, so "0x100300" and "named" add none. The three entries for
  // 0x100014 go memcpy, strlen, memcpy: the last one wins, and the two changes of handler give the
  // two warnings below.
  EXPECT_EQ(run.stubBindings.size(), 1u);
  EXPECT_EQ(run.stubBindings.at(0x100014), "memcpy");
  // Addresses from entry_points and untracked_stubs end up in one set. "label" has no address and
  // adds nothing, and 0x100402 is left out because it is not a multiple of 4.
  EXPECT_EQ(run.entryAddresses, (std::unordered_set<uint32_t>{0x100400, 0x100404, 0x100408}));
  EXPECT_EQ(messages(run.report, Severity::Warning, "config"),
            (std::vector<std::string>{
                "Multiple stub handler bindings for 0x100014 (keeping latest 'strlen', previous "
                "'memcpy')",
                "Multiple stub handler bindings for 0x100014 (keeping latest 'memcpy', previous "
                "'strlen')",
                // Code starts on a word boundary.
                "Ignored entry point at unaligned address 0x100402 (entry_points or untracked_stubs)"}));
}

// The error names the folder and the key it came from; an empty key is
// named as such rather than as a failed system call.
TEST(Trnspiler, OutputFolderThatCannotBeCreatedFailsInitialize) {
  const fs::path dir = workDir();
  // A regular file in the middle of the path makes creating the folder fail whatever rights the
  // test runs with.
  writeTextFile(dir / "blocker", "a file where a folder should go\n");
  const std::string blocked = (dir / "blocker" / "out").string();
  const std::pair<std::string, std::string> cases[] = {
      {blocked, "Cannot create the output folder " + blocked + " (general.output): "},
      {"", "general.output is empty: it must name the output folder"},
  };
  for (const auto& [output, message] : cases) {
    Trnspiler run(writeConfig(dir, guest("hello"), output));
    EXPECT_FALSE(run.initialize());
    const std::vector<std::string> errors = messages(run.report, Severity::Error, "initialize");
    // Must stop the test here on a mismatch, since errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u);
    if (output.empty()) {
      EXPECT_EQ(errors[0], message);
    } else {  // the system's reason follows
      // With a start position of 0, rfind() can match at the beginning only, so this is a prefix
      // test; the rest of the text depends on the system.
      EXPECT_EQ(errors[0].rfind(message, 0), 0u) << errors[0];
      EXPECT_GT(errors[0].size(), message.size()) << errors[0];
    }
  }
}

// Two functions that would get one generated name (the "entry_" rule's end
// address is the other's start) both keep their code: two files, two table
// entries, and a warning that names both addresses.
TEST(Trnspiler, FunctionsThatWouldShareANameKeepTheirOwn) {
  const fs::path dir = workDir();
  Trnspiler run(writeConfig(dir, guest("hello"), dir / "out"));
  ASSERT_TRUE(run.initialize()) << printed(run);
  // The first function and the one that starts where it ends.
  uint32_t next = 0;
  // If no function starts at 0x100000, next stays 0 and the assertion below ends the test before
  // any renaming.
  for (const Function& f : run.functions)
    if (f.start == 0x100000) next = f.end;
  ASSERT_NE(next, 0u);
  // The clash is made by hand after discovery and before recompile(), so both functions enter the
  // later stages under one name.
  for (Function& f : run.functions)
    if (f.start == 0x100000 || f.start == next) f.name = "entry_100000";
  ASSERT_TRUE(run.recompile()) << printed(run);
  run.generateOutput();
  // Each name gets its own start address appended. If the first function ended at 0x100020, the
  // second would become entry_100000_0x100020.
  const std::string first = "entry_100000_0x100000", second = fmt::format("entry_100000_0x{:x}", next);
  EXPECT_EQ(run.outputNames.at(0x100000), first);
  EXPECT_EQ(run.outputNames.at(next), second);
  const std::string table = readWholeFile(dir / "out" / "register_functions.cpp");
  for (const std::string& name : {first, second}) {
    EXPECT_TRUE(fs::exists(dir / "out" / (name + ".cpp"))) << name;
    EXPECT_NE(table.find(name), std::string::npos) << name;
  }
  // One clash gives one warning, not one per function, and its text carries both the old and the
  // new names' addresses.
  EXPECT_EQ(messages(run.report, Severity::Warning, "output"),
            std::vector<std::string>{fmt::format("Generated name {} is also that of the function at 0x{:x}; the "
                                                 "function at 0x100000 is named {}",
                                                 second, next, first)});
}

}  // namespace
