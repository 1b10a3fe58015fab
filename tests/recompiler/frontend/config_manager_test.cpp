/*
 * Writes small TOML texts to scratch files, loads them through ConfigManager and compares the
 * resulting configuration, the exception text and the events left in a DiagnosticsReport. Tests of
 * accepted input go through load(), which combines writeToml() with a fresh manager; tests of
 * refused files mostly build the manager themselves, so that they can attach a report and still
 * read it after the throw. The report has to be attached before loadConfig() runs. A load reports
 * an Info event first, and a refused file adds an Error event after it. The closing tests check
 * the text helpers for stub names and addresses, which need no file.
 */
#include "frontend/config_manager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "frontend/config_text.h"
#include "records/diagnostics_report.h"

namespace {

namespace fs = std::filesystem;

// A folder of this test process's own under the system's temporary folder,
// removed when the process ends.
struct ScratchFolder {
  // The random suffix keeps test processes that run side by side out of each other's folder. As a
  // member initializer it runs before the constructor body, which needs the finished path.
  fs::path path = fs::temp_directory_path() / ("config_manager_test_" + std::to_string(std::random_device{}()));
  ScratchFolder() { fs::create_directories(path); }
  ~ScratchFolder() {
    // The error_code overload reports a failed removal through its argument; the throwing overload
    // would end the process if it threw from this destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// Writes `text` to a file named after the running test and returns its path.
std::string writeToml(const std::string& text, const std::string& suffix = "") {
  // Created on the first call and destroyed at process exit, so written files stay readable for
  // the whole run. A second call in the same test with the same suffix overwrites the earlier
  // file.
  static const ScratchFolder scratch;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path path = scratch.path / (std::string(info->name()) + suffix + ".toml");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the caller gets the path.
  std::ofstream(path) << text;
  return path.string();
}

constexpr const char* kGeneral = "[general]\ninput = \"game.elf\"\noutput = \"out\"\n";

// Loads `text` with a manager that lives only for this call. `report` may be null, and then the
// load runs without recording events; an exception from loadConfig() passes through to the caller.
DozoviilerConfig load(const std::string& text, DiagnosticsReport* report = nullptr) {
  ConfigManager manager(writeToml(text));
  manager.setDiagnostics(report);
  return manager.loadConfig();
}

TEST(ConfigManager, MinimalFileGivesDefaults) {
  DiagnosticsReport report;
  const DozoviilerConfig config = load(kGeneral, &report);
  EXPECT_EQ(config.input, "game.elf");
  EXPECT_EQ(config.output, "out");
  EXPECT_EQ(config.ghidra_output, "");
  EXPECT_FALSE(config.single_file_output);
  EXPECT_FALSE(config.low_memory_mode);
  EXPECT_EQ(config.output_worker_threads, 0);
  EXPECT_FALSE(config.patch_syscalls);
  EXPECT_TRUE(config.patch_cop0);
  EXPECT_TRUE(config.patch_cache);
  EXPECT_TRUE(config.skip.empty());
  EXPECT_TRUE(config.stubs.empty());
  EXPECT_TRUE(config.entries.empty());
  EXPECT_TRUE(config.patches.empty());
  EXPECT_TRUE(config.mmio.empty());
  EXPECT_TRUE(config.jump_tables.empty());
  const std::vector<DiagnosticEvent> events = report.events();
  // Fatal, because the lines below index the first element. Exactly one event also proves that
  // falling back to defaults raises no warning.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].severity, Severity::Info);
  EXPECT_EQ(events[0].category, "config");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
  // rest of the message is left open.
  EXPECT_EQ(events[0].message.rfind("Parsing toml file: ", 0), 0u);
}

// The values differ from the defaults checked above, so a key that is not read shows up as a
// failure. One worker thread is used because larger counts may be clamped on a small machine.
TEST(ConfigManager, EveryGeneralKey) {
  const DozoviilerConfig config = load(
      "[general]\n"
      "input = \"in/game.elf\"\n"
      "output = \"gen\"\n"
      "ghidra_output = \"map.csv\"\n"
      "single_file_output = true\n"
      "low_memory_mode = true\n"
      "output_worker_threads = 1\n"
      "patch_syscalls = true\n"
      "patch_cop0 = false\n"
      "patch_cache = false\n"
      "skip = [\"a\", \"0x100\"]\n"
      "stubs = [\"memcpy@0x200\"]\n");
  EXPECT_EQ(config.input, "in/game.elf");
  EXPECT_EQ(config.output, "gen");
  EXPECT_EQ(config.ghidra_output, "map.csv");
  EXPECT_TRUE(config.single_file_output);
  EXPECT_TRUE(config.low_memory_mode);
  EXPECT_EQ(config.output_worker_threads, 1);
  EXPECT_TRUE(config.patch_syscalls);
  EXPECT_FALSE(config.patch_cop0);
  EXPECT_FALSE(config.patch_cache);
  EXPECT_EQ(config.skip, (std::vector<std::string>{"a", "0x100"}));
  EXPECT_EQ(config.stubs, (std::vector<std::string>{"memcpy@0x200"}));
}

// A wrong type in an optional key is ignored without an exception, unlike `input` and `output`,
// whose wrong types are errors. There is no conversion either: the integer 0 does not turn
// `patch_cop0` off, and the string "4" is not read as a count.
TEST(ConfigManager, OptionalKeysOfWrongTypeKeepDefaults) {
  const DozoviilerConfig config = load(std::string(kGeneral) +
                                       "ghidra_output = 5\n"
                                       "single_file_output = \"yes\"\n"
                                       "patch_cop0 = 0\n"
                                       "output_worker_threads = \"4\"\n");
  EXPECT_EQ(config.ghidra_output, "");
  EXPECT_FALSE(config.single_file_output);
  EXPECT_TRUE(config.patch_cop0);
  EXPECT_EQ(config.output_worker_threads, 0);
}

TEST(ConfigManager, WorkerCountKeysAndClamping) {
  // The upper limit is twice the hardware thread count, so the expected values depend on the
  // machine: with 8 threads the bound is 16, and the last case asks for 19 and gets 16.
  const int64_t bound = 2 * static_cast<int64_t>(std::thread::hardware_concurrency());
  struct Case {
    std::string keys;
    int32_t expected;
    std::string warning;  // empty: none
  };
  // The singular key counts only when the plural one is absent: in the second case the plural 0
  // wins over the singular 1, although 0 is also the default. Values on either side of the range
  // are clamped with a warning that names both numbers.
  const std::vector<Case> cases = {
      {"output_worker_thread = 1\n", 1, ""},
      {"output_worker_threads = 0\noutput_worker_thread = 1\n", 0, ""},
      {"output_worker_threads = -1\n", 0, "output_worker_threads value -1 is out of range; clamped to 0."},
      {"output_worker_threads = " + std::to_string(bound + 3) + "\n", static_cast<int32_t>(bound),
       "output_worker_threads value " + std::to_string(bound + 3) + " is out of range; clamped to " +
           std::to_string(bound) + "."},
  };
  for (const Case& c : cases) {
    DiagnosticsReport report;
    const DozoviilerConfig config = load(std::string(kGeneral) + c.keys, &report);
    EXPECT_EQ(config.output_worker_threads, c.expected) << c.keys;
    std::vector<std::string> warnings;
    for (const DiagnosticEvent& e : report.events()) {
      // The report also holds the Info event about parsing, so warnings are picked out before they
      // are compared.
      if (e.severity == Severity::Warning) {
        EXPECT_EQ(e.category, "config");
        warnings.push_back(e.message);
      }
    }
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty()) << c.keys;
    } else {
      // Comparing whole vectors also fails when the same warning is recorded twice.
      EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.keys;
    }
  }
}

// An array in [general] decides the list, even an empty one. If the key is missing there or is not
// an array, the top-level array is used, and if that is not an array either, the list stays empty.
// Both keys follow the same rule, so the cases are written with the placeholder KEY.
TEST(ConfigManager, SkipAndStubsComeFromGeneralElseTopLevel) {
  struct Case {
    std::string general;
    std::string top;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"KEY = [\"g\"]\n", "KEY = [\"t\"]\n", {"g"}},
      {"", "KEY = [\"t\", \"u\"]\n", {"t", "u"}},
      {"KEY = \"plain\"\n", "KEY = [\"t\"]\n", {"t"}},
      {"KEY = []\n", "KEY = [\"t\"]\n", {}},
      {"", "KEY = \"no\"\n", {}},
  };
  for (const std::string key : {"skip", "stubs"}) {
    for (const Case& c : cases) {
      auto replace = [&key](std::string s) {
        // Searches from the start again after each replacement. The loop ends because neither
        // "skip" nor "stubs" contains KEY.
        for (size_t at; (at = s.find("KEY")) != std::string::npos;) s.replace(at, 3, key);
        return s;
      };
      // Top-level keys must come before the first table header.
      const DozoviilerConfig config = load(replace(c.top) + kGeneral + replace(c.general));
      const std::vector<std::string>& got = key == "skip" ? config.skip : config.stubs;
      EXPECT_EQ(got, c.expected) << key << ": " << c.general << " / " << c.top;
    }
  }
}

