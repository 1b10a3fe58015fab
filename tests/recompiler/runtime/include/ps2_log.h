#pragma once

#include <cstdio>

// Function-entry tracing; the test runtime keeps it silent unless asked.
#ifdef PS2_TEST_RUNTIME_TRACE
#define PS_LOG_ENTRY(name) std::fprintf(stderr, "enter %s\n", (name))
#else
#define PS_LOG_ENTRY(name) ((void)(name))
#endif
