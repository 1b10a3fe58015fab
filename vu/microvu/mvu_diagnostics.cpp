/*
 * Collects each caller's variadic arguments into a va_list and passes them, with a level and a
 * colour, to one function that picks the test hook or the real log.
 */
#include "vu/microvu/mvu_diagnostics.h"

#include "common/log.h"

namespace {

// Errors and plain information share this level and differ only in colour; the two Dev functions
// use the next one.
constexpr int kLevelWarning = 3;
constexpr int kLevelDeveloper = 4;

LogEntryForTesting entryForTesting = nullptr;

// Takes a va_list because variadic arguments cannot be forwarded directly. Just one branch
// consumes it, as a second reading would need va_copy.
void hand(int level, int colour, const char* format, va_list args) {
  if (entryForTesting != nullptr) {
    entryForTesting(level, colour, format, args);
  } else {
    logFormatted(level, colour, format, args);
  }
}

}  // namespace

void setMicroVuLogEntryForTesting(LogEntryForTesting entry) { entryForTesting = entry; }

void logError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  hand(kLevelWarning, kLogColourBoldRed, format, args);
  va_end(args);
}

void logDevError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  hand(kLevelDeveloper, kLogColourBoldRed, format, args);
  va_end(args);
}

void logInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  hand(kLevelWarning, kLogColourDefault, format, args);
  va_end(args);
}

void logInfoColour(int colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  hand(kLevelWarning, colour, format, args);
  va_end(args);
}

void logDevColour(int colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  hand(kLevelDeveloper, colour, format, args);
  va_end(args);
}
