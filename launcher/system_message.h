// The system's own sentence for a Windows error code, for error texts and
// log lines.
#pragma once

#include <string>

// UTF-8, without the line break the system puts at its end; empty when the
// system has no text for the code.
std::string systemMessage(unsigned long code);
