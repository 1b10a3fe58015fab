/*
 * Runs the front end on the initializers guest, whose constructor table names an address with no
 * function behind it, and checks that the run fails as a whole only after the discovered functions
 * have been processed.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cli/cli_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(TrnspilerRecompile, InitializerTargetWithoutFunctionFailsTheRun) {
  const fs::path dir = workDir();
  Trnspiler run(writeConfig(dir, guest("initializers"), dir / "out"));
  ASSERT_TRUE(run.initialize()) << printed(run);
  // Taken between initialize() and recompile(), so the comparison below shows that a failed run
  // leaves the function count unchanged.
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