// Gathers `entry_points` and `untracked_stubs` from the top level and from [general], unlike
// `skip` and `stubs`, where one place wins. Here "0x300", "b", "a", "b", "a", "b" become three
// entries. The order is that of text, not of addresses, and the list that is a plain string is
// passed over.
TEST(ConfigManager, EntryListsAreMergedSortedAndUnique) {
  const DozoviilerConfig config = load(
      "entry_points = [\"0x300\", \"b\"]\n"
      "untracked_stubs = [\"a\"]\n" +
      std::string(kGeneral) +
      "entry_points = [\"b\", \"a\", \"b\"]\n"
      "untracked_stubs = \"not a list\"\n");
  EXPECT_EQ(config.entries, (std::vector<std::string>{"0x300", "a", "b"}));
}

// Eight rows leave four patches. The rows without a value, with a fractional address and with a
// boolean value are dropped, and the two for 0x100 share one key, where the later row wins.
// Integer values are stored as lowercase hexadecimal text, so 0 becomes "0x0", while string values
// are kept as written, even "nop". Address text is read up to the first character that is no
// digit, so "0x108zz" means 0x108, and -4 wraps to 0xFFFFFFFC.
TEST(ConfigManager, Patches) {
  const DozoviilerConfig config = load(std::string(kGeneral) +
                                       "[patches]\n"
                                       "instructions = [\n"
                                       "  { address = \"0x100\", value = \"0x00000000\" },\n"
                                       "  { address = 0x104, value = 0 },\n"
                                       "  { address = \"0x108zz\", value = 0x1234ABCD },\n"
                                       "  { address = -4, value = \"nop\" },\n"
                                       "  { address = 0x10C },\n"
                                       "  { address = 1.5, value = \"skipped\" },\n"
                                       "  { address = 0x110, value = true },\n"
                                       "  { address = \"0x100\", value = \"later\" },\n"
                                       "]\n");
  EXPECT_EQ(config.patches.size(), 4u);
  EXPECT_EQ(config.patches.at(0x100), "later");
  EXPECT_EQ(config.patches.at(0x104), "0x0");
  EXPECT_EQ(config.patches.at(0x108), "0x1234abcd");
  EXPECT_EQ(config.patches.at(0xFFFFFFFCu), "nop");
}

