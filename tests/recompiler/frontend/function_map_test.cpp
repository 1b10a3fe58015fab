#include <filesystem>

#include <fmt/format.h>

#include "elf_test_support.h"
#include "frontend/elf_parser.h"
#include "frontend/function_map.h"
#include "records/diagnostics_report.h"

using namespace elftest;

namespace {

std::vector<std::string> eventLines(const DiagnosticsReport& report) {
  std::vector<std::string> lines;
  for (const DiagnosticEvent& e : report.events())
    lines.push_back(std::to_string(int(e.severity)) + " " + e.category + " " + e.message);
  return lines;
}

// Addresses of the guest image that the map lines refer to.
struct Layout {
  uint32_t text = 0, textEnd = 0, data = 0, vutext = 0;
};

Layout guestLayout() {
  const Listing listing = readelfListing("guest.elf");
  Layout l;
  l.text = uint32_t(listing.section(".text")->address);
  l.textEnd = l.text + uint32_t(listing.section(".text")->size);
  l.data = uint32_t(listing.section(".data")->address);
  l.vutext = uint32_t(listing.section(".vutext")->address);
  return l;
}

struct MapCase {
  const char* what;
  // The map's lines after the header, and the functions expected from it,
  // as fmt templates over the guest's addresses: t = .text, t4/t8/t12 =
  // .text + 4/8/12, e = end of .text, e2/e4/e8 = that end - 2/4/8,
  // d/d4 = .data (+ 4), v = .vutext.
  const char* lines;
  const char* functions;
  bool loaded;
  std::vector<std::string> events;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.what; }

std::string expand(const char* text) {
  const Layout l = guestLayout();
  return fmt::format(fmt::runtime(text), fmt::arg("t", l.text), fmt::arg("t4", l.text + 4), fmt::arg("t8", l.text + 8),
                     fmt::arg("t12", l.text + 12), fmt::arg("e", l.textEnd), fmt::arg("e2", l.textEnd - 2),
                     fmt::arg("e4", l.textEnd - 4), fmt::arg("e8", l.textEnd - 8), fmt::arg("d", l.data),
                     fmt::arg("d4", l.data + 4), fmt::arg("v", l.vutext));
}

class FunctionMapLines : public ::testing::TestWithParam<MapCase> {};

TEST_P(FunctionMapLines, Load) {
  const MapCase& c = GetParam();
  ElfParser parser(fixturePath("guest.elf"));
  DiagnosticsReport report;
  parser.setDiagnostics(&report);
  ASSERT_TRUE(parser.parse());
  parser.functions().clear();  // the map alone, without what discovery found
  const std::string path = writeMap(c.what, "Name,Location,End,Type\n" + expand(c.lines));
  EXPECT_EQ(parser.loadGhidraFunctionMap(path), c.loaded);
  EXPECT_EQ(describe(parser.functions()), expand(c.functions));
  EXPECT_EQ(parser.ghidraMapLoaded(), c.loaded);
  std::vector<std::string> events;
  for (const std::string& e : c.events) events.push_back(expand(e.c_str()));
  EXPECT_EQ(eventLines(report), events);
}

const char* kLoadedOne = "0 ghidra-map Loaded 1 functions from Ghidra map";

INSTANTIATE_TEST_SUITE_P(
    Cases, FunctionMapLines,
    ::testing::Values(
        // End 0 runs to the end of the start's section.
        MapCase{"openEnd", "main,{t:#x},0,FUNCTION\n", "main {t:x}-{e:x}\n", true, {kLoadedOne}},
        MapCase{"numberForms",
                "hex,{t:#x},{t8:#x},x\n"
                "dec,{t4},{t8}junk,x\n"
                "oct, 0{t8:o},\t{e},x\n"
                "upper,0X{t12:X},0,x\n",
                "hex {t:x}-{t8:x}\ndec {t4:x}-{t8:x}\noct {t8:x}-{e:x}\nupper {t12:x}-{e:x}\n",
                true,
                {"0 ghidra-map Loaded 4 functions from Ghidra map"}},
        MapCase{"skippedSilently",
                "three,{t:#x},0\n"
                "nothingAfterThirdComma,{t:#x},0,\n"
                "\n"
                "letters,zz,0,x\n"
                "emptyEnd,{t:#x},,x\n"
                "tooLarge,0x1{t:08x},0,x\n"
                "negative,-4,0,x\n"
                "kept,{t:#x},{t8:#x},x\n",
                "kept {t:x}-{t8:x}\n",
                true,
                {kLoadedOne}},
        // A map written on Windows reads the same.
        MapCase{"windowsLineEnds",
                "win,{t:#x},0,x\r\n"
                "bare,{t4:#x},0,\r\n"
                "\r\n",
                "win {t:x}-{e:x}\n",
                true,
                {kLoadedOne}},
        MapCase{
            "allInData",
            "d1,{d:#x},0,x\nd2,{d4:#x},0,x\n",
            "",
            false,
            {"1 ghidra-map Loaded 0 functions from Ghidra map after filtering (2 non-executable, 0 invalid range)."}},
        MapCase{"partlyOutside",
                "ok,{t:#x},0,x\ndata,{d:#x},0,x\nvu,{v:#x},0,x\n",
                "ok {t:x}-{e:x}\n",
                true,
                {kLoadedOne, "1 ghidra-map Ignored 2 Ghidra function(s) outside executable sections."}},
        // Ends past the section are cut; ends at or before the start become
        // start + 4.
        MapCase{"endClamped",
                "long,{t:#x},0x7fffffff,x\nback,{e8:#x},{t:#x},x\n",
                "long {t:x}-{e:x}\nback {e8:x}-{e4:x}\n",
                true,
                {"0 ghidra-map Loaded 2 functions from Ghidra map"}},
        // A start off a word boundary is named and not used.
        MapCase{"unalignedStart",
                "tail,{e2:#x},{t:#x},x\nkept,{t:#x},{t8:#x},x\n",
                "kept {t:x}-{t8:x}\n",
                true,
                {"1 ghidra-map Ignored Ghidra function 'tail' at unaligned address {e2:#x}", kLoadedOne}},
        // Real names first, then the larger end, then the name.
        MapCase{"oneEntryPerStart",
                "sub_1,{t:#x},0,x\nshort,{t:#x},{t4:#x},x\nbetter,{t:#x},{t8:#x},x\nalso,{t:#x},{t8:#x},x\n",
                "also {t:x}-{t8:x}\n",
                true,
                {"0 ghidra-map Loaded 4 functions from Ghidra map"}},
        MapCase{"namesKeepSpaces", " spaced name ,{t:#x},0,x\n", " spaced name  {t:x}-{e:x}\n", true, {kLoadedOne}}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.what); });

