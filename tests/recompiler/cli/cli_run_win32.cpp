/*
 * Starts the program with CreateProcessW, its input on NUL and its output and errors on two
 * inheritable pipes. Windows passes one command line instead of an argument list, so wide and
 * quoted first encode each argument for the child's runtime to split again. runTrnsp then closes
 * its write ends, reads both pipes at the same time and waits for the exit code.
 */
#include "cli_run.h"

#include <windows.h>

#include <string>
#include <thread>

#include "cli_fixture.h"

namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The length is passed explicitly, so n counts no terminating null and the string gets exactly
  // the converted text.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring text(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), n);
  return text;
}

// One argument as the C runtime's command-line parser reads it back: always
// in double quotes; backslashes count only before a double quote (their own
// or the closing one), where each is doubled and the quote escaped.
std::wstring quoted(const std::wstring& argument) {
  std::wstring line = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Two backslashes before a double quote become five and the quote: four read back as two, the
    // fifth escapes the quote. Before other characters the count stays as it is.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    line += c;
    backslashes = 0;
  }
  // Backslashes at the end stand before the closing quote, so they are doubled: one left single
  // would escape that quote and run the argument into the next.
  line.append(2 * backslashes, L'\\');
  return line + L'"';
}

void readAll(HANDLE pipe, std::string* sink) {
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink->append(buffer, n);
}

// A pipe whose write end the child inherits and whose read end stays here.
bool childPipe(HANDLE* read, HANDLE* write) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(read, write, &inherit, 0)) return false;
  // Both ends are created inheritable; the child needs just the write end.
  SetHandleInformation(*read, HANDLE_FLAG_INHERIT, 0);
  return true;
}

}  // namespace

CliResult runTrnsp(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
  CliResult result;
  std::filesystem::create_directories(dir);
  const std::wstring program = trnspProgram().wstring();
  std::wstring commandLine = quoted(program);
  for (const std::string& a : arguments) commandLine += L' ' + quoted(wide(a));

  HANDLE outRead, outWrite, errRead, errWrite;
  if (!childPipe(&outRead, &outWrite)) return result;
  if (!childPipe(&errRead, &errWrite)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return result;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE input =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may modify the command line, so it gets the string's own writable buffer.
  // Handle inheritance must be on for the three standard handles to reach the child.
  const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, dir.wstring().c_str(), &startup, &process);
  // Read before the CloseHandle calls, which could replace the error code.
  const DWORD startError = started ? 0 : GetLastError();
  // Only the child holds the write ends now, so the reads end with it.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) {
    result.err = "could not start " + trnspProgram().string() + " (Windows error " + std::to_string(startError) + ")\n";
  } else {
    // A second thread empties standard error, since a child blocked on a full error pipe would
    // never end its output. The join comes before result.err is used.
    std::thread errReader(readAll, errRead, &result.err);
    readAll(outRead, &result.out);
    errReader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.status = int(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return result;
}

// "a\n" becomes "a\r\n". A CR LF already in the text would gain a second CR, so callers pass bare
// line feeds.
std::string platformText(const std::string& text) {
  std::string windows;
  windows.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') windows += '\r';
    windows += c;
  }
  return windows;
}
