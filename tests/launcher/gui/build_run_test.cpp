// The whole build as the program runs it, under Wine with a display: the
// main flow, the progress window and the real steps, with fake programs for
// every child (Python, the recompiler, CMake, the game) and the build tools
// already in place. Only the tool step is stood in for: it finds the tools.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "../fake_child_fixture.h"
#include "../test_folder.h"
#include "build_pipeline.h"
#include "build_steps.h"
#include "clean_environment.h"
#include "game_start.h"
#include "gui_driver.h"
#include "job_object.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_state.h"
#include "progress_window.h"
#include "settings.h"
#include "text_utf.h"

namespace fs = std::filesystem;

namespace {

// The four tools unpacked before: the stand-in of the tool step checks for
// their folders.
bool toolsInPlace(std::string& error) {
  // Only the folders are looked at, so the empty "ninja" folder made in SetUp passes. The loop
  // ends at the first folder that is missing, and `error` then names that one tool.
  for (const wchar_t* tool : {L"python", L"cmake", L"ninja", L"llvm-mingw"})
    if (!fs::is_directory(fs::path(joinPath(toolsDir(), tool)))) {
      error = "tool missing: " + toUtf8(tool);
      return false;
    }
  return true;
}

// The bracketed word ties a line to one kind of CMake run: "-S" configures, "--build" compiles.
// "%0A" stands for a line feed within the printed text, while the real line breaks separate the
// commands. "copyself" makes the built game another copy of the fake, which is why its starts can
// be read back through `installedGame`.
const char kCmakeScript[] =
    "[-S] file build\\build.ninja\n"
    "[--build] out [1/3] Building CXX object generated.obj%0A\n"
    "[--build] @PAUSE@\n"
    "[--build] out [2/3] Building CXX object runtime.obj%0A[3/3] Linking CXX executable vantor_dozovi.exe%0A\n"
    "[--build] copyself build\\vantor_dozovi.exe\n"
    "[--build] file build\\vantor_dozovi.pdb\n"
    "[--build] file build\\SDL3.DLL\n"
    "[--build] file build\\resources\\ui\\title.png\n";

// The 7 is the length of "@PAUSE@". With `pause` the build hangs after its first output and before
// "copyself", so a stop at that point finds no game program yet.
std::string cmakeScript(bool pause) {
  std::string script = kCmakeScript;
  script.replace(script.find("@PAUSE@"), 7, pause ? "sleep 120000" : "out building%0A");
  return script;
}

// Gives up after 6000 polls with 10 ms between them, so after a minute or a little more. The
// failure is recorded without ending the test, and the caller decides from the result whether to
// go on.
bool waitUntil(const std::function<bool()>& done, const char* what) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  ADD_FAILURE() << "gave up waiting for " << what;
  return false;
}

class BuildRun : public testing::Test {
 protected:
  void SetUp() override {
    launcherDir = folder.wide();
    std::ofstream(folder.path() / "payload.txt") << "kit 1.0\n";
    fs::create_directories(folder.path() / "src");
    std::ofstream(folder.path() / "src" / "CMakeLists.txt") << "project(vantor_dozovi)\n";
    // The folders of Python and CMake exist by now: the FakeChild members created them when the
    // fixture was constructed.
    for (const char* tool : {"ninja", "llvm-mingw/bin"}) fs::create_directories(folder.path() / "tools" / tool);
    // The blanks and brackets in this path make the run cover names that need careful quoting.
    fs::create_directories(folder.path() / "My Images");
    fs::copy_file(fixturePath("iso/good.iso"), folder.path() / "My Images" / "disc (US).iso");
    saveIsoSetting(folder.file(L"My Images\\disc (US).iso"));

    python.script(
        "[find_functions.py] out Scanning game\\KRTV_630.58%0Afound 3 functions%0A\n"
        "[find_functions.py] file config\\functions.csv\n"
        "[dozovi_overlays.py] file generated_overlays\\boss.cpp\n");
    trnsp.script("file generated\\trnspiled_functions.h\nout Dozoviilation completed successfully%0A\n");
    cmake.script(cmakeScript(false));

    steps = buildSteps();
    // Both `isGameBuilt` and `runStepTable` get this changed array, so the real tool step is never
    // run from it.
    steps[1].run = toolsInPlace;
  }

