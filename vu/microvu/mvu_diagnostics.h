// The recompiler's messages: five printf-style entry points, each handing a
// level and a colour to the bridge's log entry. The log threshold is 0 and
// nothing raises it, so every message (levels 3 and 4) is dropped there
// before it is formatted; a message is never an error path by itself.
#pragma once

#include <cstdarg>

// Colours of the callers' choice: 2 green; 5 and 6 magenta, for microVU0
// and microVU1.
constexpr int kLogColourDefault = 0;
constexpr int kLogColourGreen = 2;
constexpr int kLogColourBoldRed = 12;
constexpr int kLogColourUnit0 = 5;
constexpr int kLogColourUnit1 = 6;

void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logDevError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logInfoColour(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logDevColour(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Test seam: where the entry points hand their messages (null: the bridge's
// log entry).
using LogEntryForTesting = void (*)(int level, int colour, const char* format, va_list args);
void setMicroVuLogEntryForTesting(LogEntryForTesting entry);
