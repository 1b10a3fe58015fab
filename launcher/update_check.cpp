/*
 * Looks for a newer release, offers it and carries the update through to the installer's start.
 * checkForUpdates returns early when no check is wanted or nothing newer is found; after a Yes it
 * stores the release in pendingUpdate() and opens the progress window. downloadUpdate and
 * runInstaller read the release from there, so it has to be filled before they run. Boxes, release
 * query, window and clock are reached through UpdateHooks, while the outcome comes back in the
 * shared progress state, where exit code 10 makes checkForUpdates return true.
 */
#include "update_check.h"

#include "authenticode.h"
#include "build_pipeline.h"
#include "build_settings.h"
#include "file_io.h"
#include "http_client.h"
#include "install_log.h"
#include "launcher_paths.h"
#include "launcher_version.h"
#include "process_runner.h"
#include "progress_state.h"
#include "progress_window.h"
#include "release_query.h"
#include "settings.h"
#include "sha256.h"
#include "system_message.h"
#include "text_utf.h"
#include "themed_box.h"
#include "themed_box_layout.h"
#include "update_text.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kUpdateCaption[] = L"Vantor Deveda: update";
// In milliseconds; the automatic check gets less time because the normal start waits for it.
constexpr int kAutomaticTimeoutMs = 4000;
constexpr int kAskedTimeoutMs = 15000;

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool exists(const std::wstring& path) {
  std::error_code ignored;
  return fs::exists(fs::path(path), ignored);
}

bool offerUpdate(const UpdateHooks& hooks, const update::Release& release) {
  return hooks.box(fromUtf8(offerText(release, kLauncherVersion)), kUpdateCaption, kBoxYesNo | kBoxIconQuestion) ==
         kResultYes;
}

