/*
 * Checks a diagnostics report from the outside: each test builds a fresh report, feeds it through
 * its recording calls, then compares either the printed text or the stored events and counters.
 * The printed form is pinned to the character, so a change in wording, line order or spacing of
 * the report has to be matched here. The last test records from several threads at once and looks
 * for lost or mixed events.
 */
#include "records/diagnostics_report.h"

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string printed(const DiagnosticsReport& report) {
  std::ostringstream out;
  report.print(out);
  return out.str();
}

// The counter lines appear even when they are zero; the blank line and "Events:" heading do not,
// since they belong to the event block alone.
const char* const kEmptyReport =
    "\n"
    "========== Trnsp report ==========\n"
    "Functions discovered: 0\n"
    "Symbols: 0, sections: 0, relocations: 0\n"
    "Functions processed: 0, recompiled: 0, stubs: 0, skipped: 0, decode failures: 0\n"
    "Additional entrypoints: 0\n"
    "Generated functions: 0\n"
    "Indirect fallback promotions: 0 (0 fallback entries)\n"
    "Unhandled instructions: 0\n"
    "Correctness-critical guest fallbacks: 0, failures: 0\n"
    "Warnings: 0, errors: 0\n"
    "======================================\n";

TEST(DiagnosticsReport, EmptyReportHasNoEventBlock) {
  DiagnosticsReport report;
  EXPECT_EQ(printed(report), kEmptyReport);
}

// Calls are repeated a different number of times where possible, so that swapped counters show:
// two processed against one recompiled, one correctness fallback against two failures.
TEST(DiagnosticsReport, CountersAndEventsPrintInRecordingOrder) {
  DiagnosticsReport report;
  report.setElfStats(12, 34, 5, 6);
  report.noteFunctionProcessed();
  report.noteFunctionProcessed();
  report.noteDozoviiled();
  report.noteStub();
  report.noteSkipped();
  report.noteDecodeFailure();
  report.addAdditionalEntryPoints(3);
  report.addGeneratedFunctions(7);
  report.noteCorrectnessFallback();
  report.noteCorrectnessFailure();
  report.noteCorrectnessFailure();

  report.info("elf", "ELF entry point: 0x100000");
  report.warning("config", "plain warning");
  report.warningAt("decode", "main", 0x100008, "cut short");
  report.error("initialize", "broken");
  // An empty function name drops the "function=" part, while the address is still printed.
  report.errorAt("codegen", "", 0xff, "no name but an address");
  // The last argument says whether the address counts. With false, the 0 beside it must not appear
  // as "addr=0x0".
  report.addEvent(Severity::Warning, "stub", "name without address", "memcpy", 0, false);
  // A severity outside the named values prints as "unknown" and adds to neither total. That leaves
  // three warnings (plain, with address, through addEvent) and two errors; the info event is not
  // counted either.
  report.addEvent(static_cast<Severity>(7), "odd", "what is this", "", 0, false);

  const std::string expected =
      "\n"
      "========== Trnsp report ==========\n"
      "Functions discovered: 12\n"
      "Symbols: 34, sections: 5, relocations: 6\n"
      "Functions processed: 2, recompiled: 1, stubs: 1, skipped: 1, decode failures: 1\n"
      "Additional entrypoints: 3\n"
      "Generated functions: 7\n"
      "Indirect fallback promotions: 0 (0 fallback entries)\n"
      "Unhandled instructions: 0\n"
      "Correctness-critical guest fallbacks: 1, failures: 2\n"
      "Warnings: 3, errors: 2\n"
      "\n"
      "Events:\n"
      "  [info] elf - ELF entry point: 0x100000\n"
      "  [warning] config - plain warning\n"
      "  [warning] decode function=main addr=0x100008 - cut short\n"
      "  [error] initialize - broken\n"
      "  [error] codegen addr=0xff - no name but an address\n"
      "  [warning] stub function=memcpy - name without address\n"
      "  [unknown] odd - what is this\n"
      "======================================\n";
  EXPECT_EQ(printed(report), expected);
}

