#include "frontend/stub_bindings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A configured binding at an address where no function starts used to be
// dropped without a word; now each one is a warning.
TEST(StubBindings, UnappliedBindingsAreReported) {
  std::vector<Function> functions(2);
  functions[0].name = "main";
  functions[0].start = 0x100000;
  functions[0].end = 0x100100;
  functions[1].name = "sub_00100100";
  functions[1].start = 0x100100;
  functions[1].end = 0x100200;
  const std::unordered_map<uint32_t, std::string> bindings = {
      {0x100100, "malloc"},       // a function starts here: applied
      {0x100204, "FlushCache"},   // nothing starts here
      {0x100080, "_free"},        // inside main, not its start
      {0x100300, "myOwnHelper"},  // no handler: recompiled as an entry point, not a stub
  };
  DiagnosticsReport report;
  EXPECT_EQ(reportUnappliedStubBindings(functions, bindings, report), 2u);
  const std::vector<DiagnosticEvent> events = report.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].severity, Severity::Warning);
  EXPECT_EQ(events[0].category, "stub");
  EXPECT_EQ(events[0].functionName, "_free");
  EXPECT_EQ(events[0].address, 0x100080u);
  EXPECT_TRUE(events[0].hasAddress);
  EXPECT_EQ(events[0].message,
            "Configured stub '_free@0x100080' names no discovered function start; the handler is not bound");
  EXPECT_EQ(events[1].functionName, "FlushCache");
  EXPECT_EQ(events[1].address, 0x100204u);

  DiagnosticsReport quiet;
  EXPECT_EQ(reportUnappliedStubBindings(functions, {{0x100000, "printf"}}, quiet), 0u);
  EXPECT_TRUE(quiet.events().empty());
}

}  // namespace
