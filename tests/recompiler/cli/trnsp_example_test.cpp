#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

std::string guest(const std::string& name) { return std::string(GUEST_DIR) + "/" + name + ".elf"; }

fs::path workDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::current_path() / "cli_runs" / info->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(TrnspExample, BundledExampleRecompiles) {
  const fs::path dir = workDir();
  fs::copy_file(guest("hello"), dir / "hello.elf");
  const CliResult run =
      runTrnsp(dir, "'" + std::string(VD_SOURCE_DIR) + "/examples/hello/hello.toml'");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const std::string success = "Dozoviilation completed successfully\n";
  ASSERT_GE(run.out.size(), success.size());
  EXPECT_EQ(run.out.substr(run.out.size() - success.size()), success);
  EXPECT_NE(run.out.find("\n========== Trnsp report ==========\n"), std::string::npos);
  for (const char* file : {"trnspiled_functions.h", "trnspiled_stubs.h", "register_functions.cpp"}) {
    EXPECT_TRUE(fs::is_regular_file(dir / "generated" / file)) << file;
  }
}

}  // namespace
