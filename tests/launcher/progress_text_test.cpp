/*
 * Compares the progress window's log, status and failure texts with exact wide strings. Log
 * entries come in as UTF-8 and are joined with CR LF.
 */
#include "progress_text.h"

#include <gtest/gtest.h>

namespace {

// An entry may show 300 characters; from 301 on it is cut to 300 and gets three dots.
TEST(ProgressText, CutsLongLogLinesAndJoinsTheRing) {
  struct Case {
    std::deque<std::string> ring;
    std::wstring text;
  } cases[] = {
      {{}, L""},
      {{"one", "two"}, L"one\r\ntwo"},
      {{"", "", "one"}, L"one"},  // empty entries at the start leave no empty lines
      {{"one", "", "two"}, L"one\r\n\r\ntwo"},
      {{std::string(300, 'a')}, std::wstring(300, L'a')},
      {{std::string(301, 'a')}, std::wstring(300, L'a') + L"..."},
      {{"caf\xC3\xA9"}, L"caf\u00E9"},
  };
  for (const Case& c : cases) EXPECT_EQ(windowLogText(c.ring), c.text);
}

// Times are rounded to whole seconds before they are split: 754.2 becomes 12:34 and 59.5 becomes
// 1:00, not 0:60. The step name given last selects the closing sentence about Retry.
TEST(ProgressText, SaysWhatHappensNext) {
  EXPECT_EQ(builtStatusText(754.2), L"Built in 12:34. Starting the game...");
  EXPECT_EQ(timeLabelText(false, 59.5),
            L"Time so far 1:00.  The first build takes 5 to 30 minutes, depending on the PC and the downloads.");
  EXPECT_EQ(buildFailedText("The disc image is not there: C:\\x.iso", L"C:\\VD\\install.log", "disc"),
            L"The disc image is not there: C:\\x.iso\n\nThe full log is in\nC:\\VD\\install.log\n\n"
            L"Retry lets you choose the disc image again.");
  EXPECT_EQ(buildFailedText("cmake.exe failed (exit code 1)", L"C:\\VD\\install.log", "configure"),
            L"cmake.exe failed (exit code 1)\n\nThe full log is in\nC:\\VD\\install.log\n\n"
            L"Retry carries on from this step; the finished steps are kept.");
}

}  // namespace
