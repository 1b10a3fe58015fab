// Keeps the installed kit up to date: at most one automatic look a day (and
// one on request with "--check-updates"), the offer with the release notes,
// the installer's download and digest check in the progress window's update
// mode, and the silent start of the installer, after which the launcher
// ends with exit code 10.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "release_pick.h"

// What the check reaches outside itself; the defaults are the launcher's own.
struct UpdateHooks {
  std::function<int(const std::wstring& text, const std::wstring& caption, unsigned flags)> box;
  std::function<bool(update::Release& release, int timeoutMs, std::string& error)> askForRelease;
  std::function<bool()> runWindow;    // the progress window in update mode; false: not created
  std::function<std::int64_t()> now;  // Unix time in seconds
};
UpdateHooks defaultUpdateHooks(void* instance);

// True exactly when an installer was started (the launcher then ends with 10).
bool checkForUpdates(void* instance, bool interactive);
bool checkForUpdates(bool interactive, const UpdateHooks& hooks);

// The release accepted by the user, read by the update run.
update::Release& pendingUpdate();

bool updateCheckEnabled();  // "update_check=" in settings.ini
void writeLastCheck();      // the stamp of this check, now
void cleanUpdates();        // everything in updates\ but "last-check.txt"
bool installedByOtherLauncher();

// The update run's worker: downloads and checks the pending installer.
bool downloadUpdate(std::string& error);
bool updateWorker();

// Starts the downloaded installer silently. When the build names a signer,
// the installer must carry a valid signature of that signer.
bool runInstaller(std::string& error);
// The same with the installer and the required signer given (empty: none).
bool startInstaller(const std::wstring& installer, const std::string& requiredSigner, std::string& error);

// The installer's command line: the program quoted, then the switches.
std::wstring installerCommandLine(const std::wstring& installer, const std::wstring& folder,
                                  const std::wstring& logFile);
