// The real trnsp on a guest program built by the MIPS cross compiler: its
// output compiles and links with the test runtime in both output modes, the
// function table serves the addresses binutils reports, the stub wrappers
// reach the runtime's handlers, and the files are the same for any number of
// worker threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "guest_fixture.h"

#ifdef VD_HAVE_OUTPUT_GUEST

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  const auto bytes = fixture::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

struct GuestSymbol {
  uint32_t address = 0;
  uint32_t size = 0;
  char type = 0;
};

// Symbols of the guest with a size, as the cross binutils list them.
std::map<std::string, GuestSymbol> guestSymbols() {
  std::string listing;
  EXPECT_EQ(fixture::run(std::string("mipsel-linux-gnu-nm -S --defined-only ") + OUTPUT_GUEST_ELF, &listing), 0);
  std::map<std::string, GuestSymbol> out;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, size, type, name;
    if (!(fields >> address >> size >> type >> name)) continue;  // no size: a marker
    out[name] = {uint32_t(std::stoul(address, nullptr, 16)), uint32_t(std::stoul(size, nullptr, 16)), type[0]};
  }
  return out;
}

// Function symbols of the guest: name -> address.
std::map<std::string, uint32_t> guestFunctions() {
  std::map<std::string, uint32_t> out;
  for (const auto& [name, symbol] : guestSymbols()) {
    if (symbol.type == 'T' || symbol.type == 't') out[name] = symbol.address;
  }
  return out;
}

uint32_t guestSymbolEnd(const std::string& name) {
  const auto symbols = guestSymbols();
  const auto it = symbols.find(name);
  if (it == symbols.end()) {
    ADD_FAILURE() << "no sized symbol " << name;
    return 0;
  }
  return it->second.address + it->second.size;
}

struct TrnspRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Writes the configuration and runs trnsp in dir. prefix runs before it in
// the same shell (limits, traps).
TrnspRun runTrnsp(const fs::path& dir, bool combined, int workers, const std::string& prefix = "") {
  const uint32_t orphan = guestSymbolEnd("orphan_anchor");  // code that no symbol names
  const uint32_t insideClassify = guestFunctions().at("classify") + 8;
  std::ostringstream config;
  config << "[general]\ninput = \"" << OUTPUT_GUEST_ELF << "\"\noutput = \"out\"\n"
         << "single_file_output = " << (combined ? "true" : "false") << "\n"
         << "output_worker_threads = " << workers << "\n"
         << "skip = [\"scramble\"]\nstubs = [\"FlushCache\", \"odd_helper\"]\n"
         << "entry_points = [\"0x" << std::hex << orphan << "\", \"0x" << insideClassify << "\"]\n";
  fixture::writeFile(dir / "config.toml", config.str());
  TrnspRun result;
  const std::string command = "cd '" + dir.string() + "' && " + prefix + "'" + TRNSP_PATH + "' config.toml";
  result.status = fixture::run("sh -c \"" + command + "\"", &result.output);
  return result;
}

std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out[entry.path().filename().string()] = readText(entry.path());
  return out;
}

// Asks the linked program about guest addresses: "has <hex>" prints whether
// the table holds a function there, "call <hex>" calls it with $ra = 0x1234
// and prints where it left pc and which handlers it reached.
constexpr const char* kProbeMain = R"(#include "ps2_runtime.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const uint32_t address = std::strtoul(argv[i + 1], nullptr, 16);
        PS2Runtime::DozoviiledFunction function = lookupGeneratedFunction(address);
        if (std::strcmp(argv[i], "has") == 0) {
            std::printf("has %x %d\n", address, function != nullptr);
            continue;
        }
        PS2Runtime runtime;
        R5900Context ctx;
        ctx.gpr[31].u32[0] = 0x1234;
        try {
            function(runtime.rdram(), &ctx, &runtime);
            std::printf("call %x pc=%x", address, ctx.pc);
            for (const auto& name : runtime.handlerCalls) std::printf(" %s", name.c_str());
            std::printf("\n");
        } catch (const std::exception& e) {
            std::printf("call %x threw %s\n", address, e.what());
        }
    }
    return 0;
}
)";

// Compiles every generated source and links them with the probe and the
// test runtime. Gives the program's path, empty after a failure.
fs::path buildGenerated(const fs::path& dir) {
  const fs::path out = dir / "out";
  const std::string flags =
      "g++ -std=c++20 -O0 -msse4.1 -w -c" + fixture::runtimeIncludeFlags() + " -I" + out.string() + " ";
  std::string objects;
  std::string log;
  fixture::writeFile(dir / "probe.cpp", kProbeMain);
  std::vector<fs::path> sources = {dir / "probe.cpp"};
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".cpp") sources.push_back(entry.path());
  }
  // Compiled side by side: the runtime headers make each file slow.
  std::string list;
  for (const fs::path& source : sources) {
    list += source.string() + "\n";
    objects += " " + (dir / (source.filename().string() + ".o")).string();
  }
  fixture::writeFile(dir / "sources.txt", list);
  const std::string compile = "xargs -P 8 -I{} sh -c '" + flags + "\"$1\" -o " + dir.string() +
                              "/$(basename \"$1\").o' - {} < " + (dir / "sources.txt").string();
  if (fixture::run(compile, &log) != 0) {
    ADD_FAILURE() << "the generated sources do not compile:\n" << log.substr(0, 4000);
    return {};
  }
  const fs::path program = dir / "probe";
  if (fixture::run(
          "g++ " + std::string(TEST_RUNTIME_LINK_FLAGS) + " -o " + program.string() + objects + " " + TEST_RUNTIME_LIB,
          &log) != 0) {
    ADD_FAILURE() << "linking failed:\n" << log.substr(0, 4000);
    return {};
  }
  return program;
}

