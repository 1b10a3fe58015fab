// What the death tests of the assertion path share: prompts that record the
// dialog text on standard error, where EXPECT_EXIT matches it, and the two
// ways a child process ends through that path.
#pragma once

#include <cstdio>

#if !defined(_WIN32)
#include <sys/wait.h>

#include <csignal>
#endif

#include "common/assertion.h"

inline AssertionChoice recordAndIgnore(const char* dialogText) {
  std::fprintf(stderr, "recorded assertion: %s\n", dialogText);
  return AssertionChoice::Ignore;
}

inline AssertionChoice recordAndAbort(const char* dialogText) {
  std::fprintf(stderr, "recorded assertion: %s\n", dialogText);
  return AssertionChoice::Abort;
}

// Ended with the assertion path's own exit code (of which a Linux exit
// status keeps the low byte).
inline bool exitedThroughTheAssertionPath(int status) {
#if defined(_WIN32)
  return static_cast<unsigned>(status) == kAssertionAbortExitCode;
#else
  return WIFEXITED(status) && WEXITSTATUS(status) == (kAssertionAbortExitCode & 0xFF);
#endif
}

// Ended through the C runtime's abort, as the assertion path's last resort
// does.
inline bool abortedThroughTheCRuntime(int status) {
#if defined(_WIN32)
  return status == 3;  // the C runtime's abort exit code
#else
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
#endif
}