// TOML keys are text, so the address is parsed from the key in either base: "260" is 0x104. A
// value that is neither a string nor an integer still makes an entry, with address 0, whereas a
// patch with such a value is dropped.
TEST(ConfigManager, Mmio) {
  const DozoviilerConfig config = load(std::string(kGeneral) +
                                       "[mmio]\n"
                                       "\"0x100\" = \"0x10003000\"\n"
                                       "\"260\" = 0x10008000\n"
                                       "\"0x108\" = true\n");
  EXPECT_EQ(config.mmio.size(), 3u);
  EXPECT_EQ(config.mmio.at(0x100), 0x10003000u);
  EXPECT_EQ(config.mmio.at(0x104), 0x10008000u);
  EXPECT_EQ(config.mmio.at(0x108), 0u);
}

// Only the first of four tables survives: one has address 0, one has no entries, and one has a
// single entry without a target. Within the kept table an explicit index is used as given, and a
// missing one is the element's position in the array. Elements that are dropped still count, so
// the target 0x108 gets index 4 although it is the third entry kept.
TEST(ConfigManager, JumpTables) {
  const DozoviilerConfig config = load(std::string(kGeneral) +
                                       "[[jump_tables.table]]\n"
                                       "address = \"0x2000\"\n"
                                       "base_register = 4\n"
                                       "entries = [ { index = 3, target = 0x100 }, 7, { target = \"0x104\" },"
                                       " { index = \"0x10\" }, { target = 0x108 } ]\n"
                                       "[[jump_tables.table]]\n"
                                       "address = 0\n"
                                       "entries = [ { target = 0x100 } ]\n"
                                       "[[jump_tables.table]]\n"
                                       "address = 0x3000\n"
                                       "[[jump_tables.table]]\n"
                                       "address = 0x4000\n"
                                       "entries = [ { index = 1 } ]\n");
  ASSERT_EQ(config.jump_tables.size(), 1u);
  const JumpTable& table = config.jump_tables[0];
  EXPECT_EQ(table.address, 0x2000u);
  EXPECT_EQ(table.baseRegister, 4u);
  ASSERT_EQ(table.entries.size(), 3u);
  EXPECT_EQ(table.entries[0].index, 3u);
  EXPECT_EQ(table.entries[0].target, 0x100u);
  EXPECT_EQ(table.entries[1].index, 2u);  // its position, counting the non-table element
  EXPECT_EQ(table.entries[1].target, 0x104u);
  EXPECT_EQ(table.entries[2].index, 4u);
  EXPECT_EQ(table.entries[2].target, 0x108u);
}

