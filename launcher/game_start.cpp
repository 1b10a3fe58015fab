#include "game_start.h"

#include "launcher_paths.h"
#include "process_runner.h"
#include "themed_box.h"

#include <windows.h>

bool startGame(void* owner) {
  const std::wstring program = joinPath(launcherDir, L"vantor_dozovi.exe");
  std::wstring line = quoteArg(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program is named both as the application and, quoted, as the whole
  // command line, so a folder with blanks cannot be read as another path.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      launcherDir.c_str(), &startup, &process)) {
    const DWORD code = GetLastError();
    themedBox(owner, L"Could not start the game:\n" + program + L"\n\nWindows error " + std::to_wstring(code) + L".",
              L"Vantor Deveda", MB_OK | MB_ICONERROR);
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}
