#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs the real trnsp as a user does: the program itself (no shell) with
// the given arguments, in the given folder, with standard output and
// standard error captured separately. cli_run_posix.cpp and
// cli_run_win32.cpp hold the two ways of starting it.

struct CliResult {
  int status = -1;  // the exit status; -1 when it did not start or end normally
  std::string out;
  std::string err;
};

CliResult runTrnsp(const std::filesystem::path& dir, const std::vector<std::string>& arguments);

// The program's text as it reaches a text stream or text file on this
// platform: each line feed of `text` becomes CR LF on Windows.
std::string platformText(const std::string& text);
