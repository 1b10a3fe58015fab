#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

// The text without the CR of each CR LF.
std::string lineFeedsOnly(std::string text) {
  size_t at = 0;
  while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
  return text;
}

TEST(TrnspExample, BundledExampleRecompiles) {
  const fs::path dir = workDir();
  fs::copy_file(guest("hello"), dir / "hello.elf");
  const CliResult run = runTrnsp(dir, {sourceFile("examples/hello/hello.toml").string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const std::string success = platformText("Dozoviilation completed successfully\n");
  ASSERT_GE(run.out.size(), success.size());
  EXPECT_EQ(run.out.substr(run.out.size() - success.size()), success);
  EXPECT_NE(run.out.find(platformText("\n========== Trnsp report ==========\n")), std::string::npos);
  // Written files are named by their path in quoted form, with this
  // platform's separator.
  const fs::path registration = fs::path("generated") / "register_functions.cpp";
  EXPECT_NE(run.out.find(
                platformText("[recompiler] generated function registration file: " + quotedPath(registration) + "\n")),
            std::string::npos)
      << run.out;
  // Sources are text files: this platform's line ends throughout.
  for (const char* file : {"trnspiled_functions.h", "trnspiled_stubs.h", "register_functions.cpp"}) {
    ASSERT_TRUE(fs::is_regular_file(dir / "generated" / file)) << file;
    const std::string text = readWholeFile(dir / "generated" / file);
    EXPECT_NE(text.find('\n'), std::string::npos) << file;
    EXPECT_EQ(text, platformText(lineFeedsOnly(text))) << file;
  }
}

}  // namespace
