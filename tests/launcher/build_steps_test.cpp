// The five steps that run an external program, against fake programs in a
// launcher folder whose path holds blanks: exact command lines as the
// child received them, working folders, clean environment, the deletions
// before the child, and progress from the child's output.
#include "build_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "build_pipeline.h"
#include "clean_environment.h"
#include "fake_child_fixture.h"
#include "job_object.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_state.h"
#include "step_progress.h"
#include "test_folder.h"
#include "text_utf.h"

namespace fs = std::filesystem;

namespace {

// Runs the real step functions against fake programs placed where the steps look for them. With a
// total and current weight of 100 and nothing done before, a step's fraction times 1000 is the
// per-mille value, so 3/4 reads as 750.
class BuildSteps : public testing::Test {
 protected:
  void SetUp() override {
    launcherDir = folder.wide();
    discImagePath = L"D:\\My Images\\Morvalis Kestrune (US).iso";
    // Three of the steps start their child in src, and Windows can't start a process in a folder
    // that doesn't exist.
    fs::create_directories(folder.path() / "src");
    // Comes after launcherDir is set, because the PATH of the clean environment begins with the
    // launcher's own tool folders.
    buildEnvironment();
    createBuildJob();
    ProgressState& state = progressState();
    state.stop = false;
    state.totalWeight = 100;
    state.currentWeight = 100;
    state.doneWeight = 0;
    state.perMille = 0;
  }
  void TearDown() override { closeBuildJob(); }

  std::string at(const std::string& relative) const { return toUtf8(folder.wide()) + "\\" + relative; }
  int perMille() {
    std::lock_guard<std::mutex> guard(progressState().lock);
    return progressState().perMille;
  }

  // Declared before the fake programs, since members are initialised in this order and their paths
  // are built from it.
  TestFolder folder{"steps in My Games"};
  FakeChild python{folder.path() / "tools" / "python" / "python.exe"};
  FakeChild trnsp{folder.path() / "prebuilt" / "bin" / "trnsp.exe"};
  FakeChild cmake{folder.path() / "tools" / "cmake" / "bin" / "cmake.exe"};
};

}  // namespace

TEST_F(BuildSteps, RunTheirProgramsWithTheExactCommandLines) {
  const std::string dir = toUtf8(folder.wide());
  // The -D values are expected with forward slashes, as CMake reads a backslash in its strings as
  // an escape character. The -S and -B folders keep their backslashes.
  std::string slashed = dir;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  struct Case {
    const char* step;
    bool (*run)(std::string&);
    const FakeChild& program;
    std::vector<std::string> args;
    std::string cwd;
  } cases[] = {
      {"functions",
       stepFunctions,
       python,
       {"-I", "tools\\find_functions.py", "game\\KRTV_630.58", "config\\functions.csv", "config\\overlay_calls.txt"},
       at("src")},
      {"recompile", stepDozoviile, trnsp, {"config\\vantor.toml"}, at("src")},
      {"overlays",
       stepOverlays,
       python,
       {"-I", "tools\\dozovi_overlays.py", "D:\\My Images\\Morvalis Kestrune (US).iso", at("prebuilt\\bin\\trnsp.exe")},
       at("src")},
      {"configure",
       stepConfigure,
       cmake,
       {"-S", at("src"), "-B", at("build"), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
        "-DCMAKE_MAKE_PROGRAM=" + slashed + "/tools/ninja/ninja.exe",
        "-DCMAKE_C_COMPILER=" + slashed + "/tools/llvm-mingw/bin/clang.exe",
        "-DCMAKE_CXX_COMPILER=" + slashed + "/tools/llvm-mingw/bin/clang++.exe",
        "-DVANTOR_ZORBRIDGE_DIR=" + slashed + "/prebuilt/bin", "-DVANTOR_MSVC_RUNTIME_DIR=" + slashed + "/prebuilt/bin",
        "-DVANTOR_LUMEXGS_DIR=" + slashed + "/prebuilt/lumexgs", "-DFETCHCONTENT_FULLY_DISCONNECTED=ON",
        "-DFETCHCONTENT_SOURCE_DIR_RAYLIB=" + slashed + "/deps/raylib",
        "-DFFMPEG_PREBUILT_URL=" + slashed + "/deps/ffmpeg-n7.1-241205-lgpl-amd64-vantor.zip"},
       dir},
      {"build", stepBuild, cmake, {"--build", at("build"), "--parallel"}, dir},
  };
  for (const Case& c : cases) {
    // python and cmake each serve two steps, so the check is that the number of calls grew by one,
    // not that it is one.
    const size_t before = c.program.calls().size();
    std::string error;
    ASSERT_TRUE(c.run(error)) << c.step << ": " << error;
    const std::vector<FakeCall> calls = c.program.calls();
    ASSERT_EQ(calls.size(), before + 1) << c.step;
    const FakeCall& call = calls.back();
    EXPECT_EQ(call.args, c.args) << c.step;
    EXPECT_EQ(call.cwd, c.cwd) << c.step;
    // The clean environment adds this variable itself, which makes it a handy sign of which
    // environment the child got.
    EXPECT_TRUE(std::count(call.env.begin(), call.env.end(), "PYTHONUTF8=1"))
        << c.step << ": not the clean environment";
  }
  // The whole command line of the build step, quoted where blanks are.
  EXPECT_EQ(cmake.calls().back().line,
            "\"" + at("tools\\cmake\\bin\\cmake.exe") + "\" --build \"" + at("build") + "\" --parallel");
}

