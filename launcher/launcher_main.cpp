// Entry of "Vantor Deveda": wires the real components into the main flow.
#include "build_pipeline.h"
#include "check_command.h"
#include "clean_environment.h"
#include "command_line.h"
#include "game_start.h"
#include "hardware_check.h"
#include "job_object.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_window.h"
#include "single_instance.h"
#include "steam_library.h"
#include "themed_box.h"
#include "update_check.h"

#include <windows.h>
#include <commctrl.h>

// Sets up the process in the order the rest needs, fills the hooks with the real components and
// returns the flow's result as the exit code.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t module[1040] = {};
  GetModuleFileNameW(nullptr, module, 1040);
  const std::wstring programPath = module;
  // Comes before any hook is used: the settings, log and tool paths are built from this folder
  // each time they are asked for.
  launcherDir = parentFolder(programPath);

  // The progress bar's window class has to be registered before the progress window creates one.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  LauncherHooks hooks;
  // No owner: these boxes can appear before the launcher has a window.
  hooks.box = [](const std::wstring& text, const std::wstring& caption, unsigned flags) {
    return themedBox(nullptr, text, caption, flags);
  };
  hooks.checkCommand = runCheckCommand;
  hooks.claimSingleInstance = [] { return claimSingleInstance(launcherDir); };
  hooks.releaseSingleInstance = releaseSingleInstance;
  hooks.checkHardware = [](bool withFreeSpace) { return checkHardware(launcherDir, withFreeSpace); };
  hooks.createJob = createBuildJob;
  hooks.closeJob = closeBuildJob;
  // The paths are worked out on call, so the list is built only when a rebuild asks for it.
  hooks.markerPaths = [] {
    std::vector<std::wstring> paths;
    for (const Step& step : buildSteps()) paths.push_back(markerPath(step));
    return paths;
  };
  hooks.isGameBuilt = [] { return isGameBuilt(); };
  hooks.chooseDiscImage = [](const std::wstring& current) { return chooseDiscImage(nullptr, current); };
  hooks.buildEnvironment = buildEnvironment;
  hooks.startGame = [] { return startGame(nullptr); };
  hooks.runProgressWindow = [] { return runProgressWindow(GetModuleHandleW(nullptr)); };
  hooks.addToSteam = addToSteam;
  hooks.removeFromSteam = removeFromSteam;
  // The flag is passed through: true for --check-updates, false for the check on a normal start.
  hooks.checkForUpdates = [](bool interactive) { return checkForUpdates(GetModuleHandleW(nullptr), interactive); };

  return runLauncher(processArguments(), programPath, hooks);
}
