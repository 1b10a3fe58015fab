#include <unistd.h>

#include <cstring>

#include "common/assertion_platform.h"

// Linux offers no way to suspend single threads of the own process from
// outside them; without a dialog there is nothing for them to race with.
void suspendOtherThreads() {}
void resumeOtherThreads() {}

void writeAssertionLine(const char* line) {
  const size_t length = std::strlen(line);
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);
}

AssertionChoice platformAssertionPrompt(const char* /*dialogText*/) { return AssertionChoice::Abort; }

void breakIntoDebugger() {}

void terminateProcessNow(unsigned exitCode) { _exit(static_cast<int>(exitCode)); }