std::string repeat(const std::string& part, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

// Each case must throw, and the report must carry the same text as the exception. Conversion
// errors keep the wording of the failed conversion at the front and add the key at the end, so
// both ends are checked and the middle is left open.
TEST(ConfigManager, ErrorsAreRecordedAndPassedOn) {
  struct Case {
    std::string name;
    std::string text;
    // Empty matches any beginning.
    std::string messageStart;  // of the exception text
    // Empty matches any ending, as in the syntax case, where the wording is the TOML library's
    // own.
    std::string messageEnd;    // the key or place it names
  };
  // Byte positions count from 0: for the invalid UTF-8 case the first line takes 10 bytes and 14
  // more precede the bad one, which gives 24. The nested inline keys show that braces and key
  // parts add up: 20 braces alone would stay below 64 levels, but each brings eight key parts with
  // it.
  const std::vector<Case> cases = {
      {"NoGeneral", "[other]\nx = 1\n", "", "(key general)"},
      {"NoInput", "[general]\noutput = \"o\"\n", "", "(key general.input)"},
      {"InputNotString", "[general]\ninput = 5\noutput = \"o\"\n", "", "(key general.input)"},
      {"OutputNotString", "[general]\ninput = \"i\"\noutput = 3\n", "", "(key general.output)"},
      {"Syntax", "[general\ninput = \"i\"\n", "", ""},
      {"StubNotString", std::string(kGeneral) + "stubs = [\"a\", 3]\n", "", "(key general.stubs)"},
      {"EntryNotString", "entry_points = [1]\n" + std::string(kGeneral), "", "(key entry_points)"},
      {"PatchNotTable", std::string(kGeneral) + "[patches]\ninstructions = [{address = 1, value = 2}, 1]\n", "",
       "(key patches.instructions[1])"},
      {"PatchAddressNoDigits", std::string(kGeneral) + "[patches]\ninstructions = [{address = \"x\", value = 1}]\n",
       "invalid stoul argument", " (key patches.instructions[0].address)"},
      {"MmioKeyTooLarge", std::string(kGeneral) + "[mmio]\n\"0x100000000\" = 1\n", "stoul argument out of range",
       " (key mmio.0x100000000)"},
      {"JumpTargetBad", std::string(kGeneral) + "[[jump_tables.table]]\naddress = 1\nentries = [{target = \"q\"}]\n",
       "invalid stoul argument", " (key jump_tables.table[0].entries[0].target)"},
      // The TOML library reads past its buffer for this literal string.
      {"InvalidUtf8", "[general]\ninput = 'a.elf\xff'\noutput = '''o'''\n", "", ": invalid UTF-8 at line 2 (byte 24)"},
      {"DeepNesting", std::string(kGeneral) + "x = " + std::string(10000, '[') + "\n", "",
       ": arrays, tables and dotted keys nested deeper than 64 levels at line 4"},
      {"DeepInlineTables", std::string(kGeneral) + "x = " + std::string(100, '{') + "\n", "",
       ": arrays, tables and dotted keys nested deeper than 64 levels at line 4"},
      {"DeepDottedKey", std::string(kGeneral) + "a" + repeat(".a", 20000) + " = 1\n", "",
       ": arrays, tables and dotted keys nested deeper than 64 levels at line 4"},
      {"DeepTableHeader", "[a" + repeat(".a", 20000) + "]\nx = 1\n", "",
       ": arrays, tables and dotted keys nested deeper than 64 levels at line 1"},
      {"DeepInlineKeys", std::string(kGeneral) + "x = " + repeat("{a.a.a.a.a.a.a.a = ", 20) + "\n", "",
       ": arrays, tables and dotted keys nested deeper than 64 levels at line 4"},
  };
  for (const Case& c : cases) {
    DiagnosticsReport report;
    // The case name becomes part of the file name, so each case has a file of its own.
    ConfigManager manager(writeToml(c.text, c.name));
    manager.setDiagnostics(&report);
    // Stays empty when nothing is thrown, which the assertion after the catch turns into a
    // failure.
    std::string what;
    try {
      manager.loadConfig();
    } catch (const std::exception& e) {
      what = e.what();
    }
    ASSERT_FALSE(what.empty()) << c.name << ": no exception";
    EXPECT_EQ(what.rfind(c.messageStart, 0), 0u) << c.name << ": " << what;
    // The length check must come first: with a shorter text the unsigned subtraction would wrap,
    // and compare would throw for a position past the end.
    EXPECT_TRUE(what.size() >= c.messageEnd.size() &&
                what.compare(what.size() - c.messageEnd.size(), c.messageEnd.size(), c.messageEnd) == 0)
        << c.name << ": " << what;
    const std::vector<DiagnosticEvent> events = report.events();
    // The first event is the Info about parsing, which is recorded even when the file is then
    // refused.
    ASSERT_EQ(events.size(), 2u) << c.name;
    EXPECT_EQ(events[1].severity, Severity::Error);
    EXPECT_EQ(events[1].category, "config");
    EXPECT_EQ(events[1].message, "Error parsing configuration file: " + what) << c.name;
  }
}

// Brackets, braces and dots inside strings and comments, and the dots of
// numbers, are not nesting; the limit itself is allowed: the header
// "[general]" and the key "e" are two levels, 62 brackets the rest.
TEST(ConfigManager, NestingLimitCountsOnlyStructure) {
  const std::string many(200, '[');
  // Each line hides brackets in another way. The escaped quote in `a` does not end its string, so
  // the brace after it is still text. `c` and `d` close with four quotes, the first of which
  // belongs to the string. `f` has 201 numbers with dots but is one array deep, and the quoted key
  // is a single part despite its 100 dots.
  const std::string quoted = std::string(kGeneral) + "a = \"" + many + "\\\"{\"\n" + "b = '" + many + "'\n" +
                             "c = \"\"\"\n" + many + "\"\"\"\"\n" + "d = '''" + many + "''''\n" + "# " + many + "\n" +
                             "f = [" + repeat("1.5, ", 200) + "2.5]\n" + "\"g" + repeat(".g", 100) + "\" = 1\n" +
                             "e = " + std::string(62, '[') + std::string(62, ']') + "\n";
  EXPECT_EQ(load(quoted).input, "game.elf");
  // One bracket more than above: two levels for the header and the key plus 63 makes 65, just over
  // the limit of 64.
  const std::string tooDeep = std::string(kGeneral) + "e = " + std::string(63, '[') + std::string(63, ']') + "\n";
  EXPECT_THROW(load(tooDeep), std::runtime_error);
}

TEST(ConfigManager, FolderIsNotAConfiguration) {
  DiagnosticsReport report;
  const std::string folder = (fs::current_path() / "config_fixtures").string();
  // Succeeds without effect when the folder is left from an earlier run.
  fs::create_directories(folder);
  ConfigManager manager(folder);
  manager.setDiagnostics(&report);
  EXPECT_THROW(manager.loadConfig(), std::runtime_error);
  const std::vector<DiagnosticEvent> events = report.events();
  // The Info event comes first here too, although no content of a folder can be parsed.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].message, "Error parsing configuration file: " + folder + ": not a regular file");
}

// The TOML library's time grows with the square of a line's length: a long
// line is refused before it is parsed, with the way out. A file whose
// lines are at the bound still loads.
TEST(ConfigManager, LongLinesAreRefused) {
  // key = ["0x00100000", ..., "0x1"], padded to `length` bytes.
  const auto arrayLine = [](const std::string& key, size_t length) {
    std::string line = key + " = [";
    while (line.size() + 14 < length) line += "\"0x00100000\", ";
    line += "\"0x1\"]";
    return line + std::string(length - line.size(), ' ');
  };
  std::string many;
  // The numbered keys are 12 characters long like `entry_points`, so all 64 lines are built alike.
  // They are not known keys and add nothing to the configuration; the file is large only to show
  // that the bound applies to a line and not to the whole file.
  for (int i = 0; i < 64; ++i)
    many += arrayLine(i == 0 ? "entry_points" : fmt::format("key_{:08}", i), kMaxConfigLineBytes) + "\n";
  // The extra byte is the newline, which does not count towards the line's length.
  ASSERT_EQ(many.size(), 64 * (kMaxConfigLineBytes + 1));
  // The lines go in front of [general] to be top-level keys. The repeated address collapses to one
  // entry because entries are unique.
  EXPECT_EQ(load(many + kGeneral).entries, (std::vector<std::string>{"0x00100000", "0x1"}));

  DiagnosticsReport report;
  // The three lines of kGeneral and the blank one ending in CR LF put the long line at number 5.
  // It is a single byte over the bound, which together with the load above pins the limit exactly.
  ConfigManager manager(
      writeToml(std::string(kGeneral) + "\r\n" + arrayLine("entry_points", kMaxConfigLineBytes + 1) + "\n"));
  manager.setDiagnostics(&report);
  EXPECT_THROW(manager.loadConfig(), std::runtime_error);
  const std::vector<DiagnosticEvent> events = report.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].message, "Error parsing configuration file: " + manager.path() + ": line 5 is " +
                                   std::to_string(kMaxConfigLineBytes + 1) +
                                   " bytes long, more than a configuration line may hold (" +
                                   std::to_string(kMaxConfigLineBytes) + " bytes); put long arrays one value a line");
}

