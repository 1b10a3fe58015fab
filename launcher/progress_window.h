#pragma once
// The window shown while the launcher builds the game or downloads an
// update: status, progress bar, elapsed time, the last log lines, and Retry,
// Open log and Cancel/Close. The work runs on a worker thread that only
// writes the shared progress record and posts the two private messages.
#include <functional>
#include <string>

// What the window runs and calls; the defaults are the launcher's own parts.
struct ProgressWindowHooks {
  std::function<bool()> runBuild;                        // worker of a build run
  std::function<bool()> runUpdate;                       // worker of an update run
  std::function<bool(std::string& error)> runInstaller;  // after a successful update run
  std::function<bool(void* owner)> startGame;            // after a successful build
  std::function<std::wstring(void* owner, const std::wstring& current)> chooseDiscImage;
};

// The launcher's own parts: runSteps, the update worker and installer start,
// the game start and the disc image chooser.
ProgressWindowHooks defaultProgressWindowHooks();

// Creates the window, starts the first run and runs the message loop until
// the window is destroyed. False when the window could not be created.
bool runProgressWindow(void* instance);
bool runProgressWindow(void* instance, ProgressWindowHooks hooks);

// "Stop building the game?" (or the update); true for Yes.
bool confirmStop();

// The system's open-file dialog for the disc image; empty when cancelled.
std::wstring chooseDiscImage(void* owner, const std::wstring& current);
