#include "common/log.h"

s32 logThreshold = 0;

namespace {
constexpr int kBridgeColour = 16;
constexpr int kLevelWarning = 3;
constexpr int kLevelDeveloper = 4;
}  // namespace

void logFormatted(int level, int /*colour*/, const char* /*format*/, va_list /*args*/) {
  // The bridge has no log sink: anything admitted by the threshold would have
  // nowhere to go, and no caller uses a level the threshold admits.
  if (level > logThreshold) return;
}

void logWarn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logFormatted(kLevelWarning, kBridgeColour, format, args);
  va_end(args);
}

void logDev(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logFormatted(kLevelDeveloper, kBridgeColour, format, args);
  va_end(args);
}
