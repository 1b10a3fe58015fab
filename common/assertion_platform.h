// Platform side of the assertion handler (assertion_posix.cpp,
// assertion_win32.cpp).
#pragma once

#include "common/assertion.h"

// Stops every other thread of this process until resumeOtherThreads.
void suspendOtherThreads();
void resumeOtherThreads();

// Writes the failure line to standard error (when that is open) and to the
// debugger output.
void writeAssertionLine(const char* line);

AssertionChoice platformAssertionPrompt(const char* dialogText);

// Breaks into an attached debugger; nothing when none is attached.
void breakIntoDebugger();

[[noreturn]] void terminateProcessNow(unsigned exitCode);
