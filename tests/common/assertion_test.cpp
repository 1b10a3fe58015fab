// The assertion handler: what it writes, what each answer does, and a
// nested assertion on the same thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/assertion.h"
#include "scripted_assertion_prompt.h"

namespace {

using scripted::answer;
using scripted::prompts;
using scripted::promptText;

TEST(ZorvuAssertionTest, IgnoreAndRetryReturnToTheCaller) {
  setAssertionPrompt(scripted::prompt);
  for (AssertionChoice choice : {AssertionChoice::Ignore, AssertionChoice::Retry}) {
    answer = choice;
    testing::internal::CaptureStderr();
    reportAssertionFailure("a/b", 7, "f", "m");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a/b:7: assertion failed in function f: m\n");
  }
  setAssertionPrompt(nullptr);
}

AssertionChoice nestedPrompt(const char* text) {
  // An assertion raised while one is shown on the same thread.
  if (std::strstr(text, "outer")) {
    setAssertionPrompt(scripted::prompt);
    reportAssertionFailure("x", 1, "inner", "m");
  }
  return AssertionChoice::Ignore;
}

TEST(ZorvuAssertionTest, NestedAssertionOnTheSameThreadDoesNotDeadlock) {
  setAssertionPrompt(nestedPrompt);
  answer = AssertionChoice::Ignore;
  prompts = 0;
  testing::internal::CaptureStderr();
  reportAssertionFailure("x", 1, "outer", "m");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(prompts, 1);
  EXPECT_NE(promptText.find("inner"), std::string::npos);
  setAssertionPrompt(nullptr);
}

TEST(ZorvuAssertionDeathTest, AbortEndsTheProcessWithItsExitCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(_WIN32)
  const int expected = static_cast<int>(0xBAADC0DE);
#else
  const int expected = 0xDE;  // the low byte is all a Linux exit status keeps
#endif
  EXPECT_EXIT(
      {
        setAssertionPrompt(nullptr);  // the platform's answer (Linux: Abort)
#if defined(_WIN32)
        answer = AssertionChoice::Abort;
        setAssertionPrompt(scripted::prompt);
#endif
        reportAssertionFailure("file", 3, "fn", "broken");
      },
      ::testing::ExitedWithCode(expected), "file:3: assertion failed in function fn: broken");
}

}  // namespace