class OutputModes : public ::testing::TestWithParam<bool> {};

TEST_P(OutputModes, CompilesLinksAndServesEveryFunction) {
  const bool combined = GetParam();
  const fs::path dir = fixture::workDir(combined ? "combined" : "files");
  const TrnspRun run = runTrnsp(dir, combined, 2);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Dozoviilation completed successfully\n"), std::string::npos);

  const auto files = filesIn(dir / "out");
  for (const char* name : {"trnspiled_functions.h", "register_functions.cpp", "trnspiled_stubs.h"})
    EXPECT_EQ(files.count(name), 1u) << name;
  EXPECT_EQ(files.count("trnspiled_functions.cpp"), combined ? 1u : 0u);
  for (const auto& [name, text] : files) EXPECT_EQ(name.find(".partial"), std::string::npos) << name;

  const fs::path program = buildGenerated(dir);
  ASSERT_FALSE(program.empty());

  const auto functions = guestFunctions();
  const uint32_t orphan = guestSymbolEnd("orphan_anchor");
  std::string arguments;
  std::set<std::string> expected;
  for (const auto& [name, address] : functions) {
    arguments += fmt::format(" has {:x}", address);
    expected.insert(fmt::format("has {:x} 1", address));
  }
  // The synthesized function at the orphan and the resumable entry inside
  // classify are served too; a word inside a stub and an address between
  // words are not.
  for (uint32_t address : {orphan, functions.at("classify") + 8})
    arguments += fmt::format(" has {:x}", address), expected.insert(fmt::format("has {:x} 1", address));
  for (uint32_t address : {functions.at("FlushCache") + 4, functions.at("main") + 2})
    arguments += fmt::format(" has {:x}", address), expected.insert(fmt::format("has {:x} 0", address));
  // The wrappers: a kernel call and a library function by their handlers,
  // the skipped function through the runtime's fallback.
  arguments += fmt::format(" call {:x} call {:x} call {:x}", functions.at("FlushCache"), functions.at("strlen"),
                           functions.at("scramble"));
  expected.insert(fmt::format("call {:x} pc=1234 FlushCache", functions.at("FlushCache")));
  expected.insert(fmt::format("call {:x} pc=1234 strlen", functions.at("strlen")));
  expected.insert(fmt::format("call {:x} threw no runtime handler for scramble", functions.at("scramble")));

  std::string answer;
  ASSERT_EQ(fixture::run(program.string() + arguments, &answer), 0) << answer;
  std::set<std::string> got;
  std::istringstream lines(answer);
  for (std::string line; std::getline(lines, line);) got.insert(line);
  EXPECT_EQ(got, expected) << answer;
}

INSTANTIATE_TEST_SUITE_P(TrnspOutput, OutputModes, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Combined" : "OneFilePerFunction"; });

TEST(TrnspOutput, SameFilesForAnyWorkerCount) {
  for (const bool combined : {true, false}) {
    std::map<std::string, std::string> first;
    for (const int workers : {1, 2, 8}) {
      const fs::path dir = fixture::workDir(fmt::format("{}-{}", combined ? "combined" : "files", workers));
      const TrnspRun run = runTrnsp(dir, combined, workers);
      ASSERT_EQ(run.status, 0) << run.output;
      const auto files = filesIn(dir / "out");
      if (workers == 1) {
        first = files;
        EXPECT_GT(files.size(), combined ? 3u : 10u);
      } else {
        EXPECT_EQ(files, first) << "workers " << workers << (combined ? " combined" : " files");
      }
    }
  }
}

TEST(TrnspOutput, WriteFailuresFailTheRunAndLeaveNoPartialFile) {
  struct Case {
    const char* name;
    bool combined;
    std::string prefix;   // shell commands before trnsp
    std::string blocker;  // made a folder in out/ before the run
    std::string message;  // the "Error: " line
    std::string missing;  // file that must not exist afterwards
  };
  const std::vector<Case> cases = {
      // Writes beyond 16 KB fail (EFBIG) once the header is out.
      {"full-disk", true, "trap '' XFSZ; ulimit -f 16; ", "",
       "Error: Failed while writing combined output: ", "trnspiled_functions.cpp"},
      {"header-blocked", false, "", "trnspiled_functions.h", "Error: Failed to generate function header\n", ""},
      {"stub-header-blocked", true, "", "trnspiled_stubs.h", "Error: Failed to generate stub header\n", ""},
      {"registration-blocked", true, "", "register_functions.cpp",
       "Error: Failed to write function registration file: ", ""},
  };
  for (const Case& c : cases) {
    const fs::path dir = fixture::workDir(c.name);
    if (!c.blocker.empty()) fs::create_directories(dir / "out" / c.blocker);
    // Standard output goes through a pipe, so that a file size limit
    // only hits the generated files.
    const TrnspRun run = runTrnsp(dir, c.combined, 2, c.prefix);
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << "\n" << run.output;
    EXPECT_EQ(run.output.find("completed successfully"), std::string::npos) << c.name;
    EXPECT_NE(run.output.find("[error] output - "), std::string::npos) << c.name;
    if (!c.missing.empty()) EXPECT_FALSE(fs::exists(dir / "out" / c.missing)) << c.name;
    for (const auto& entry : fs::directory_iterator(dir / "out"))
      EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << c.name << ": " << entry.path();
  }
}

}  // namespace

#endif  // VD_HAVE_OUTPUT_GUEST