TEST_F(BuildSteps, StartFromAnEmptyGeneratedFolderAndAFreshCMakeCache) {
  fs::create_directories(folder.path() / "src" / "generated" / "old");
  // The temporary stream closes at the end of the statement; a file still open could not be
  // deleted by the step on Windows.
  std::ofstream(folder.path() / "src" / "generated" / "stale.cpp") << "x";
  fs::create_directories(folder.path() / "build");
  std::ofstream(folder.path() / "build" / "CMakeCache.txt") << "CMAKE_GENERATOR:INTERNAL=Unix Makefiles";
  // The child writes into the folder the step empties. That shows the order: deleting too late
  // would remove this file, and not deleting would leave stale.cpp and old in the list.
  trnsp.script("file generated\\trnspiled_functions.h\n");
  cmake.script("[-S] file build\\build.ninja\n");

  std::string error;
  ASSERT_TRUE(stepDozoviile(error)) << error;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path() / "src" / "generated"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"trnspiled_functions.h"});

  ASSERT_TRUE(stepConfigure(error)) << error;
  // The old cache names another generator, which CMake refuses to mix with Ninja in one build
  // folder. The fake program writes no cache, so its absence shows that the step removed it.
  EXPECT_FALSE(fs::exists(folder.path() / "build" / "CMakeCache.txt"));
  EXPECT_TRUE(fs::exists(folder.path() / "build" / "build.ninja"));

  // Without an old cache the step runs all the same.
  ASSERT_TRUE(stepConfigure(error)) << error;
}

TEST_F(BuildSteps, PassOnTheRunnersFailureTexts) {
  // The exit code appears as an unsigned decimal: 0xC0000005 is 3221225477.
  trnsp.script("exit 0xC0000005\n");
  std::string error;
  EXPECT_FALSE(stepDozoviile(error));
  EXPECT_EQ(error, "trnsp.exe failed (exit code 3221225477)");

  // With the program gone the start itself fails, and error 2 is Windows' code for a file not
  // found. This text differs from that of a child that ran and failed.
  fs::remove(python.path());
  error.clear();
  EXPECT_FALSE(stepFunctions(error));
  EXPECT_EQ(error, "could not start python.exe (Windows error 2)");
}

// A line counts only if it begins with a bracket, a number, a slash and a total above zero. The
// fraction is passed on unclamped, so 400 of 345 stays above 1 here.
TEST(NinjaProgress, ReadsTheStatusLines) {
  struct Case {
    const char* line;
    bool counts;
    double fraction;
  } cases[] = {
      {"[12/345] Building CXX object a.obj", true, 12.0 / 345},
      {"[1/2]", true, 0.5},
      {"[400/345] more than the total", true, 400.0 / 345},
      {"[3/0] no total", false, 0},
      {"[x/4] not a number", false, 0},
      {"[1/]", false, 0},
      {"[1/", false, 0},  // three bytes
      {" [1/2] indented", false, 0},
      {"ninja: build stopped", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    double fraction = -1;
    EXPECT_EQ(ninjaFraction(c.line, fraction), c.counts) << c.line;
    // The fraction is compared only for lines that count; for the others the return value is all
    // that matters.
    if (c.counts) EXPECT_DOUBLE_EQ(fraction, c.fraction) << c.line;
  }
}

TEST_F(BuildSteps, MoveTheBarFromTheChildsOutput) {
  // Ninja's count, line by line; the last countable line wins.
  cmake.script("[--build] out [1/4] cc a.c%0A[3/4] cc b.c%0A[x/4] noise%0Aninja: done%0A\n");
  std::string error;
  ASSERT_TRUE(stepBuild(error)) << error;
  EXPECT_EQ(perMille(), 750);

  // The fraction of about 1.16 is held at 1 on its way to the bar, which stops at 1000.
  cmake.script("[--build] out [400/345] past the end%0A\n");
  ASSERT_TRUE(stepBuild(error)) << error;
  EXPECT_EQ(perMille(), 1000);

  // A silent child leaves the bar where the step began; any line moves it
  // toward the step's end without reaching it.
  progressState().perMille = 0;
  // The reset above is needed because the build just before left the bar at 1000.
  python.script("");
  ASSERT_TRUE(stepFunctions(error)) << error;
  EXPECT_EQ(perMille(), 0);
  python.script("sleep 200\nout found 812 functions%0A\n");
  ASSERT_TRUE(stepFunctions(error)) << error;
  // Only the bounds are checked, because this child prints no count from which an exact position
  // could follow.
  EXPECT_GT(perMille(), 0);
  EXPECT_LT(perMille(), 1000);
}
