#include "cli_fixture.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The build gives these paths relative to the tests' working folder, so
// that one text serves the native and the Windows tree.
fs::path fromBuild(const std::string& relative) { return (fs::current_path() / fs::path(relative)).lexically_normal(); }

// In double quotes, with each backslash and double quote escaped: a TOML
// basic string and the program's quoted paths alike.
std::string inQuotes(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

fs::path trnspProgram() { return fromBuild(TRNSP_PATH); }

std::string guest(const std::string& name) { return (fromBuild(GUEST_DIR) / (name + ".elf")).string(); }

std::string guestListing(const std::string& name, const std::string& kind) {
  return readWholeFile(fromBuild(GUEST_DIR) / (name + "." + kind + ".txt"));
}

fs::path sourceFile(const std::string& relative) {
  return (fromBuild(VD_SOURCE_DIR) / fs::path(relative)).lexically_normal();
}

fs::path workDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::current_path() / "runs" / (std::string(info->test_suite_name()) + "." + info->name());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeTextFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string writeConfig(const fs::path& dir, const std::string& input, const fs::path& output,
                        const std::string& extra) {
  const fs::path path = dir / "config.toml";
  writeTextFile(path,
                "[general]\ninput = " + tomlString(input) + "\noutput = " + tomlString(output.string()) + "\n" + extra);
  return path.string();
}

std::string printed(const Trnspiler& run) {
  std::ostringstream out;
  run.report.print(out);
  return out.str();
}

std::string tomlString(const std::string& text) { return inQuotes(text); }

std::string quotedPath(const fs::path& path) { return inQuotes(path.string()); }
