/*
 * Splits the process's command line and looks options up in the result. The lookups start at index
 * 1, so the program name is never taken for an option, and an empty list simply finds nothing.
 */
#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

namespace {
wchar_t foldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
}  // namespace

bool sameOption(const std::wstring& argument, const std::wstring& option) {
  if (argument.size() != option.size()) return false;
  for (size_t i = 0; i < argument.size(); ++i)
    if (foldAscii(argument[i]) != foldAscii(option[i])) return false;
  return true;
}

bool hasOption(const Arguments& args, const std::wstring& option) {
  for (size_t i = 1; i < args.size(); ++i)
    if (sameOption(args[i], option)) return true;
  return false;
}

std::wstring commandLineValue(const Arguments& args, const std::wstring& option) {
  std::wstring value;
  // Later matches overwrite earlier ones: "--report a --report b" yields "b". The bound keeps
  // args[i + 1] inside the list.
  for (size_t i = 1; i + 1 < args.size(); ++i)
    if (sameOption(args[i], option)) value = args[i + 1];
  return value;
}

Arguments processArguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  Arguments args;
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.emplace_back(argv[i]);
  // The system returns the pointers and their strings in one allocation, so this single call frees
  // both, after the copies are made.
  LocalFree(argv);
  return args;
}
