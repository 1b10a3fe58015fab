/*
 * Runs the whole recompiler on small guest programs and checks what it decided for each function:
 * bind it to a handler, skip it or recompile it. Each test writes a configuration into a work
 * directory, calls initialize and then recompile, and reads the decisions from the function list
 * and the diagnostics report. The helpers look up a function by name, reduce its flags to one
 * outcome and search the report for an exact event.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cli/cli_fixture.h"

namespace {

namespace fs = std::filesystem;

// The reference points into run.functions, so it holds only while run lives and that list is
// unchanged. A missing name throws, which ends the test with the name in the message instead of
// reading past the end.
const Function& named(const Trnspiler& run, const std::string& name) {
  const auto it =
      std::find_if(run.functions.begin(), run.functions.end(), [&](const Function& f) { return f.name == name; });
  if (it == run.functions.end()) throw std::runtime_error("no function " + name);
  return *it;
}

enum class Outcome { Stub, Skipped, Recompiled };

// The stub flag is looked at first, so a function with both flags counts as a stub. Recompiled is
// merely what remains when neither is set; whether code was really decoded has to be checked
// separately.
Outcome outcome(const Function& f) {
  if (f.isStub) return Outcome::Stub;
  if (f.isSkipped) return Outcome::Skipped;
  return Outcome::Recompiled;
}

// All four values must match exactly, but position and address play no part, so further events do
// not disturb a test. An empty functionName matches only events that name no function.
bool hasEvent(const Trnspiler& run, Severity severity, const std::string& category, const std::string& functionName,
              const std::string& message) {
  for (const DiagnosticEvent& e : run.report.events()) {
    if (e.severity == severity && e.category == category && e.functionName == functionName && e.message == message) {
      return true;
    }
  }
  return false;
}

// Library names the runtime handles are stubs without configuration and
// beat skip requests; a kernel-call name is a stub once configured; a
// configured stub without a handler is recompiled; initializers are never
// skipped.
TEST(TrnspilerDecisions, StubSkipAndDecodeDecisions) {
  const fs::path dir = workDir();
  // memcpy is named only under skip and still has to end as a stub, while checksum is named as a
  // stub but has no handler.
  Trnspiler run(writeConfig(dir, guest("hello"), dir / "out",
                            "stubs = [\"checksum\", \"FlushCache\"]\n"
                            "skip = [\"main\", \"setup_table\", \"memcpy\"]\n"));
  ASSERT_TRUE(run.initialize()) << printed(run);
  ASSERT_TRUE(run.recompile()) << printed(run);

  struct Case {
    std::string name;
    Outcome expected;
  };
  const Case cases[] = {
      {"memcpy", Outcome::Stub},
      {"strlen", Outcome::Stub},
      {"puts", Outcome::Stub},
      {"FlushCache", Outcome::Stub},
      {"checksum", Outcome::Recompiled},
      {"main", Outcome::Skipped},
      {"setup_table", Outcome::Recompiled},
      {"_start", Outcome::Recompiled},
  };
  for (const Case& c : cases) {
    const Function& f = named(run, c.name);
    EXPECT_EQ(outcome(f), c.expected) << c.name;
    EXPECT_EQ(f.isDozoviiled, c.expected == Outcome::Recompiled) << c.name;
    // Decoded instructions are keyed by the function's start address; a stub or skipped function
    // must have no entry there.
    EXPECT_EQ(run.decodedInstructions.count(f.start) != 0, c.expected == Outcome::Recompiled) << c.name;
  }

  EXPECT_TRUE(hasEvent(run, Severity::Warning, "stub", "checksum",
                       "Configured stub has no runtime handler; recompiling the original guest "
                       "function"));
  EXPECT_TRUE(hasEvent(run, Severity::Warning, "correctness-critical", "setup_table",
                       "Initializer skip ignored; recompiling the original guest function"));

  // The expected totals are counted from the function list itself, so the test does not depend on
  // how many functions the guest program contains.
  size_t stubs = 0, skipped = 0, recompiled = 0;
  for (const Function& f : run.functions) {
    switch (outcome(f)) {
      case Outcome::Stub: ++stubs; break;
      case Outcome::Skipped: ++skipped; break;
      case Outcome::Recompiled: ++recompiled; break;
    }
  }
  const DiagnosticCounters counters = run.report.counters();
  EXPECT_EQ(counters.functionsProcessed, run.functions.size());
  EXPECT_EQ(counters.functionsStubbed, stubs);
  EXPECT_EQ(counters.functionsSkipped, skipped);
  EXPECT_EQ(counters.functionsDozoviiled, recompiled);
  EXPECT_EQ(counters.decodeFailures, 0u);
  EXPECT_EQ(counters.correctnessFallbacks, 1u);
  EXPECT_EQ(counters.correctnessFailures, 0u);
}

TEST(TrnspilerDecisions, InitializerTargetBoundToAHandlerGetsAFunction) {
  const fs::path dir = workDir();
  Trnspiler run(writeConfig(dir, guest("initializers"), dir / "out", "stubs = [\"FlushCache@0x200000\"]\n"));
  ASSERT_TRUE(run.initialize()) << printed(run);
  ASSERT_TRUE(run.recompile()) << printed(run);
  // The lookup is itself a check: it throws if no function was made for the configured address.
  const Function& f = named(run, "manual_initializer_FlushCache");
  EXPECT_EQ(f.start, 0x200000u);
  // The made function spans four bytes, the size of one MIPS instruction.
  EXPECT_EQ(f.end, 0x200004u);
  EXPECT_TRUE(f.isStub);
  EXPECT_TRUE(hasEvent(run, Severity::Info, "correctness-critical", "",
                       "Synthesized initializer entry for resolved handler 'FlushCache'"));
  EXPECT_EQ(run.report.counters().correctnessFailures, 0u);
}

// A handler bound to an address where no function starts is reported, not
// silently dropped; a binding that does take effect says nothing.
TEST(TrnspilerDecisions, BindingWithoutAFunctionIsReported) {
  const fs::path dir = workDir();
  // 0x100002 is not a multiple of 4, and MIPS instructions are word-aligned, so no function can
  // start there.
  Trnspiler run(writeConfig(dir, guest("hello"), dir / "out", "stubs = [\"memcpy@0x100002\"]\n"));
  ASSERT_TRUE(run.initialize()) << printed(run);
  ASSERT_TRUE(run.recompile()) << printed(run);
  EXPECT_TRUE(hasEvent(run, Severity::Warning, "stub", "memcpy",
                       "Configured stub 'memcpy@0x100002' names no discovered function start; "
                       "the handler is not bound"))
      << printed(run);
  size_t stubWarnings = 0;
  // The comparison adds 1 or 0. Events of the category count whatever their severity, so the total
  // of 1 leaves room for the expected warning and nothing else about stubs.
  for (const DiagnosticEvent& e : run.report.events()) stubWarnings += e.category == "stub";
  EXPECT_EQ(stubWarnings, 1u);
}

}  // namespace
