/*
 * Drives the recompiler in process through a configuration file: after initialize() the guest's
 * functions are known, recompile() processes them, and the report collects counters and messages.
 * The test checks that one bad initializer table entry fails the run without keeping the functions
 * from being processed.
 */
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_run.h"
#include "frontend/trnspiler.h"

namespace {

namespace fs = std::filesystem;

std::string guest(const std::string& name) { return std::string(GUEST_DIR) + "/" + name + ".elf"; }

fs::path workDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::current_path() / "runs" / info->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The extra text follows the output key directly, so bare keys in it belong to [general] unless it
// opens a table of its own.
std::string writeConfig(const fs::path& dir, const std::string& input, const std::string& extra) {
  const fs::path path = dir / "config.toml";
  writeTextFile(path, "[general]\ninput = \"" + input + "\"\noutput = \"" + (dir / "out").string() +
                          "\"\n" + extra);
  return path.string();
}

std::string printed(const Trnspiler& run) {
  std::ostringstream out;
  run.report.print(out);
  return out.str();
}

TEST(TrnspilerRecompile, InitializerTargetWithoutFunctionFailsTheRun) {
  const fs::path dir = workDir();
  Trnspiler run(writeConfig(dir, guest("initializers"), ""));
  ASSERT_TRUE(run.initialize()) << printed(run);
  // Taken after initialize(), so that the check below shows recompile() did not add a function for
  // the bad target.
  const size_t before = run.functions.size();
  EXPECT_FALSE(run.recompile());
  EXPECT_EQ(run.functions.size(), before);
  const DiagnosticCounters counters = run.report.counters();
  EXPECT_EQ(counters.correctnessFailures, 1u);
  EXPECT_EQ(counters.functionsProcessed, before);  // every function was still processed
  const std::string report = printed(run);
  EXPECT_NE(report.find("  [error] correctness-critical function=.ctors/.init_array addr=0x200000 "
                        "- Initializer table target has no discovered guest function or manual "
                        "handler\n"),
            std::string::npos)
      << report;
}

}  // namespace
