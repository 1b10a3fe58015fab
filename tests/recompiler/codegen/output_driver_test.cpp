// The output stage in process: worker pools of several sizes give the same
// files, a function whose rendering fails stops the stage with the error in
// the report, and no worker is left running.
#include "codegen/output_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "codegen/render_pool.h"
#include "guest_fixture.h"
#include "records/diagnostics_report.h"

namespace {

namespace fs = std::filesystem;

// Function i starts at kBase + i * 0x40, so function 60 is at 0x200f00.
constexpr uint32_t kBase = 0x200000;

// The records of a run with `count` small recompiled functions (every third
// one a stub or skipped), ready for the output stage.
struct Run {
  DozoviilerConfig config;
  DiagnosticsReport report;
  std::vector<Function> functions;
  std::vector<Symbol> symbols;
  std::vector<Section> sections;
  std::unordered_map<uint32_t, std::string> stubBindings;
  std::unordered_map<uint32_t, std::vector<Instruction>> decodedInstructions;
  std::map<uint32_t, std::string> wrapperTexts;
  std::unordered_map<uint32_t, std::string> outputNames;
  ElfLayoutInfo layout;
  // Declared last so that it is destroyed first, while the sections and report it was given
  // pointers to still exist.
  std::unique_ptr<CodeGenerator> generator;

  // Passes the members to the stage; the tests read the report afterwards, so it must be this
  // run's own. The call inside needs its leading "::", since the plain name would find this member
  // function instead.
  void generateOutput() {
    OutputStage stage{config, functions,       stubBindings, decodedInstructions, wrapperTexts, outputNames,
                      layout, generator.get(), report};
    ::generateOutput(stage);
  }
};

// Builds the run on the heap, so the addresses handed to the generator stay valid when the run is
// returned. Of 120 functions, 40 are stubs (i % 3 == 1), 20 are skipped (i % 6 == 2) and 60 are
// recompiled. Stub bindings, wrapper texts and output names stay empty.
std::unique_ptr<Run> makeRun(const fs::path& out, std::size_t count, bool combined, int workers) {
  auto run = std::make_unique<Run>();
  run->config.output = out.string();
  run->config.single_file_output = combined;
  run->config.output_worker_threads = workers;
  run->generator = std::make_unique<CodeGenerator>(run->symbols, &run->sections);
  run->generator->setDiagnostics(&run->report);
  // Words of "addiu $2, $2, 1; beq $4, $0, -2; nop; jr $ra; nop".
  const std::vector<uint32_t> words = {0x24420001, 0x1080FFFE, 0x00000000, 0x03E00008, 0x00000000};
  for (std::size_t i = 0; i < count; ++i) {
    Function function;
    function.name = fmt::format("work{}", i);
    function.start = kBase + static_cast<uint32_t>(i) * 0x40;
    // Five words make 20 bytes, so each function ends at start + 0x14 and leaves a gap before the
    // next. The branch at start + 4 counts from its delay slot, start + 8, and -2 words leads back
    // to the start.
    function.end = function.start + 4 * static_cast<uint32_t>(words.size());
    if (i % 3 == 1) {
      function.isStub = true;
      // Many stubs share these two names, so only their addresses tell them apart.
      function.name = i % 2 ? "FlushCache" : "sceCdRead";
    } else if (i % 3 == 2 && i % 2 == 0) {
      function.isSkipped = true;
    } else {
      function.isDozoviiled = true;
      run->decodedInstructions[function.start] = fixture::decodeWords(function.start, words);
    }
    run->functions.push_back(function);
  }
  run->layout.valid = true;
  run->layout.entry = kBase;
  return run;
}

// Directory iteration has no fixed order; the map sorts by file name, which lets two runs be
// compared with ==.
std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto bytes = fixture::readFile(entry.path());
    out[entry.path().filename().string()] = std::string(bytes.begin(), bytes.end());
  }
  return out;
}

// With nothing configured, one hardware thread is left free but at least one worker runs: 8 gives
// 7, and 1 or an unknown count of 0 gives 1. A configured number wins even above the hardware
// count, as 4 on 1 does, while low memory forces one worker whatever is configured. The in-flight
// limit is twice the workers.
TEST(OutputDriver, WorkerCount) {
  struct Case {
    bool lowMemory;
    unsigned configured, hardware, workers;
    std::size_t maxInFlight;
  };
  const Case cases[] = {
      {false, 0, 1, 1, 2}, {false, 0, 2, 1, 2}, {false, 0, 8, 7, 14}, {false, 0, 0, 1, 2},
      {false, 2, 8, 2, 4}, {false, 4, 1, 4, 8}, {true, 6, 8, 1, 2},
  };
  for (const Case& c : cases) {
    const unsigned n = outputWorkerCount(c.lowMemory, c.configured, c.hardware);
    EXPECT_EQ(n, c.workers) << c.configured << "/" << c.hardware;
    EXPECT_EQ(maxInFlight(n), c.maxInFlight) << n;
  }
}