// Keeps the installer from being changed or replaced between its check and
// its start: readers only may share it meanwhile.
class HeldFile {
 public:
  explicit HeldFile(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

update::Release& pendingUpdate() {
  // One object for the whole process, created on first use; the returned reference stays valid
  // until the process ends.
  static update::Release pending;
  return pending;
}

UpdateHooks defaultUpdateHooks(void* instance) {
  UpdateHooks hooks;
  hooks.box = [](const std::wstring& text, const std::wstring& caption, unsigned flags) {
    return themedBox(nullptr, text, caption, flags);
  };
  hooks.askForRelease = askForRelease;
  // The instance pointer is captured by value, so the hooks may outlive this call.
  hooks.runWindow = [instance] { return runProgressWindow(instance); };
  hooks.now = unixNow;
  return hooks;
}

bool checkForUpdates(void* instance, bool interactive) {
  return checkForUpdates(interactive, defaultUpdateHooks(instance));
}

bool checkForUpdates(bool interactive, const UpdateHooks& hooks) {
  // Done before the early returns, so old downloads are cleared even when no check follows.
  cleanUpdates();
  if (installedByOtherLauncher()) {
    if (interactive)
      hooks.box(L"This copy was installed by Tallow Launcher, which also updates it.", kUpdateCaption,
                kBoxOk | kBoxIconInformation);
    return false;
  }
  // Only the automatic check respects the setting and the interval; an interactive one goes
  // straight to the query.
  if (!interactive) {
    if (!updateCheckEnabled()) return false;
    if (!checkIsDue(lastCheckTime(readFile(lastCheckPath())), hooks.now())) return false;
  }

  update::Release release;
  std::string error;
  const bool asked = hooks.askForRelease(release, interactive ? kAskedTimeoutMs : kAutomaticTimeoutMs, error);
  // The first test keeps an unanswered query from being compared. A result below 1 counts as not
  // newer, so the running version is not offered again.
  if (!asked || compareVersions(release.version, kLauncherVersion) < 1) {
    // An automatic check ends silently here, both on an error and when there is nothing new.
    if (interactive) {
      if (asked)
        hooks.box(L"You have the newest version, " + fromUtf8(kLauncherVersion) + L".", kUpdateCaption,
                  kBoxOk | kBoxIconInformation);
      else
        hooks.box(L"Could not look for updates: " + fromUtf8(error) + L".", kUpdateCaption, kBoxOk | kBoxIconWarning);
    }
    return false;
  }
  if (!offerUpdate(hooks, release)) return false;

  // Stored before the window runs, because the download takes its address, name and digest from
  // here.
  pendingUpdate() = release;
  openLog();
  ProgressState& state = progressState();
  // Set just for this window and taken back right after it, since the normal start uses the same
  // state object.
  state.updateMode = true;
  const bool shown = hooks.runWindow();
  state.updateMode = false;
  flushLog();
  // Both are needed: an exit code counts only if the window was really shown.
  if (shown && state.exitCode.load() == 10) return true;
  // Back to the normal start: the game is started or built as usual.
  state.exitCode = 0;
  // A stop requested during the update would otherwise still be set when the normal start uses
  // this state.
  state.stop = false;
  return false;
}

bool updateCheckEnabled() {
  bool found = false;
  const std::string value = settingValue(readFile(settingsPath()), "update_check=", &found);
  // A missing setting means enabled; only a value that is present can turn the check off.
  return !found || updateCheckValueEnabled(value);
}

void writeLastCheck() {
  std::error_code ignored;
  fs::create_directories(fs::path(updatesDir()), ignored);
  writeFile(lastCheckPath(), lastCheckText(unixNow()));
}

void cleanUpdates() {
  // The paths are collected first, so nothing is deleted while the folder is still being listed.
  std::vector<fs::path> doomed;
  std::error_code ec;
  fs::directory_iterator it(fs::path(updatesDir()), ec), end;
  // A listing that fails part-way leaves the rest for the next start.
  for (; !ec && it != end; it.increment(ec))
    if (it->path().filename() != L"last-check.txt") doomed.push_back(it->path());
  for (const fs::path& path : doomed) {
    std::error_code ignored;
    fs::remove(path, ignored);  // a folder that is not empty stays
  }
}

bool installedByOtherLauncher() {
  // Either of the two files is enough.
  return exists(joinPath(launcherDir, L".tallow-version")) || exists(joinPath(launcherDir, L".tallow-setup"));
}

bool downloadUpdate(std::string& error) {
  const update::Release& pending = pendingUpdate();
  std::error_code ignored;
  fs::create_directories(fs::path(updatesDir()), ignored);
  setStatus(L"Downloading Vantor Deveda " + fromUtf8(pending.version));
  logLine("Downloading " + pending.installerUrl);

  const std::wstring installer = installerPath(pending.assetName);
  // The download keeps the .part name until its digest matches, so a broken or stopped transfer
  // does not leave a file under the installer's name.
  const std::wstring part = installer + L".part";
  if (!httpDownload(
          fromUtf8(pending.installerUrl), part, [](double f) { setProgress(f); }, error, 0)) {
    fs::remove(fs::path(part), ignored);
    return false;
  }
  setStatus(L"Checking the download");
  const std::string digest = sha256OfFile(part);
  // The expected digest comes with the release; on a mismatch the file is deleted and both digests
  // go into the error text.
  if (digest != pending.sha256) {
    fs::remove(fs::path(part), ignored);
    error = "the download is not the published file (SHA-256 " + digest + ", expected " + pending.sha256 + ")";
    return false;
  }
  logLine("SHA-256 matches: " + digest);
  if (!MoveFileExW(part.c_str(), installer.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = "could not store the download: " + systemMessage(GetLastError());
    return false;
  }
  return true;
}

bool updateWorker() {
  ProgressState& state = progressState();
  // The update counts as one step: nothing done yet, and this step is the whole weight of 1, so
  // the download's own fraction covers the full bar.
  state.doneWeight = 0;
  state.totalWeight = 1;
  state.currentWeight = 1;
  std::string error;
  const bool downloaded = downloadUpdate(error);
  // True means downloaded and not stopped. A stop that arrives after the last byte still counts,
  // and the result is then false with the error "stopped".
  if (downloaded && !state.stop.load()) return true;
  if (downloaded) error = "stopped";  // finished, but the user had asked to stop
  logLine("The update stopped: " + error);
  // Taken only now, so the lock is not held during the download; it covers the write of the shared
  // error string.
  std::lock_guard<std::mutex> guard(state.lock);
  state.lastError = error;
  return false;
}

std::wstring installerCommandLine(const std::wstring& installer, const std::wstring& folder,
                                  const std::wstring& logFile) {
  // These are Inno Setup switches: /NORESTART keeps it from restarting Windows, and the
  // exclamation mark in /MERGETASKS deselects the task "steam" while leaving the other task
  // choices alone.
  return quoteArg(installer) + L" /SILENT /SUPPRESSMSGBOXES /NORESTART /UPDATED=1 /MERGETASKS=\"!steam\" /DIR=\"" +
         folder + L"\" /LOG=\"" + logFile + L"\"";
}

bool runInstaller(std::string& error) {
  return startInstaller(installerPath(pendingUpdate().assetName), buildSettings().installerSigner, error);
}

bool startInstaller(const std::wstring& installer, const std::string& requiredSigner, std::string& error) {
  // Lives until the function returns, so the same hold covers the signature check and
  // CreateProcessW. Its read sharing still lets the system open the file to run it.
  const HeldFile held(installer);
  if (!held.open()) {
    error = "could not open the new installer (Windows error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // The signature is checked only when the settings name a signer; verifySigner gets the held
  // handle as well as the path.
  if (!requiredSigner.empty() && !verifySigner(held.get(), installer, requiredSigner, error)) return false;

  // Not const, because CreateProcessW may write into the command line buffer.
  std::wstring line = installerCommandLine(installer, launcherDir, joinPath(updatesDir(), L"last-update.log"));
  const std::wstring folder = updatesDir();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(installer.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process)) {
    error = "could not start the new installer (Windows error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // Closing the handles does not end the installer; it runs on independently, and true means only
  // that it was started.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}
