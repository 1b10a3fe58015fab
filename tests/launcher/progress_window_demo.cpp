// Shows the progress window in the middle of a build, for the picture in
// docs/progress-window.png. The disc step is the real one on the xorriso
// test image; the later steps are stand-ins that print what the real ones
// print. Run it from the tests' build folder under Wine on a display:
//   wine progress_window_demo.exe 20
//   xwd -root -silent -display $DISPLAY | convert xwd:- docs/progress-window.png
// It holds the "recompile" step for the given seconds, then finishes the
// build without starting anything and ends.
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "build_pipeline.h"
#include "build_steps.h"
#include "install_log.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_state.h"
#include "progress_window.h"

namespace {

int holdSeconds = 20;

bool printing(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    logLine(lines[i]);
    setProgress(double(i + 1) / lines.size());
    Sleep(150);
  }
  return true;
}

bool recompile(std::string&) {
  logLine("> \"" + std::string("C:\\Games\\Vantor Deveda\\prebuilt\\bin\\trnsp.exe\" config\\vantor.toml"));
  const char* lines[] = {"[recompiler] Reading configuration config/vantor.toml",
                         "[recompiler] Loading game/KRTV_630.58", "[recompiler] 41 sections, 18213 symbols",
                         "[recompiler] Discovered 9412 functions", "[recompiler] Decoding functions"};
  for (const char* line : lines) {
    logLine(line);
    Sleep(200);
  }
  for (int s = 0; s < holdSeconds * 10 && !progressState().stop; ++s) {
    setProgress(1 - std::exp(-s / 100.0));
    if (s % 10 == 0) logLine("[recompiler] Writing functions " + std::to_string(s * 37) + " of 9412");
    Sleep(100);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) holdSeconds = std::atoi(argv[1]);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vd-progress-demo";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  launcherDir = folder.wstring();
  discImagePath = (std::filesystem::current_path() / "fixtures" / "iso" / "good.iso").wstring();
  hardwareNoteText = L"Hardware check passed: AMD Ryzen 7 5800X 8-Core Processor; 32 GB; AMD Radeon RX 6700 XT";
  progressState().noStart = true;

  std::vector<Step> steps(buildSteps().begin(), buildSteps().end());
  steps[1].run = [](std::string&) {
    return printing({"Tools: llvm-mingw, cmake, ninja, python",
                     "llvm-mingw-20260616-ucrt-x86_64.zip: found in tools\\downloads, SHA-256 verified",
                     "cmake-3.31.12-windows-x86_64.zip: unpacked", "ninja-win.zip: unpacked",
                     "python: already unpacked"});
  };
  steps[2].run = [](std::string&) {
    return printing({"> tools\\python\\python.exe -I tools\\find_functions.py game\\KRTV_630.58 "
                     "config\\functions.csv config\\overlay_calls.txt",
                     "find_functions: 9412 functions, 63 overlay calls"});
  };
  steps[3].run = recompile;
  for (int i = 4; i < kStepCount; ++i) steps[i].run = [](std::string&) { return printing({"done"}); };

  ProgressWindowHooks hooks = defaultProgressWindowHooks();
  hooks.runBuild = [&steps] { return runStepTable(steps, [] {}); };
  const bool shown = runProgressWindow(GetModuleHandleW(nullptr), hooks);
  std::filesystem::remove_all(folder);
  return shown ? progressState().exitCode.load() : 2;
}
