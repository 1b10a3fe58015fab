/*
 * Takes one assertion report at a time through a fixed order: stop the other threads, write the
 * failure line, ask for a choice, then end the process or resume the threads and return.
 */
#include "common/assertion.h"

#include <cstdio>
#include <mutex>

#include "common/assertion_platform.h"
#include "common/empty_hook.h"

namespace {

// Recursive, so an assertion raised while one is being handled on the same
// thread does not deadlock.
std::recursive_mutex& handlerLock() {
  static std::recursive_mutex lock;
  return lock;
}

AssertionPrompt prompt = nullptr;

}  // namespace

void setAssertionPrompt(AssertionPrompt p) { prompt = p; }

void reportAssertionFailure(const char* file, int line, const char* function, const char* message) {
  std::lock_guard<std::recursive_mutex> guard(handlerLock());
  suspendOtherThreads();

  // Fixed stack buffers, since a suspended thread may hold the heap's lock. Longer messages are
  // cut to 511 characters.
  char text[512];
  std::snprintf(text, sizeof(text), "%s:%d: assertion failed in function %s: %s\n", file, line, function, message);
  writeAssertionLine(text);

  char dialog[512];
  std::snprintf(dialog, sizeof(dialog),
                "Assertion failed in function %s (%s:%d):\n\n%s\n\nPress Abort to exit, Retry to "
                "break to debugger, or Ignore to attempt to continue.",
                function, file, line, message);
  const AssertionChoice choice = prompt ? prompt(dialog) : platformAssertionPrompt(dialog);

  if (choice == AssertionChoice::Abort) {
    emptyHook();
    terminateProcessNow(kAssertionAbortExitCode);
  }
  // Retry and Ignore both reach the resume below; without it the other threads would stay stopped.
  if (choice == AssertionChoice::Retry) breakIntoDebugger();
  resumeOtherThreads();
}
