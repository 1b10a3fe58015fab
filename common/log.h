// Levelled log calls of the VU side. Lower levels are more severe; warnings
// use level 3 and developer notes level 4. The threshold is 0 and nothing
// raises it, so every message is dropped with one comparison, before it is
// formatted: nothing reaches a console, a debugger, a file or the host.
#pragma once

#include <cstdarg>

#include "common/types.h"

extern s32 logThreshold;

void logFormatted(int level, int colour, const char* format, va_list args);
void logWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logDev(const char* format, ...) __attribute__((format(printf, 1, 2)));
