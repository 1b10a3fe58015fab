/*
 * Decides what a start of the launcher does and turns the outcome into an exit code. runLauncher
 * deals with the options that end at once, claims the folder, checks its files and looks for an
 * update, then starts a built game or hands over to prepareAndRunBuild. That checks the hardware,
 * settles the disc image and runs the progress window. The disc path and the hardware note are
 * process-wide values, set here before the window reads them.
 */
#include "main_flow.h"

#include "install_log.h"
#include "launcher_paths.h"
#include "progress_state.h"
#include "settings.h"
#include "text_utf.h"
#include "themed_box_layout.h"

#include <filesystem>

std::wstring discImagePath;
std::wstring hardwareNoteText;

const wchar_t kDiscIntroText[] =
    L"Vantor Deveda is built on this PC from your own copy of the game: the US disc of Morvalis Kestrune "
    L"(KRTV-63058), as an uncompressed .iso.\n\nChoose the disc image next. It is read where it is; nothing is "
    L"copied or sent anywhere.";

namespace {

const wchar_t kTitle[] = L"Vantor Deveda";
const wchar_t kHardwareTitle[] = L"Vantor Deveda: hardware check";

// With the error code no exception is thrown; a failed query counts as not there.
bool entryExists(const std::wstring& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

bool isRegularFile(const std::wstring& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// A component that this program does not contain: say so, as an error.
int notAvailable(LauncherHooks& hooks, const std::wstring& what, const std::wstring& caption, int exitCode) {
  hooks.box(what + L" is not available in this build of Vantor Deveda.", caption, kBoxOk | kBoxIconError);
  return exitCode;
}

int runSteamOption(const Arguments& args, const std::wstring& programPath, LauncherHooks& hooks) {
  const bool quiet = hasOption(args, L"--quiet");
  const bool add = hasOption(args, L"--add-to-steam");
  std::wstring message;
  int result;
  // Only the hook for the chosen action is tested; when both options are given, adding wins.
  if (add ? !hooks.addToSteam : !hooks.removeFromSteam) {
    result = 1;
    message = L"Adding to or removing from the Steam library is not available in this build of Vantor Deveda.";
  } else {
    result = add ? hooks.addToSteam(programPath, L"Vantor Deveda", quiet, message)
                 : hooks.removeFromSteam(programPath, quiet, message);
  }
  if (!quiet && !message.empty())
    hooks.box(message, L"Vantor Deveda: Steam", kBoxOk | (result != 0 ? kBoxIconWarning : kBoxIconInformation));
  return result;
}

int prepareAndRunBuild(LauncherHooks& hooks) {
  openLog();
  // Free space is asked about only while there is no build folder.
  const bool withFreeSpace = !entryExists(buildDir());
  const std::vector<HardwareItem> items = hooks.checkHardware(withFreeSpace);
  const int worst = worstLevel(items);
  const std::wstring report = hardwareReport(items);
  logLine("Hardware check:\n" + toUtf8(report));
  hardwareNoteText = hardwareNote(items);
  flushLog();

  if (worst == 2) {
    hooks.box(L"This PC cannot run Vantor Deveda:\n\n" + report, kHardwareTitle, kBoxOk | kBoxIconError);
    return 2;
  }
  if (worst == 1) {
    const int answer =
        hooks.box(L"Vantor Deveda should run on this PC, but note:\n\n" + report + L"\nBuild the game now?",
                  kHardwareTitle, kBoxYesNo | kBoxIconWarning);
    if (answer != kResultYes) return 1;
  }

  // A remembered path is used without a question while it still names a file; otherwise the user
  // picks one and the choice is saved for the next start.
  if (!isRegularFile(discImagePath)) {
    hooks.box(kDiscIntroText, kTitle, kBoxOk | kBoxIconInformation);
    if (!hooks.chooseDiscImage) return notAvailable(hooks, L"The disc image chooser", kTitle, 2);
    const std::wstring chosen = hooks.chooseDiscImage(discImagePath);
    if (chosen.empty()) return 1;
    discImagePath = chosen;
    saveIsoSetting(discImagePath);
  }

  if (!hooks.runProgressWindow) {
    logLine("The build pipeline is not available in this build of Vantor Deveda.");
    flushLog();
    closeLog();
    return notAvailable(hooks, L"The build pipeline", kTitle, 2);
  }
  // The job is made before the window starts its worker, because runProcess looks for one when it
  // starts a child.
  if (hooks.createJob) hooks.createJob();
  if (hooks.buildEnvironment) hooks.buildEnvironment();
  const bool shown = hooks.runProgressWindow();
  // The window is finished with by now, so the log, the job and the folder claim are given up in
  // turn.
  closeLog();
  if (hooks.closeJob) hooks.closeJob();
  if (hooks.releaseSingleInstance) hooks.releaseSingleInstance();
  if (!shown) return 2;
  // Left by the progress window: 0 built, 1 stopped, 2 failed, 3 built but the game did not start.
  return progressState().exitCode.load();
}

}  // namespace

std::wstring missingFolderText(const std::wstring& folder) {
  return L"This folder has neither the game nor the files to build it:\n" + folder + L"\n\nReinstall Vantor Deveda.";
}

int runLauncher(const Arguments& args, const std::wstring& programPath, LauncherHooks& hooks) {
  // Handled before the folder is claimed, so these options also work while another launcher runs.
  if (hasOption(args, L"--check")) return hooks.checkCommand(args);
  if (hasOption(args, L"--add-to-steam") || hasOption(args, L"--remove-from-steam"))
    return runSteamOption(args, programPath, hooks);

  const bool noStart = hasOption(args, L"--no-start");
  // The progress window reads this after a build to decide whether to start the game.
  progressState().noStart = noStart;

  // Another launcher already serves this folder, which does not count as an error.
  if (!hooks.claimSingleInstance()) return 0;

  // Either the sources or a finished program is enough to go on.
  if (!entryExists(joinPath(launcherDir, L"src\\CMakeLists.txt")) &&
      !entryExists(joinPath(launcherDir, L"vantor_dozovi.exe"))) {
    hooks.box(missingFolderText(launcherDir), kTitle, kBoxOk | kBoxIconError);
    return 2;
  }

  if (hasOption(args, L"--check-updates")) {
    if (!hooks.checkForUpdates) return notAvailable(hooks, L"The update check", L"Vantor Deveda: update", 2);
    return hooks.checkForUpdates(true) ? 10 : 0;
  }

  // The markers go before the built check further down, which then sees the folder without them.
  if (hasOption(args, L"--rebuild") && hooks.markerPaths) {
    for (const std::wstring& marker : hooks.markerPaths()) {
      std::error_code ignored;  // a missing marker is no error
      std::filesystem::remove(marker, ignored);
    }
  }

  // Without an update component there is nothing to look for.
  if (!noStart && hooks.checkForUpdates && hooks.checkForUpdates(false)) return 10;

  discImagePath = readIsoSetting();

  if (hooks.isGameBuilt && hooks.isGameBuilt()) {
    if (noStart) return 0;
    if (!hooks.startGame) return notAvailable(hooks, L"Starting the game", kTitle, 3);
    return hooks.startGame() ? 0 : 3;
  }
  return prepareAndRunBuild(hooks);
}
