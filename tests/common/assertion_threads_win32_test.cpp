// While the assertion dialog is up, the other threads of the process stand
// still; they run again once the user chose to continue.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "common/assertion.h"

namespace {

std::atomic<bool> stop{false};
HANDLE worker = nullptr;
DWORD suspendCountDuringPrompt = 0;

DWORD WINAPI spin(void*) {
  while (!stop.load()) Sleep(1);
  return 0;
}

AssertionChoice inspectWorker(const char*) {
  // SuspendThread returns the count from before the call.
  suspendCountDuringPrompt = SuspendThread(worker);
  ResumeThread(worker);
  return AssertionChoice::Ignore;
}

TEST(ZorvuAssertionThreadsTest, OtherThreadsAreSuspendedDuringThePromptAndResumedAfter) {
  worker = CreateThread(nullptr, 0, spin, nullptr, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  setAssertionPrompt(inspectWorker);
  testing::internal::CaptureStderr();
  reportAssertionFailure("f", 1, "fn", "m");
  testing::internal::GetCapturedStderr();
  setAssertionPrompt(nullptr);
  EXPECT_EQ(suspendCountDuringPrompt, 1u);
  const DWORD afterwards = SuspendThread(worker);
  ResumeThread(worker);
  EXPECT_EQ(afterwards, 0u);
  stop = true;
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
}

}  // namespace
