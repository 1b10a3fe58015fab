// Runs the external programs of the build (the Python scripts, the
// recompiler, CMake with Ninja and clang, tar.exe) as child processes in the
// build's job object, and feeds their output line by line into the install
// log and an optional callback.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One line of the child's output, as the bytes received (no line end).
using LineCallback = std::function<void(const std::string& line)>;

// Quotes one argument so that the system's command-line splitter gives it
// back unchanged; an argument without blank, tab or quote stays as it is.
std::wstring quoteArg(const std::wstring& argument);

// quoteArg(executable), then a blank and quoteArg(argument) for each one.
std::wstring commandLine(const std::wstring& executable, const std::vector<std::wstring>& arguments);

// Cuts a byte stream into lines at every CR and LF; empty lines are
// dropped and a line may span any number of blocks.
class LineSplitter {
 public:
  void feed(const char* bytes, std::size_t size, const LineCallback& emit);
  // The bytes after the last line end, as one last line.
  void finish(const LineCallback& emit);

 private:
  std::string pending_;
};

// Runs the executable with the arguments in the working folder, with the
// clean environment of the build when `clean` is set (the launcher's own
// otherwise). True when it ended with exit code 0 and the build was not
// stopped; otherwise false with an English sentence in `error`.
bool runProcess(const std::wstring& executable, const std::vector<std::wstring>& arguments,
                const std::wstring& workingFolder, const LineCallback& onLine, std::string& error, bool clean);
