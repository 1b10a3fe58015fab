/*
 * Runs the hardware check once and turns its worst level into both the box's icon and the return
 * value. The report goes either to the file given with "--report" or to a box, not to both.
 */
#include "check_command.h"

#include "file_io.h"
#include "hardware_check.h"
#include "launcher_paths.h"
#include "themed_box.h"

#include <filesystem>

int runCheckCommand(const Arguments& args) {
  std::error_code ignored;
  const bool installed = std::filesystem::exists(joinPath(launcherDir, L"vantor_dozovi.exe"), ignored);
  // The second argument is true while the game executable is missing from the launcher folder, so
  // the check can tell a build still to come from a finished one.
  const std::vector<HardwareItem> items = checkHardware(launcherDir, !installed);
  const int level = worstLevel(items);
  const std::wstring text = checkHeading(level) + hardwareReport(items);
  const std::wstring reportFile = commandLineValue(args, L"--report");
  if (!reportFile.empty()) {
    writeFile(reportFile, reportFileBytes(text));  // an unwritable file is not reported
  } else {
    const unsigned icon = level == 0 ? kBoxIconInformation : level == 1 ? kBoxIconWarning : kBoxIconError;
    themedBox(nullptr, text, L"Vantor Deveda: hardware check", kBoxOk | icon);
  }
  return level;
}
