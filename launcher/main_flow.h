// What the launcher does from its start to its exit code: the options that
// need no build, one launcher per folder, the folder check, the update
// check, then starting the built game or preparing and running a build.
//
// Everything the flow reaches outside itself goes through LauncherHooks, so
// the flow runs the same against the real components and against fakes.
// A component that is not part of this program leaves its hook empty; the
// flow then says so plainly instead of pretending it ran.
#pragma once

#include "command_line.h"
#include "hardware_check.h"

#include <functional>
#include <string>
#include <vector>

struct LauncherHooks {
  // User interface.
  std::function<int(const std::wstring& text, const std::wstring& caption, unsigned flags)> box;
  std::function<std::wstring(const std::wstring& current)> chooseDiscImage;  // empty: cancelled

  // Options that end at once.
  std::function<int(const Arguments& args)> checkCommand;
  std::function<int(const std::wstring& program, const std::wstring& name, bool quiet, std::wstring& message)>
      addToSteam;
  std::function<int(const std::wstring& program, bool quiet, std::wstring& message)> removeFromSteam;

  // One launcher per folder: false when another one runs.
  std::function<bool()> claimSingleInstance;
  std::function<void()> releaseSingleInstance;

  // Update check: true when an installer was started.
  std::function<bool(bool interactive)> checkForUpdates;

  // Build pipeline.
  std::function<std::vector<std::wstring>()> markerPaths;  // the done-markers of all steps
  std::function<bool()> isGameBuilt;
  std::function<bool()> startGame;  // no owner window
  std::function<std::vector<HardwareItem>(bool withFreeSpace)> checkHardware;
  std::function<void()> createJob;
  std::function<void()> closeJob;
  std::function<void()> buildEnvironment;
  std::function<bool()> runProgressWindow;  // false: the window could not be created
};

// Process-wide values the flow sets for the other components.
extern std::wstring discImagePath;
extern std::wstring hardwareNoteText;

// args[0] is the program; launcherDir must be set.
int runLauncher(const Arguments& args, const std::wstring& programPath, LauncherHooks& hooks);

// The texts the flow shows.
std::wstring missingFolderText(const std::wstring& folder);
extern const wchar_t kDiscIntroText[];
