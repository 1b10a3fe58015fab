// The one path of broken internal invariants. The handler stops the other
// threads of the process, writes the failure to standard error and the
// debugger, and asks: Abort ends the process at once with exit code
// 0xBAADC0DE; Ignore (and Retry, after a break into an attached debugger)
// returns to the caller, which continues after its check.
#pragma once

constexpr unsigned kAssertionAbortExitCode = 0xBAADC0DE;

void reportAssertionFailure(const char* file, int line, const char* function, const char* message);

enum class AssertionChoice { Abort, Retry, Ignore };

// Asks the user; receives the dialog text. The Windows build shows a message
// box, the Linux build has no dialog and answers Abort. Tests set their own.
using AssertionPrompt = AssertionChoice (*)(const char* dialogText);
void setAssertionPrompt(AssertionPrompt prompt);  // null restores the platform's
