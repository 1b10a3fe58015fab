#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <vector>

#include "common/assertion_platform.h"

namespace {
// Threads suspended by the handler; it runs under its own lock.
std::vector<HANDLE> suspendedThreads;
}  // namespace

void suspendOtherThreads() {
  // Collect first, suspend after: nothing may allocate once a suspended
  // thread could be holding the heap's lock.
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  THREADENTRY32 entry;
  entry.dwSize = sizeof(entry);  // the walk requires the size before the first call
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self) {
      ids.push_back(entry.th32ThreadID);
    }
  }
  suspendedThreads.reserve(suspendedThreads.size() + ids.size());
  for (DWORD id : ids) {
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, id);
    if (thread == nullptr) continue;
    if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
      CloseHandle(thread);
      continue;
    }
    suspendedThreads.push_back(thread);
  }
  CloseHandle(snapshot);
}

void resumeOtherThreads() {
  for (HANDLE thread : suspendedThreads) {
    ResumeThread(thread);
    CloseHandle(thread);
  }
  suspendedThreads.clear();
}

void writeAssertionLine(const char* line) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(err, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
  }
  OutputDebugStringA(line);
}

AssertionChoice platformAssertionPrompt(const char* dialogText) {
  switch (MessageBoxA(nullptr, dialogText, nullptr, MB_ABORTRETRYIGNORE | MB_ICONERROR)) {
    case IDRETRY: return AssertionChoice::Retry;
    case IDIGNORE: return AssertionChoice::Ignore;
    default: return AssertionChoice::Abort;
  }
}

void breakIntoDebugger() {
  if (IsDebuggerPresent()) DebugBreak();
}

void terminateProcessNow(unsigned exitCode) {
  TerminateProcess(GetCurrentProcess(), exitCode);
  // TerminateProcess on the own process does not return; this satisfies
  // the no-return contract should it ever.
  ExitProcess(exitCode);
}
