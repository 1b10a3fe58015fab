/*
 * Checks the two places a log line goes to: the file, which takes lines only while the log is
 * open, and a ring in memory that takes them either way. The log, the ring and launcherDir are
 * shared by the whole process. Tests that write lines therefore close the log first and point
 * launcherDir at a folder of their own.
 */
#include "install_log.h"

#include "file_io.h"
#include "launcher_paths.h"
#include "progress_state.h"
#include "test_folder.h"
#include "text_utf.h"

#include <gtest/gtest.h>

TEST(InstallLog, RunHeaderFormat) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so this is January 2026.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(runHeader("0.1.1", t, L"C:\\Games\\\u00DC"),
            "\n##### Vantor Deveda launcher 0.1.1, 2026-01-05 07:03:09\nFolder: C:\\Games\\\xC3\x9C\n");
}

TEST(InstallLog, RingKeepsTheLastFourteen) {
  std::deque<std::string> ring;
  for (int i = 1; i <= 15; ++i) appendToRing(ring, "line " + std::to_string(i));
  ASSERT_EQ(ring.size(), 14u);
  EXPECT_EQ(ring.front(), "line 2");
  EXPECT_EQ(ring.back(), "line 15");
}

TEST(InstallLog, FileGetsOneHeaderPerProcessAndEveryLine) {
  TestFolder folder("log");
  launcherDir = folder.wide();
  closeLog();  // another test may have opened the log in this process
  writeFile(installLogPath(), "earlier run\n");

  openLog();
  openLog();  // a second open (update check, then a build) adds nothing
  for (int i = 1; i <= 15; ++i) logLine("entry " + std::to_string(i));
  // Already ends in a line feed and gets another, hence the blank line expected below.
  logLine("Hardware check:\nOK       Memory: 8.0 GB\n");
  flushLog();
  closeLog();

  const std::string text = readFile(installLogPath());
  ASSERT_EQ(text.rfind("earlier run\n\n##### Vantor Deveda launcher 0.1.1, ", 0), 0u) << text;
  size_t headers = 0;
  for (size_t at = text.find("#####"); at != std::string::npos; at = text.find("#####", at + 1)) ++headers;
  EXPECT_EQ(headers, 1u);
  const std::string folderLine = "\nFolder: " + toUtf8(folder.wide()) + "\n";
  EXPECT_NE(text.find(folderLine + "entry 1\nentry 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("entry 15\nHardware check:\nOK       Memory: 8.0 GB\n\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);  // line feeds only

  ProgressState& state = progressState();
  std::lock_guard<std::mutex> guard(state.lock);
  ASSERT_EQ(state.logRing.size(), 14u);
  // 15 entries and the report make 16; the report counts as one despite its line breaks, so the
  // first two drop out.
  EXPECT_EQ(state.logRing.front(), "entry 3");
  launcherDir.clear();
}

TEST(InstallLog, LinesWithoutAnOpenLogOnlyFillTheRing) {
  TestFolder folder("nolog");
  launcherDir = folder.wide();
  closeLog();
  logLine("only the ring");
  flushLog();
  EXPECT_FALSE(std::filesystem::exists(installLogPath()));
  ProgressState& state = progressState();
  std::lock_guard<std::mutex> guard(state.lock);
  EXPECT_EQ(state.logRing.back(), "only the ring");
  launcherDir.clear();
}