  // One start of the launcher with these options, as the program wires it.
  int start(const std::vector<std::wstring>& options) {
    // The progress state is shared by all starts in this test process. Without the reset, the stop
    // and exit code of one start would still be set in the next.
    ProgressState& state = progressState();
    state.stop = false;
    state.exitCode = 0;
    LauncherHooks hooks;
    // Keeps the text instead of showing a box, and answers 2, the value of IDCANCEL. The stop
    // question does not come through here: it is a real window that the test has to find and
    // answer.
    hooks.box = [this](const std::wstring& text, const std::wstring&, unsigned) {
      boxes.push_back(text);
      return 2;
    };
    hooks.claimSingleInstance = [] { return true; };
    hooks.checkHardware = [](bool) { return std::vector<HardwareItem>{}; };
    hooks.createJob = createBuildJob;
    hooks.closeJob = closeBuildJob;
    hooks.buildEnvironment = buildEnvironment;
    hooks.markerPaths = [] {
      std::vector<std::wstring> paths;
      for (const Step& step : buildSteps()) paths.push_back(markerPath(step));
      return paths;
    };
    hooks.isGameBuilt = [this] { return isGameBuilt(steps); };
    hooks.startGame = [] { return startGame(nullptr); };
    hooks.runProgressWindow = [this] {
      // Counts the windows opened, which lets the test prove that a start with the game already
      // built opens none.
      ++windows;
      ProgressWindowHooks window = defaultProgressWindowHooks();
      window.runBuild = [this] { return runStepTable(steps, tidyWorkFiles); };
      return runProgressWindow(GetModuleHandleW(nullptr), window);
    };
    std::vector<std::wstring> args = {folder.file(L"Vantor Deveda.exe")};
    args.insert(args.end(), options.begin(), options.end());
    return runLauncher(args, args[0], hooks);
  }

  std::set<std::string> markers() const {
    std::set<std::string> names;
    if (fs::exists(folder.path() / "build-logs"))
      for (const auto& entry : fs::directory_iterator(folder.path() / "build-logs"))
        names.insert(entry.path().filename().string());
    return names;
  }

  // Counts runs, not occurrences: an argument given twice in one run adds 1. The argument must
  // match as a whole.
  size_t callsWith(const FakeChild& program, const std::string& argument) const {
    size_t count = 0;
    for (const FakeCall& call : program.calls()) count += std::count(call.args.begin(), call.args.end(), argument) > 0;
    return count;
  }

  // Waits for the game's n-th start and checks how it was started.
  void expectGameStarts(size_t n) {
    const FakeChild& game = installedGame;
    // The launcher does not wait for the game, so the record may appear after `start` has
    // returned. `n` counts from the beginning of the test, as the record file is only appended to.
    waitUntil([&] { return game.calls().size() >= n; }, "the game to start");
    const std::vector<FakeCall> calls = game.calls();
    // Catches a start too many, and keeps `back()` below from being used on an empty list.
    ASSERT_EQ(calls.size(), n);
    EXPECT_EQ(calls.back().line, "\"" + toUtf8(folder.file(L"vantor_dozovi.exe")) + "\"");
    EXPECT_TRUE(calls.back().args.empty());
    EXPECT_EQ(calls.back().cwd, toUtf8(folder.wide()));
  }

  void expectBuiltAndTidy() {
    EXPECT_EQ(markers(), (std::set<std::string>{"disc.done", "functions.done", "recompile.done", "overlays.done",
                                                "configure.done", "build.done", "install.done"}));
    for (const char* installed : {"vantor_dozovi.exe", "vantor_dozovi.pdb", "SDL3.DLL", "resources/ui/title.png"})
      EXPECT_TRUE(fs::is_regular_file(folder.path() / installed)) << installed;
    for (const char* work : {"build", "src/generated", "src/generated_overlays", "src/game"})
      EXPECT_FALSE(fs::exists(folder.path() / work)) << work;
    EXPECT_TRUE(fs::exists(folder.path() / "src" / "CMakeLists.txt"));
  }

