// The launcher's options: anywhere after the program name, compared without
// regard to (ASCII) letter case.
#pragma once

#include <string>
#include <vector>

using Arguments = std::vector<std::wstring>;  // [0] is the program

bool sameOption(const std::wstring& argument, const std::wstring& option);

// True when any argument after the program name equals the option.
bool hasOption(const Arguments& args, const std::wstring& option);

// The argument after the last occurrence of the option; empty when the
// option is absent or is the last argument.
std::wstring commandLineValue(const Arguments& args, const std::wstring& option);

// The process's arguments through the system's splitter.
Arguments processArguments();
