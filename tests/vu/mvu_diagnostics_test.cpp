/*
 * Tests the recompiler's log helpers with and without a recording entry installed. With it, each
 * helper's level, colour and formatted text land in one shared record, which is compared with a
 * table. Without it, the helpers must print nothing and leave their arguments unformatted.
 */
#include "vu/microvu/mvu_diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/log.h"

namespace {

struct Handed {
  int level;
  int colour;
  std::string text;
};
Handed last;

// The text is copied into a string because the buffer ends with this call; messages beyond 255
// characters are cut.
void record(int level, int colour, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof(text), format, args);
  last = {level, colour, text};
}

TEST(MicroVuDiagnostics, EachEntryHandsItsLevelAndColour) {
  setMicroVuLogEntryForTesting(record);
  const struct {
    void (*log)();
    int level;
    int colour;
    const char* text;
  } cases[] = {
      {[] { logError("microVU%d: Possible infinite compiling loop!", 1); }, 3, 12,
       "microVU1: Possible infinite compiling loop!"},
      {[] { logDevError("microVU Error: clearNeeded() [%d]", 7); }, 4, 12, "microVU Error: clearNeeded() [7]"},
      {[] { logInfo("Block Start PC = 0x%04x", 0x18); }, 3, 0, "Block Start PC = 0x0018"},
      {[] { logInfoColour(kLogColourUnit1, "microVU%d: Program cache limit reached.", 1); }, 3, 6,
       "microVU1: Program cache limit reached."},
      {[] { logDevColour(kLogColourGreen, "microVU%d: Branch Optimization", 0); }, 4, 2,
       "microVU0: Branch Optimization"},
  };
  for (const auto& c : cases) {
    // No case expects these values, so a helper that never reaches the recorder fails instead of
    // matching what the previous case left.
    last = {-1, -1, ""};
    c.log();
    EXPECT_EQ(last.level, c.level) << c.text;
    EXPECT_EQ(last.colour, c.colour) << c.text;
    EXPECT_EQ(last.text, c.text);
  }
  setMicroVuLogEntryForTesting(nullptr);
}

TEST(MicroVuDiagnostics, MessagesAreDroppedBeforeFormatting) {
  // The bad pointer is only harmless while messages are dropped, so another threshold ends the
  // test here.
  ASSERT_EQ(logThreshold, 0);
  // A bad pointer for %s: formatting it would fault.
  const char* unformattable = reinterpret_cast<const char*>(16);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  logError("%s", unformattable);
  logDevError("%s", unformattable);
  logInfo("%s", unformattable);
  logInfoColour(kLogColourUnit0, "%s", unformattable);
  logDevColour(kLogColourGreen, "%s", unformattable);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