// Files of the kernel's proc file system look regular: /proc/kmsg blocks
// its reader for ever, pagemap reads as binary. Neither is read.
TEST(ConfigManager, ProcFilesAreNotConfigurations) {
  for (const std::string path : {"/proc/self/pagemap", "/proc/kmsg"}) {
    // Passes over paths the system does not have, so the test also runs where there is no proc
    // file system.
    if (!fs::exists(path)) continue;
    DiagnosticsReport report;
    ConfigManager manager(path);
    manager.setDiagnostics(&report);
    EXPECT_THROW(manager.loadConfig(), std::runtime_error);
    const std::vector<DiagnosticEvent> events = report.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].message,
              "Error parsing configuration file: " + path + ": a file of the proc file system, not an ordinary file");
  }
}

// No report is attached, so the failure path has to work with none set. Only the base exception
// type is required.
TEST(ConfigManager, MissingFileFailsWithoutReport) {
  ConfigManager manager((fs::current_path() / "no-such-config.toml").string());
  EXPECT_THROW(manager.loadConfig(), std::exception);
}

// The text is trimmed first. It may then be an address alone, a name alone, or a name and an
// address joined by @, with blanks allowed around the @. If the part after the @ is no complete
// address, or a second @ follows, the whole text is taken as a name instead of being refused. The
// same happens to 4294967296, which is one more than 32 bits hold, while -1 wraps to 0xFFFFFFFF.
TEST(StubSpec, Parsing) {
  struct Case {
    std::string text;
    std::string name;
    bool hasAddress;
    uint32_t address;
  };
  const std::vector<Case> cases = {
      {"", "", false, 0},
      {" \t ", "", false, 0},
      {"  memcpy \n", "memcpy", false, 0},
      {"0x1000", "", true, 0x1000},
      {"memcpy@0x1000", "memcpy", true, 0x1000},
      {" memcpy  @  0x1000 ", "memcpy", true, 0x1000},
      {"memcpy@here", "memcpy@here", false, 0},
      {"@0x20", "", true, 0x20},
      {"a@b@0x20", "a@b@0x20", false, 0},
      {"017", "", true, 15},
      {"0x1_000", "0x1_000", false, 0},
      {"4294967296", "4294967296", false, 0},
      {"-1", "", true, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    const StubSpec parsed = parseStubSpec(c.text);
    EXPECT_EQ(parsed.name, c.name) << "'" << c.text << "'";
    EXPECT_EQ(parsed.hasAddress, c.hasAddress) << "'" << c.text << "'";
    // The address is compared only when one was found; its content in the other cases is not part
    // of the contract tested here.
    if (c.hasAddress) EXPECT_EQ(parsed.address, c.address) << "'" << c.text << "'";
  }
}

// Unlike patch addresses, which may be followed by letters, the text must be used up to its last
// character. Leading blanks are accepted but trailing ones are not. A leading 0 selects octal, so
// "08" fails at the 8, and "0x" fails for lack of digits.
TEST(StubSpec, TryParseAddressNeedsTheWholeText) {
  struct Case {
    std::string text;
    bool ok;
    uint32_t value;
  };
  const std::vector<Case> cases = {
      {"", false, 0},
      {"0", true, 0},
      {"0x10", true, 16},
      {"0x10 ", false, 0},
      {" 0x10", true, 16},
      {"10abc", false, 0},
      {"0xFFFFFFFF", true, 0xFFFFFFFFu},
      {"0x100000000", false, 0},
      {"08", false, 0},
      {"0x", false, 0},
  };
  for (const Case& c : cases) {
    // Starts as a value no case expects, so that a success which fails to store its result is
    // noticed, even for "0".
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(tryParseAddress(c.text, &value), c.ok) << "'" << c.text << "'";
    if (c.ok) EXPECT_EQ(value, c.value) << "'" << c.text << "'";
  }
}

// Covers the six standard whitespace characters. Blanks inside the text stay, and text made only
// of blanks becomes empty.
TEST(StubSpec, TrimWhitespace) {
  EXPECT_EQ(trimWhitespace(" \t\n\v\f\rname x\r\n"), "name x");
  EXPECT_EQ(trimWhitespace("\t\t"), "");
}

}  // namespace
