// A started copy of the launcher program, for the tests that drive the
// program itself.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// A started launcher; ended by force if a test leaves it running.
class Launcher {
 public:
  Launcher(const std::filesystem::path& program, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              program.parent_path().c_str(), &startup, &info_);
    if (!started_) startError_ = GetLastError();
  }
  ~Launcher() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  // Says why when the process could not be created.
  testing::AssertionResult started() const {
    if (started_) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "CreateProcessW failed with Windows error " << startError_;
  }
  DWORD pid() const { return info_.dwProcessId; }
  bool endedWithin(DWORD ms) { return WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0; }
  // The exit code, or -1 when it does not end within the hang guard.
  long exitCode(DWORD guardMs = 120000) {
    if (WaitForSingleObject(info_.hProcess, guardMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  PROCESS_INFORMATION info_{};
  BOOL started_ = FALSE;
  DWORD startError_ = 0;
};
