// Whether a child process of a death test ended through the C runtime's
// abort, as the assertion path's last resort does.
#pragma once

#if !defined(_WIN32)
#include <sys/wait.h>

#include <csignal>
#endif

inline bool abortedThroughTheCRuntime(int status) {
#if defined(_WIN32)
  return status == 3;  // the C runtime's abort exit code
#else
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
#endif
}
