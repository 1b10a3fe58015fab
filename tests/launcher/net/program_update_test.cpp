// The launcher program itself with "--check-updates", pointed at the local
// server through VANTOR_UPDATE_URL: the wiring of the update check into
// the program, from the offer to exit code 10.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "fake_child_fixture.h"
#include "file_io.h"
#include "gui_driver.h"
#include "net_fixture.h"
#include "sha256.h"

namespace fs = std::filesystem;

TEST(LauncherProgramUpdate, CheckUpdatesOffersDownloadsAndStartsTheInstaller) {
  REQUIRE_DISPLAY();
  // The spaces in the folder name make every path in this test depend on quoting: the program's
  // own command line and the /DIR argument checked at the end.
  TestFolder folder("program update in My Games");
  fs::copy_file(fs::path(VD_PROGRAM_PATH), folder.path() / "Vantor Deveda.exe");
  fs::create_directories(folder.path() / "src");
  std::ofstream(folder.path() / "src" / "CMakeLists.txt") << "project(game)\n";

  const fs::path installer = fixturePath("fake_child.exe");
  // The served installer is a copy of the fake child, and the list below carries the SHA-256 of
  // that same file, so the digest matches what is downloaded.
  serveFile("program/Vantor-Deveda-Setup-0.3.0.exe", readFile(installer.wstring()));
  serveFile("program/releases.json",
            R"([{"tag_name":"v0.3.0","body":"","assets":[{"name":"Vantor-Deveda-Setup-0.3.0.exe","digest":"sha256:)" +
                sha256OfFile(installer.wstring()) + R"(","size":1,"browser_download_url":")" +
                toUtf8(serverUrl("/files/program/Vantor-Deveda-Setup-0.3.0.exe")) + R"("}]}])");
  // The child gets this variable by inheritance, because CreateProcessW is given no environment
  // block. It therefore has to be set before the start, and can be cleared right after it without
  // affecting the child.
  SetEnvironmentVariableW(L"VANTOR_UPDATE_URL", serverUrl("/files/program/releases.json").c_str());

  const fs::path program = folder.path() / "Vantor Deveda.exe";
  std::wstring line = L"\"" + program.wstring() + L"\" --check-updates";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.path().c_str(),
                             &startup, &process));
  SetEnvironmentVariableW(L"VANTOR_UPDATE_URL", nullptr);

  HWND offer = waitForWindow(L"VantorDozoviThemedBox", process.dwProcessId);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(windowText(offer), L"Vantor Deveda: update");
  // Posting returns at once, so the test does not wait inside the dialog's own handling of the
  // click.
  PostMessageW(offer, WM_COMMAND, MAKEWPARAM(6, 0), 0);  // Yes

  DWORD code = 99;
  // After 60 seconds the program is ended with code 99, so a hang shows up as a wrong exit code
  // and the test still finishes.
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(code, 10u);

  const FakeChild started(folder.path() / "updates" / "Vantor-Deveda-Setup-0.3.0.exe", false);
  std::vector<FakeCall> calls;
  // The installer may still be starting when the launcher has exited, so its record is polled for
  // up to 500 x 20 ms, about 10 seconds.
  for (int i = 0; i < 500 && (calls = started.calls()).empty(); ++i) Sleep(20);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].line.find(" /SILENT /SUPPRESSMSGBOXES /NORESTART /UPDATED=1 /MERGETASKS=\"!steam\" /DIR=\"" +
                               toUtf8(folder.wide()) + "\" "),
            std::string::npos)
      << calls[0].line;
  processEnded(calls[0].pid);
}