TEST(FunctionMap, NothingToRead) {
  ElfParser parser(fixturePath("guest.elf"));
  DiagnosticsReport report;
  parser.setDiagnostics(&report);
  ASSERT_TRUE(parser.parse());
  parser.functions() = {Function{"sub_00100000", 0x100000, 0}};

  EXPECT_FALSE(parser.loadGhidraFunctionMap(""));
  EXPECT_TRUE(report.events().empty());
  EXPECT_FALSE(parser.loadGhidraFunctionMap(writeMap("empty", "")));
  EXPECT_FALSE(parser.loadGhidraFunctionMap(writeMap("headerOnly", "Name,Location,End,Type\n")));
  EXPECT_TRUE(report.events().empty());
  const std::string missing = fixturePath("maps/no_such_map.csv");
  EXPECT_FALSE(parser.loadGhidraFunctionMap(missing));
  EXPECT_EQ(eventLines(report),
            std::vector<std::string>{"1 ghidra-map Could not open Ghidra function map: " + missing});
  EXPECT_FALSE(parser.ghidraMapLoaded());
  EXPECT_EQ(describe(parser.functions()), "sub_00100000 100000-0\n");  // discovery's list stays
}

// A device never ends and a folder is no map, nor is a file of the kernel's
// own file systems; a map larger than any game needs is not read either. Each is named with its reason, and discovery's
// list stays.
TEST(FunctionMap, RefusesWhatIsNotARegularFileOrTooLarge) {
  const std::string large = writeMap("large", "Name,Location,End,Type\n");
  std::filesystem::resize_file(large, kMaxFunctionMapBytes + 1);  // sparse: no disk used
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero", "not a regular file"},
      {fixturePath("maps"), "not a regular file"},
      {large, "larger than 64 MiB"},
      // Regular files to look at, made by the kernel as they are read:
      // /proc/kmsg blocks its reader, pagemap describes the reader.
      {"/proc/kmsg", "a file of the proc file system, not an ordinary file"},
      {"/proc/self/pagemap", "a file of the proc file system, not an ordinary file"},
      {"/sys/kernel/uevent_seqnum", "a file of the sys file system, not an ordinary file"},
  };
  for (const auto& [path, reason] : cases) {
    if (!std::filesystem::exists(path)) continue;  // a system without it
    ElfParser parser(fixturePath("guest.elf"));
    DiagnosticsReport report;
    parser.setDiagnostics(&report);
    ASSERT_TRUE(parser.parse());
    const std::string before = describe(parser.functions());
    EXPECT_FALSE(parser.loadGhidraFunctionMap(path)) << path;
    EXPECT_EQ(eventLines(report), std::vector<std::string>{"1 ghidra-map Could not open Ghidra function map: " + path +
                                                           " (" + reason + ")"});
    EXPECT_FALSE(parser.ghidraMapLoaded());
    EXPECT_EQ(describe(parser.functions()), before);
  }
  std::filesystem::remove(large);
}

// A loaded map drops the heuristic placeholders it does not confirm; at a
// start it lists, the better entry in map order stays.
TEST(FunctionMap, ReplacesUnconfirmedPlaceholders) {
  ElfParser parser(fixturePath("guest.elf"));
  ASSERT_TRUE(parser.parse());
  const Layout l = guestLayout();
  parser.functions() = {
      Function{fmt::format("sub_{:08X}", l.text), l.text, 0},
      Function{fmt::format("sub_{:08X}", l.text + 0x10), l.text + 0x10, 0},
      Function{"named_by_debug_info", l.text + 0x20, l.text + 0x28},
      Function{fmt::format("sub_{:08X}", l.text + 0x30), l.text + 0x30, l.text + 0x40},
      Function{"", l.text + 0x40, 0},
  };
  const std::string lines = fmt::format("Name,Location,End,Type\nlisted,{:#x},{:#x},x\nFUN_short,{:#x},{:#x},x\n",
                                        l.text, l.text + 8, l.text + 0x30, l.text + 0x34);
  EXPECT_TRUE(parser.loadGhidraFunctionMap(writeMap("confirm", lines)));
  EXPECT_EQ(describe(parser.functions()),
            fmt::format("listed {0:x}-{1:x}\n"
                        "named_by_debug_info {2:x}-{3:x}\n"
                        "sub_{4:08X} {4:x}-{5:x}\n"  // the larger end beats the map's FUN_short
                        " {6:x}-0\n",
                        l.text, l.text + 8, l.text + 0x20, l.text + 0x28, l.text + 0x30, l.text + 0x40, l.text + 0x40));
  EXPECT_TRUE(parser.ghidraMapLoaded());
  EXPECT_EQ(parser.ghidraStarts(), (std::unordered_set<uint32_t>{l.text, l.text + 0x30}));
}

}  // namespace