TEST(OutputDriver, SameFilesForAnyWorkerCount) {
  for (const bool combined : {true, false}) {
    std::map<std::string, std::string> first;
    for (const int workers : {1, 2, 3, 8}) {
      const fs::path out = fixture::workDir(fmt::format("{}-{}", combined, workers)) / "out";
      fs::create_directories(out);
      auto run = makeRun(out, 120, combined, workers);
      testing::internal::CaptureStdout();
      run->generateOutput();
      testing::internal::GetCapturedStdout();
      const auto files = filesIn(out);
      // The single-worker run comes first and becomes the reference for the larger pools.
      if (first.empty()) {
        first = files;
        // Three files are written in both modes; added to them is one combined source or 120
        // single ones.
        EXPECT_EQ(files.size(), combined ? 4u : 123u);
      } else {
        EXPECT_EQ(files, first) << workers << " workers, combined " << combined;
      }
      // Stubs and skipped functions count as generated too.
      EXPECT_EQ(run->report.counters().generatedFunctions, 120u);
    }
    // The combined file holds the functions in list order.
    if (combined) {
      const std::string& text = first.at("trnspiled_functions.cpp");
      std::size_t at = 0;
      for (std::size_t i = 0; i < 120; ++i) {
        // Each search starts at the previous match, so a function placed too early is not found
        // and the test fails. Including the parameter list in the pattern keeps plain calls from
        // matching.
        const std::size_t next = text.find(fmt::format("_0x{:x}(uint8_t* rdram", kBase + i * 0x40), at);
        ASSERT_NE(next, std::string::npos) << i;
        at = next;
      }
    }
  }
}

TEST(OutputDriver, FailedRenderingStopsTheStage) {
  // The function whose decoded body is missing fails to render: first,
  // in the middle and last in output order.
  for (const bool combined : {true, false}) {
    for (const int workers : {1, 2, 8}) {
      for (const std::size_t broken : {std::size_t(0), std::size_t(60), std::size_t(117)}) {
        const fs::path out = fixture::workDir(fmt::format("{}-{}-{}", combined, workers, broken)) / "out";
        fs::create_directories(out);
        auto run = makeRun(out, 120, combined, workers);
        const Function& victim = run->functions[broken];
        // The broken indexes are multiples of 3, which makeRun recompiles; a stub has no decoded
        // body to take away.
        ASSERT_TRUE(victim.isDozoviiled);
        run->decodedInstructions.erase(victim.start);

        testing::internal::CaptureStdout();
        std::string thrown = "nothing";
        try {
          // The out_of_range handler must precede the std::exception one, its base class. Other
          // errors leave their text in thrown, so a failed check shows what came instead.
          run->generateOutput();
        } catch (const std::out_of_range&) {
          thrown = "out_of_range";
        } catch (const std::exception& e) {
          thrown = e.what();
        }
        // Ends the capture whether or not the stage threw, because googletest allows one stdout
        // capture at a time.
        const std::string printed = testing::internal::GetCapturedStdout();
        // The failing function's own error, not a consequence of it.
        EXPECT_EQ(thrown, "out_of_range") << combined << "/" << workers << "/" << broken;
        EXPECT_NE(printed.find("========== Trnsp report =========="), std::string::npos);

        bool codegen = false, output = false;
        // Two events are needed: one from code generation that names the victim and its address,
        // and an error from the output stage itself. Comparing rfind at position 0 tests for a
        // prefix, so the text after it is free to vary.
        for (const auto& event : run->report.events()) {
          if (event.category == "codegen" && event.functionName == victim.name && event.address == victim.start &&
              event.message.rfind("Error generating code: ", 0) == 0)
            codegen = true;
          if (event.category == "output" && event.severity == Severity::Error) output = true;
        }
        EXPECT_TRUE(codegen) << combined << "/" << workers << "/" << broken;
        EXPECT_TRUE(output) << combined << "/" << workers << "/" << broken;
        // The stage stopped before the registration source and the
        // stub header; no half-written combined file is left.
        EXPECT_FALSE(fs::exists(out / "register_functions.cpp"));
        EXPECT_FALSE(fs::exists(out / "trnspiled_stubs.h"));
        // Holds in both modes: the failure must keep the combined file from appearing, and with
        // one file per function it is not produced at all.
        EXPECT_FALSE(fs::exists(out / "trnspiled_functions.cpp"));
        for (const auto& entry : fs::directory_iterator(out))
          EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
      }
    }
  }
}

}  // namespace
