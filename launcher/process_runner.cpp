/*
 * Runs one child process and turns its output into log lines. runProcess quotes the command line,
 * starts the child suspended with its output and errors on one pipe, puts it in the job if there
 * is one, and reads the pipe until it closes. LineSplitter cuts the blocks into lines, and each
 * goes to the log and then to the caller's callback. The call blocks until the child has ended, so
 * it belongs on a worker thread.
 */
#include "process_runner.h"

#include "clean_environment.h"
#include "install_log.h"
#include "progress_state.h"
#include "text_utf.h"

#include <windows.h>

namespace {

constexpr DWORD kReadBlock = 8192;

std::string fileName(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return toUtf8(cut == std::wstring::npos ? path : path.substr(cut + 1));
}

void emitLine(const std::string& line, const LineCallback& onLine) {
  logLine(line);
  if (onLine) onLine(line);
}

}  // namespace

std::wstring quoteArg(const std::wstring& argument) {
  // An empty argument needs the quotes too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them; before a quote
    // each one is doubled and the quote itself escaped.
    if (c == L'"') {
      // One backslash before a quote becomes three: two stand for the backslash, the third escapes
      // the quote.
      quoted.append(2 * backslashes + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted += c;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');  // the closing quote follows them
  quoted += L'"';
  return quoted;
}

std::wstring commandLine(const std::wstring& executable, const std::vector<std::wstring>& arguments) {
  std::wstring line = quoteArg(executable);
  for (const std::wstring& argument : arguments) line += L' ' + quoteArg(argument);
  return line;
}

// "ab\r\ncd" emits "ab"; the LF then finds nothing pending and emits nothing, and "cd" waits for
// the next block or for finish.
void LineSplitter::feed(const char* bytes, std::size_t size, const LineCallback& emit) {
  size_t begin = 0;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    pending_.append(bytes + begin, i - begin);
    if (!pending_.empty()) emit(pending_);
    pending_.clear();
    begin = i + 1;
  }
  pending_.append(bytes + begin, size - begin);
}

void LineSplitter::finish(const LineCallback& emit) {
  if (!pending_.empty()) emit(pending_);
  pending_.clear();
}

bool runProcess(const std::wstring& executable, const std::vector<std::wstring>& arguments,
                const std::wstring& workingFolder, const LineCallback& onLine, std::string& error, bool clean) {
  // Kept in a variable because CreateProcessW needs a command-line buffer it may write to.
  std::wstring line = commandLine(executable, arguments);
  logLine("> " + toUtf8(line));

  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    error = "could not create a pipe";
    return false;
  }
  // The child is meant to get only the write end; the read end stays with the launcher.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  // Without a valid input the start is still tried.
  HANDLE nul =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  if (clean && cleanEnvironment().empty()) buildEnvironment();  // never hand on the launcher's own
  const std::wstring& environment = cleanEnvironment();
  void* block = clean ? const_cast<wchar_t*>(environment.c_str()) : nullptr;
  const BOOL started = CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block,
                                      workingFolder.c_str(), &startup, &process);
  // Read before the handles are closed, since those calls can replace the error.
  const DWORD startError = GetLastError();
  // Only the child holds the write end now, so the pipe ends with it.
  CloseHandle(writeEnd);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    CloseHandle(readEnd);
    error = "could not start " + fileName(executable) + " (Windows error " + std::to_string(startError) + ")";
    return false;
  }

  // In the job before its first instruction, so everything it starts is
  // in the job too and a stop ends them all.
  ProgressState& state = progressState();
  if (state.job) AssignProcessToJobObject(static_cast<HANDLE>(state.job), process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);

  const LineCallback emit = [&onLine](const std::string& text) { emitLine(text, onLine); };
  LineSplitter splitter;
  std::string buffer(kReadBlock, '\0');
  DWORD got = 0;
  // The pipe is drained before the wait below: a child blocked on a full pipe would never end. The
  // loop ends once every holder of the write end, including programs the child passed it to, has
  // closed it.
  while (ReadFile(readEnd, buffer.data(), kReadBlock, &got, nullptr) && got > 0)
    splitter.feed(buffer.data(), got, emit);
  splitter.finish(emit);
  CloseHandle(readEnd);

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = 1;
  CloseHandle(process.hProcess);

  // Tested before the exit code, because stopping ends the job with code 1, which would look like
  // a failure.
  if (state.stop.load()) {
    error = "stopped";
    return false;
  }
  if (exitCode != 0) {
    error = fileName(executable) + " failed (exit code " + std::to_string(exitCode) + ")";
    return false;
  }
  return true;
}
