// Shows the progress window in the middle of a build, for the picture in
// docs/progress-window.png. The disc step is the real one on the xorriso
// test image; the later steps are stand-ins that print what the real ones
// print. Run it from the tests' build folder under Wine on a display:
//   wine progress_window_demo.exe 20
//   xwd -root -silent -display $DISPLAY | convert xwd:- docs/progress-window.png
// It holds the "recompile" step for the given seconds, then finishes the
// build without starting anything and ends.
//
// With "update" first it shows an update run instead (docs/update-window.png):
// the real update worker downloads an installer of version 0.2.0 slowly from
// the network tests' local server, so it runs inside their server wrapper:
//   python3 net/http_fixture_server.py --root net-www -- \
//     wine progress_window_demo.exe update 20
// After the given seconds it stops the download, as the user would.
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "build_pipeline.h"
#include "build_steps.h"
#include "install_log.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_state.h"
#include "progress_window.h"
#include "update_check.h"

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

// An update run of the real worker against the local server's slow route.
int updateDemo(const std::filesystem::path& folder) {
  const char* server = std::getenv("VD_TEST_HTTP");
  if (!server) return 2;
  const std::filesystem::path served = std::filesystem::current_path() / "net-www" / "demo";
  std::filesystem::create_directories(served);
  std::string bytes(6 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
  std::ofstream(served / "Vantor-Deveda-Setup-0.2.0.exe", std::ios::binary) << bytes;

  update::Release& release = pendingUpdate();
  release.version = "0.2.0";
  release.assetName = "Vantor-Deveda-Setup-0.2.0.exe";
  release.installerUrl = std::string("http://") + server + "/slow/demo/Vantor-Deveda-Setup-0.2.0.exe";
  release.sha256 = std::string(64, '0');
  hardwareNoteText.clear();  // the update check comes before the hardware check
  progressState().updateMode = true;
  ProgressWindowHooks hooks = defaultProgressWindowHooks();
  hooks.runUpdate = [] {
    std::thread([] {
      Sleep(holdSeconds * 1000);
      progressState().stop = true;
    }).detach();
    return updateWorker();
  };
  const bool shown = runProgressWindow(GetModuleHandleW(nullptr), hooks);
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(served);
  return shown ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool update = argc > 1 && std::string(argv[1]) == "update";
  if (update) --argc, ++argv;
  if (argc > 1) holdSeconds = std::atoi(argv[1]);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vd-progress-demo";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  launcherDir = folder.wstring();
  discImagePath = (std::filesystem::current_path() / "fixtures" / "iso" / "good.iso").wstring();
  hardwareNoteText = L"Hardware check passed: AMD Ryzen 7 5800X 8-Core Processor; 32 GB; AMD Radeon RX 6700 XT";
  progressState().noStart = true;
  if (update) return updateDemo(folder);

  std::vector<Step> steps(buildSteps().begin(), buildSteps().end());
  steps[1].run = [](std::string&) {
    return printing(
        {"llvm-mingw: already there", "cmake: already there", "ninja: already there", "python: already there"});
  };
  steps[2].run = [](std::string&) {
    return printing(
        {"> tools\\python\\python.exe -I tools\\find_functions.py game\\KRTV_630.58 "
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
