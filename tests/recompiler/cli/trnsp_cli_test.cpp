/*
 * Runs the built trnsp on missing, broken and oddly named inputs and checks its exit status and
 * both output streams. Each run here is expected to end with status 1, so the cases differ in how
 * far the run got and what it printed. workDir supplies an emptied folder, the configuration is
 * written into it, and runTrnsp starts the program there, so relative names such as config.toml or
 * out resolve inside it. Output is captured as raw bytes, which is why expected text passes
 * through platformText first.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

// `lines` is written with plain line feeds and converted here; `printed` is the captured output
// and must not be converted.
bool contains(const std::string& printed, const std::string& lines) {
  return printed.find(platformText(lines)) != std::string::npos;
}

const char* const kUsage =
    "Trnsp - A static recompiler for PlayStation 2 ELF files\n"
    "Usage: trnsp <config.toml>\n"
    "  config.toml: Configuration file for the recompiler\n";

// The usage text belongs on standard output even though the status is 1; standard error stays
// empty.
TEST(TrnspCli, NoArgumentPrintsUsage) {
  const CliResult run = runTrnsp(workDir(), {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, platformText(kUsage));
  EXPECT_EQ(run.err, "");
}

// Compares the whole output, so a changed report line or a new event shows up here. The one
// failure is logged twice, under config and under initialize, which makes "errors: 2"; the info
// event is not counted.
TEST(TrnspCli, MissingConfigurationFile) {
  const fs::path dir = workDir();
  const CliResult run = runTrnsp(dir, {"absent.toml"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, platformText("Failed to initialize recompiler\n"));
  const std::string open = "toml::parse: file open error -> absent.toml";
  EXPECT_EQ(run.out, platformText("[recompiler] parsing config\n"
                                  "\n"
                                  "========== Trnsp report ==========\n"
                                  "Functions discovered: 0\n"
                                  "Symbols: 0, sections: 0, relocations: 0\n"
                                  "Functions processed: 0, recompiled: 0, stubs: 0, skipped: 0, decode "
                                  "failures: 0\n"
                                  "Additional entrypoints: 0\n"
                                  "Generated functions: 0\n"
                                  "Indirect fallback promotions: 0 (0 fallback entries)\n"
                                  "Unhandled instructions: 0\n"
                                  "Correctness-critical guest fallbacks: 0, failures: 0\n"
                                  "Warnings: 0, errors: 2\n"
                                  "\n"
                                  "Events:\n"
                                  "  [info] config - Parsing toml file: absent.toml\n"
                                  "  [error] config - Error parsing configuration file: " +
                                  open +
                                  "\n"
                                  "  [error] initialize - " +
                                  open +
                                  "\n"
                                  "======================================\n"));
}

TEST(TrnspCli, BadConfigurationFiles) {
  struct Case {
    std::string name;
    std::string text;
  };
  // In order: a table header that is not closed, no [general] table, a number where a string is
  // expected, and an [mmio] key that is no number. The first is bad TOML, the others are valid
  // TOML with unusable content.
  const Case cases[] = {
      {"syntax", "[general\ninput = \"x.elf\"\n"},
      {"no_general", "[other]\ninput = \"x.elf\"\n"},
      {"input_not_string", "[general]\ninput = 1\noutput = \"out\"\n"},
      {"bad_address", "[general]\ninput = \"x\"\noutput = \"o\"\n[mmio]\n\"zz\" = 1\n"},
  };
  for (const Case& c : cases) {
    // workDir empties the test's folder on each pass, so after a failure just the files of the
    // last case are left to look at.
    const fs::path dir = workDir() / c.name;
    writeTextFile(dir / "bad.toml", c.text);
    const CliResult run = runTrnsp(dir, {"bad.toml"});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, platformText("Failed to initialize recompiler\n")) << c.name;
    // The check stops at the colon because the rest of the message depends on the case.
    EXPECT_TRUE(contains(run.out, "  [error] config - Error parsing configuration file: ")) << c.name << run.out;
    EXPECT_TRUE(contains(run.out, "  [error] initialize - ")) << c.name;
    EXPECT_TRUE(contains(run.out, "Warnings: 0, errors: 2\n")) << c.name;
    // The ELF stage must not begin once the configuration is rejected.
    EXPECT_FALSE(contains(run.out, "parsing ELF")) << c.name;
  }
}

// The configuration is good here, so the run reaches the ELF stage and stops there. The input name
// is relative and is reported as it was written.
TEST(TrnspCli, MissingElf) {
  const fs::path dir = workDir();
  writeConfig(dir, "missing.elf", "out");
  const CliResult run = runTrnsp(dir, {"config.toml"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, platformText("Failed to initialize recompiler\n"));
  EXPECT_TRUE(contains(run.out, "[recompiler] parsing config\n[recompiler] parsing ELF\n")) << run.out;
  EXPECT_TRUE(contains(run.out,
                       "  [error] elf - Could not load ELF file: missing.elf (not a readable file)\n"
                       "  [error] elf - Failed to parse ELF file: missing.elf\n"))
      << run.out;
  // The output folder must not appear when loading fails.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// A guest whose run fails: the stage's line on standard error and the
// report's line that says why.
TEST(TrnspCli, FailingGuests) {
  struct Case {
    std::string guest;
    std::string error;
    std::string reportLine;
  };
  // only_data already fails while the ELF loads; initializers gets through that and fails in the
  // later stage, hence the different line on standard error.
  const Case cases[] = {
      {"only_data", "Failed to initialize recompiler\n", "  [error] elf - No functions found in ELF file.\n"},
      // An initializer table names an address where no function starts.
      {"initializers", "Dozoviilation failed\n", "Correctness-critical guest fallbacks: 0, failures: 1\n"},
  };
  for (const Case& c : cases) {
    const fs::path dir = workDir() / c.guest;
    writeConfig(dir, guest(c.guest), "out");
    const CliResult run = runTrnsp(dir, {"config.toml"});
    EXPECT_EQ(run.status, 1) << c.guest;
    // Compared as a whole, so extra text on standard error fails the test too.
    EXPECT_EQ(run.err, platformText(c.error)) << c.guest;
    EXPECT_TRUE(contains(run.out, c.reportLine)) << c.guest << run.out;
    EXPECT_FALSE(contains(run.out, "Dozoviilation completed successfully")) << c.guest;
  }
}

// The extra words must change neither the status nor the file that is opened.
TEST(TrnspCli, ArgumentsAfterTheFirstAreIgnored) {
  const CliResult run = runTrnsp(workDir(), {"absent.toml", "second", "third"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, platformText("Failed to initialize recompiler\n"));
  EXPECT_TRUE(contains(run.out, "Parsing toml file: absent.toml\n")) << run.out;
}

// A configuration path with blanks reaches the program as one argument.
TEST(TrnspCli, ConfigurationPathWithBlanks) {
  const fs::path dir = workDir();
  writeTextFile(dir / "my folder" / "my config.toml", "[general]\ninput = \"missing.elf\"\noutput = \"out\"\n");
  const CliResult run = runTrnsp(dir, {"my folder/my config.toml"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.out, "Parsing toml file: my folder/my config.toml\n")) << run.out;
  // This message shows that the configuration was really opened and read, not just that its name
  // was echoed: missing.elf is named inside it.
  EXPECT_TRUE(contains(run.out, "Could not load ELF file: missing.elf (not a readable file)\n")) << run.out;
}

// Blanks, double quotes and backslashes in the argument reach the program
// unchanged (on Windows through the command line's quoting rules).
TEST(TrnspCli, ArgumentTextReachesTheProgram) {
  // None of these names exists in the emptied folder, so the program repeats each one in its parse
  // line and its open error, where it can be compared. The third holds two backslashes before a
  // double quote, and the fourth ends in one backslash, the two places where Windows quoting
  // doubles them. A single "-" must be taken as a file name like the others.
  for (const std::string argument : {"two words.toml", "a \"quoted\" name.toml", "back\\\\\"slash.toml",
                                     "ends in a backslash\\", "tab\tand\\\\backslashes.toml", "-"}) {
    const CliResult run = runTrnsp(workDir(), {argument});
    EXPECT_EQ(run.status, 1) << argument;
    EXPECT_TRUE(contains(run.out, "[info] config - Parsing toml file: " + argument + "\n")) << argument << run.out;
    EXPECT_TRUE(contains(run.out, "toml::parse: file open error -> " + argument + "\n")) << argument << run.out;
  }
}

}  // namespace
