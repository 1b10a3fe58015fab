#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

fs::path workDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::current_path() / "cli_runs" / info->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string guest(const std::string& name) { return std::string(GUEST_DIR) + "/" + name + ".elf"; }

const char* const kUsage =
    "Trnsp - A static recompiler for PlayStation 2 ELF files\n"
    "Usage: trnsp <config.toml>\n"
    "  config.toml: Configuration file for the recompiler\n";

TEST(TrnspCli, NoArgumentPrintsUsage) {
  const CliResult run = runTrnsp(workDir(), "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kUsage);
  EXPECT_EQ(run.err, "");
}

TEST(TrnspCli, MissingConfigurationFile) {
  const fs::path dir = workDir();
  const CliResult run = runTrnsp(dir, "absent.toml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Failed to initialize recompiler\n");
  const std::string open = "toml::parse: file open error -> absent.toml";
  EXPECT_EQ(run.out,
            "[recompiler] parsing config\n"
            "\n"
            "========== Trnsp report ==========\n"
            "Functions discovered: 0\n"
            "Symbols: 0, sections: 0, relocations: 0\n"
            "Functions processed: 0, recompiled: 0, stubs: 0, skipped: 0, decode failures: 0\n"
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
                "======================================\n");
}

TEST(TrnspCli, BadConfigurationFiles) {
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"syntax", "[general\ninput = \"x.elf\"\n"},
      {"no_general", "[other]\ninput = \"x.elf\"\n"},
      {"input_not_string", "[general]\ninput = 1\noutput = \"out\"\n"},
      {"bad_address", "[general]\ninput = \"x\"\noutput = \"o\"\n[mmio]\n\"zz\" = 1\n"},
  };
  for (const Case& c : cases) {
    const fs::path dir = workDir() / c.name;
    writeTextFile(dir / "bad.toml", c.text);
    const CliResult run = runTrnsp(dir, "bad.toml");
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, "Failed to initialize recompiler\n") << c.name;
    EXPECT_NE(run.out.find("  [error] config - Error parsing configuration file: "),
              std::string::npos)
        << c.name << run.out;
    EXPECT_NE(run.out.find("  [error] initialize - "), std::string::npos) << c.name;
    EXPECT_NE(run.out.find("Warnings: 0, errors: 2\n"), std::string::npos) << c.name;
    EXPECT_EQ(run.out.find("parsing ELF"), std::string::npos) << c.name;
  }
}

TEST(TrnspCli, MissingElf) {
  const fs::path dir = workDir();
  writeTextFile(dir / "config.toml", "[general]\ninput = \"missing.elf\"\noutput = \"out\"\n");
  const CliResult run = runTrnsp(dir, "config.toml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Failed to initialize recompiler\n");
  EXPECT_NE(run.out.find("[recompiler] parsing config\n[recompiler] parsing ELF\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  [error] elf - Could not load ELF file: missing.elf\n"
                         "  [error] elf - Failed to parse ELF file: missing.elf\n"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(TrnspCli, ElfWithoutFunctions) {
  const fs::path dir = workDir();
  writeTextFile(dir / "config.toml",
                "[general]\ninput = \"" + guest("only_data") + "\"\noutput = \"out\"\n");
  const CliResult run = runTrnsp(dir, "config.toml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Failed to initialize recompiler\n");
  EXPECT_NE(run.out.find("  [error] elf - No functions found in ELF file.\n"), std::string::npos)
      << run.out;
}

TEST(TrnspCli, ArgumentsAfterTheFirstAreIgnored) {
  const CliResult run = runTrnsp(workDir(), "absent.toml second third");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Failed to initialize recompiler\n");
  EXPECT_NE(run.out.find("Parsing toml file: absent.toml\n"), std::string::npos);
}

}  // namespace
