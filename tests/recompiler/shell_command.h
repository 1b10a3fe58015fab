#pragma once

// Runs a command line through the shell for the recompiler's tests (the
// cross tools, the host compiler, qemu, the built programs).

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct CommandResult {
  int status = -1;  // the exit status; -1 when the command did not start or end normally
  std::string out;  // standard output, with standard error unless errFile was given
  std::string err;  // standard error, when errFile was given
};

// Runs `command`. Its standard error joins its standard output in `out`,
// unless `errFile` names a file to hold it apart: then it is read back into
// `err`.
inline CommandResult runCommand(const std::string& command, const std::filesystem::path& errFile = {}) {
  CommandResult r;
  const std::string redirect = errFile.empty() ? " 2>&1" : " 2>'" + errFile.string() + "'";
  std::FILE* pipe = popen((command + redirect).c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) r.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  r.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!errFile.empty()) {
    std::ifstream in(errFile, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return r;
}