  // Must stay the first member: the fakes below build their paths from it, and members are
  // initialized in the order of declaration.
  TestFolder folder{"build run in My Games"};
  FakeChild python{folder.path() / "tools" / "python" / "python.exe"};
  FakeChild trnsp{folder.path() / "prebuilt" / "bin" / "trnsp.exe"};
  FakeChild cmake{folder.path() / "tools" / "cmake" / "bin" / "cmake.exe"};
  // Not placed here, because the build has to produce this program. Until it does, `calls()` finds
  // no record and returns an empty list.
  FakeChild installedGame{folder.path() / "vantor_dozovi.exe", false};
  std::array<Step, kStepCount> steps;
  std::vector<std::wstring> boxes;
  int windows = 0;
};

}  // namespace

TEST_F(BuildRun, StopResumeStartAndRebuild) {
  REQUIRE_DISPLAY();

  // First start, stopped by the user while the game compiles.
  cmake.script(cmakeScript(true));
  // `start` keeps the test's own thread busy until the window closes, so a second thread plays the
  // user. It posts its messages, since a sent WM_CLOSE could block for as long as the question is
  // open.
  std::thread user([&] {
    if (!waitUntil([&] { return callsWith(cmake, "--build") == 1; }, "the build to start")) return;
    HWND window = static_cast<HWND>(progressState().window.load());
    PostMessageW(window, WM_CLOSE, 0, 0);
    HWND box = nullptr;
    if (!waitUntil([&] { return (box = FindWindowW(L"VantorDozoviThemedBox", nullptr)) && IsWindowVisible(box); },
                   "the stop question"))
      return;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, 0), 0);
  });
  EXPECT_EQ(start({}), 1);
  user.join();
  // "build.done" is absent because the step was cut short, and that makes the next start resume
  // there.
  EXPECT_EQ(markers(), (std::set<std::string>{"disc.done", "functions.done", "recompile.done", "overlays.done",
                                              "configure.done"}));
  EXPECT_TRUE(processEnded(cmake.calls().back().pid)) << "the stopped build still runs";
  EXPECT_TRUE(installedGame.calls().empty());
  EXPECT_FALSE(fs::exists(folder.path() / "vantor_dozovi.exe"));

  // Second start: resumes at the build; the earlier steps are not run again.
  cmake.script(cmakeScript(false));
  EXPECT_EQ(start({}), 0);
  // The counts run on over all starts: 1 here means that the second start added none.
  EXPECT_EQ(callsWith(python, "tools\\find_functions.py"), 1u);
  EXPECT_EQ(callsWith(python, "tools\\dozovi_overlays.py"), 1u);
  EXPECT_EQ(trnsp.calls().size(), 1u);
  EXPECT_EQ(callsWith(cmake, "-S"), 1u);
  EXPECT_EQ(callsWith(cmake, "--build"), 2u);
  expectBuiltAndTidy();
  expectGameStarts(1);

  // Third start: the game is built, so it only starts the game.
  EXPECT_EQ(start({}), 0);
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(trnsp.calls().size(), 1u);
  // One configure run and two build runs, the stopped one included.
  EXPECT_EQ(cmake.calls().size(), 3u);
  expectGameStarts(2);

  // "--rebuild": every step again.
  EXPECT_EQ(start({L"--REBUILD"}), 0);
  EXPECT_EQ(windows, 3);
  EXPECT_EQ(callsWith(python, "tools\\find_functions.py"), 2u);
  EXPECT_EQ(trnsp.calls().size(), 2u);
  EXPECT_EQ(callsWith(cmake, "-S"), 2u);
  EXPECT_EQ(callsWith(cmake, "--build"), 3u);
  expectBuiltAndTidy();
  expectGameStarts(3);

  // The message is evaluated only if the check fails, so `front()` is not reached on an empty
  // list.
  EXPECT_TRUE(boxes.empty()) << toUtf8(boxes.front());
}
