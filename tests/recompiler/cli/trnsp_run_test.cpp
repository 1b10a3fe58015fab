/*
 * Runs the command-line program on a guest whose recompile stage fails, then checks its exit
 * status, error text and printed summary.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

std::string guest(const std::string& name) { return std::string(GUEST_DIR) + "/" + name + ".elf"; }

// Wipes the directory named after the running test, so files left by an earlier run cannot affect
// this one.
fs::path workDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::current_path() / "cli_runs" / info->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(TrnspRun, FailedRecompileStage) {
  const fs::path dir = workDir();
  writeTextFile(dir / "config.toml",
                "[general]\ninput = \"" + guest("initializers") + "\"\noutput = \"out\"\n");
  const CliResult run = runTrnsp(dir, "config.toml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Dozoviilation failed\n");
  EXPECT_NE(run.out.find("Correctness-critical guest fallbacks: 0, failures: 1\n"),
            std::string::npos)
      << run.out;
  // The success line must not appear beside a failure count.
  EXPECT_EQ(run.out.find("Dozoviilation completed successfully"), std::string::npos);
}

}  // namespace