// The first address of the list becomes the event's own address, and the message lists them all:
// {0x100010, 0x10abc0} prints addr=0x100010, then both. An empty list leaves out "addr=" and ends
// the phrase at "at;". Only a count of exactly 1 takes the singular "entry", so 0 is plural.
TEST(DiagnosticsReport, UnresolvedIndirectMessageAndCounters) {
  struct Case {
    std::vector<uint32_t> addresses;
    uint64_t promoted;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{0x100010},
       1,
       "  [warning] control-flow function=f addr=0x100010 - unresolved JR/JALR at 0x100010; "
       "promoted 1 fallback entry\n"},
      {{0x100010, 0x10abc0},
       0,
       "  [warning] control-flow function=f addr=0x100010 - unresolved JR/JALR at 0x100010 "
       "0x10abc0; promoted 0 fallback entries\n"},
      {{0x20},
       5,
       "  [warning] control-flow function=f addr=0x20 - unresolved JR/JALR at 0x20; promoted 5 "
       "fallback entries\n"},
      {{},
       2,
       "  [warning] control-flow function=f - unresolved JR/JALR at; promoted 2 fallback "
       "entries\n"},
  };
  for (const Case& c : cases) {
    DiagnosticsReport report;
    report.recordUnresolvedIndirect("f", c.addresses, c.promoted);
    const DiagnosticCounters counters = report.counters();
    // One call counts as one promotion however many entries it promoted, even 0; the entries are
    // summed in a separate counter.
    EXPECT_EQ(counters.indirectFallbackPromotions, 1u);
    EXPECT_EQ(counters.promotedFallbackEntries, c.promoted);
    const std::string text = printed(report);
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_NE(text.find("Indirect fallback promotions: 1 (" + std::to_string(c.promoted) + " fallback entries)\n"),
              std::string::npos);
    EXPECT_NE(text.find("Warnings: 1, errors: 0\n"), std::string::npos);
  }
}

// The raw word is added to the message in lower-case hex, while name and address stay in their own
// fields.
TEST(DiagnosticsReport, UnhandledInstructionIsAnErrorWithRawWord) {
  DiagnosticsReport report;
  report.recordUnhandledInstruction("sub_00100000", 0x100010, 0xFC000000u, "Unhandled opcode: 0x3F");
  const std::vector<DiagnosticEvent> events = report.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].severity, Severity::Error);
  EXPECT_EQ(events[0].category, "unhandled-instruction");
  EXPECT_EQ(events[0].message, "Unhandled opcode: 0x3F raw=0xfc000000");
  EXPECT_EQ(events[0].functionName, "sub_00100000");
  EXPECT_TRUE(events[0].hasAddress);
  EXPECT_EQ(events[0].address, 0x100010u);
  EXPECT_EQ(report.counters().unhandledInstructions, 1u);
}

// Hex digits are lower case and not padded, so 255 gives "0xff" and not "0x000000ff".
TEST(DiagnosticsReport, FormatAddress) {
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0, "0x0"}, {255, "0xff"}, {0x100000, "0x100000"}, {0xFFFFFFFFu, "0xffffffff"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(formatAddress(value), text);
}

// Each thread writes its number into the name, the address and the message, so an event put
// together from two threads would contradict itself.
TEST(DiagnosticsReport, ConcurrentRecordersKeepEventsWhole) {
  DiagnosticsReport report;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while threads run; the report is
    // shared by reference and outlives them.
    threads.emplace_back([&report, t] {
      const std::string name = "thread" + std::to_string(t);
      for (int i = 0; i < kPerThread; ++i) {
        report.warningAt("codegen", name, static_cast<uint32_t>(t), name + " message");
        report.noteFunctionProcessed();
      }
    });
  }
  // Joining first means that the reads below see all 8 * 500 = 4000 events and race with no
  // recorder.
  for (std::thread& thread : threads) thread.join();

  const std::vector<DiagnosticEvent> events = report.events();
  ASSERT_EQ(events.size(), static_cast<size_t>(kThreads * kPerThread));
  for (const DiagnosticEvent& event : events) {
    EXPECT_EQ(event.message, event.functionName + " message");
    EXPECT_EQ(event.functionName, "thread" + std::to_string(event.address));
  }
  EXPECT_EQ(report.counters().functionsProcessed, static_cast<uint64_t>(kThreads * kPerThread));
}

}  // namespace
