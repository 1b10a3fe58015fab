// The system's own sentence for a Windows error code, for error texts and
// log lines.
#pragma once

#include <string>
#include <system_error>

// UTF-8, without the line break the system puts at its end; empty when the
// system has no text for the code.
std::string systemMessage(unsigned long code);

// The same for an error of the C++ library: the system's text when it
// carries a Windows error code; the library's own (the C runtime's text for
// an errno value, which has no Windows code) otherwise.
std::string systemMessage(const std::error_code& error);
