/*
 * Runs the launcher's decision sequence, runLauncher, against fake hooks and checks the exit code,
 * the boxes shown and the order in which hooks were called. A Flow points the global launcherDir
 * at a folder on disk, presets what the hooks answer and gathers their tokens in `calls`. After
 * the options that run alone, the expected order is single-instance claim, folder check, update
 * check, start of a built game, hardware check, disc image choice and build window. launcherDir,
 * discImagePath and progressState() are globals shared by the tests, so Flow resets what a
 * previous test may have left there.
 */
#include "main_flow.h"

#include "file_io.h"
#include "install_log.h"
#include "launcher_paths.h"
#include "progress_state.h"
#include "test_folder.h"

#include <gtest/gtest.h>

namespace {

struct ShownBox {
  std::wstring text, caption;
  unsigned flags;
};

// A launcher folder on disk and hooks that record what the flow asked for.
class Flow {
 public:
  // The hooks capture `this` and read the fields only when called, so a test can change an answer
  // after construction or between two runs. It also means a Flow must not be copied or moved: the
  // hooks of the copy would still use the first object.
  explicit Flow(const std::string& name) : folder(name) {
    launcherDir = folder.wide();
    discImagePath.clear();
    closeLog();
    progressState().exitCode = 0;
    // Boxes are recorded here and leave no token in `calls`, so tests check them through `boxes`.
    // The preset boxAnswer stands for the button pressed.
    hooks.box = [this](const std::wstring& text, const std::wstring& caption, unsigned flags) {
      boxes.push_back({text, caption, flags});
      return boxAnswer;
    };
    // Answers 1 rather than 0, so a test can tell that this result became the exit code.
    hooks.checkCommand = [this](const Arguments&) {
      calls += "check;";
      return 1;
    };
    // The program path expected here is the one that run() hands to runLauncher, so this also
    // checks that it is passed on unchanged.
    hooks.addToSteam = [this](const std::wstring& program, const std::wstring& name, bool quiet, std::wstring& m) {
      calls += "add:" + std::string(quiet ? "quiet;" : "loud;");
      EXPECT_EQ(program, L"C:\\V\\Vantor Deveda.exe");
      EXPECT_EQ(name, L"Vantor Deveda");
      m = steamMessage;
      return steamResult;
    };
    hooks.removeFromSteam = [this](const std::wstring&, bool, std::wstring& m) {
      calls += "remove;";
      m = steamMessage;
      return steamResult;
    };
    hooks.claimSingleInstance = [this] {
      calls += "mutex;";
      return firstInstance;
    };
    hooks.checkForUpdates = [this](bool interactive) {
      calls += interactive ? "updates:asked;" : "updates:auto;";
      return installerStarted;
    };
    // Like isGameBuilt, this only answers a question and adds nothing to `calls`. The paths lie in
    // the test folder, so a rebuild deletes markers there and nowhere else.
    hooks.markerPaths = [this] {
      return std::vector<std::wstring>{folder.file(L"build-logs\\disc.done"), folder.file(L"build-logs\\build.done")};
    };
    hooks.isGameBuilt = [this] { return gameBuilt; };
    hooks.startGame = [this] {
      calls += "start;";
      return gameStarts;
    };
    hooks.checkHardware = [this](bool withFreeSpace) {
      calls += withFreeSpace ? "hardware+space;" : "hardware;";
      return hardware;
    };
    // An empty chosenImage, the default, acts as a cancelled chooser. The check on `current` makes
    // sure the flow offers the image path it holds at that moment.
    hooks.chooseDiscImage = [this](const std::wstring& current) {
      calls += "choose;";
      EXPECT_EQ(current, discImagePath);
      return chosenImage;
    };
    hooks.createJob = [this] { calls += "job;"; };
    hooks.closeJob = [this] { calls += "closejob;"; };
    hooks.buildEnvironment = [this] { calls += "env;"; };
    // The build's result travels through progressState().exitCode, while the return value says
    // only whether the window could be shown.
    hooks.runProgressWindow = [this] {
      calls += "window;";
      progressState().exitCode = windowExitCode;
      return windowShown;
    };
  }
  // The body runs before the members are destroyed, so the log is closed while `folder` still
  // exists.
  ~Flow() {
    closeLog();
    launcherDir.clear();
  }

  // This one file is enough to get past the folder check without a built game.
  void makeSources() {
    std::filesystem::create_directories(folder.path() / "src");
    writeFile(folder.file(L"src\\CMakeLists.txt"), "project(x)\n");
  }
  // Puts the program path in front, as in argv, so that tests list only the options.
  int run(Arguments args) {
    args.insert(args.begin(), L"C:\\V\\Vantor Deveda.exe");
    return runLauncher(args, L"C:\\V\\Vantor Deveda.exe", hooks);
  }

  TestFolder folder;
  LauncherHooks hooks;
  std::string calls;
  std::vector<ShownBox> boxes;
  int boxAnswer = 1;
  std::wstring steamMessage;
  int steamResult = 0;
  bool firstInstance = true;
  bool installerStarted = false;
  bool gameBuilt = false;
  bool gameStarts = true;
  // The third value grades an item: 0 is fine, 1 is a warning the user may accept, 2 stops the
  // build. The defaults let a run pass the hardware check without a box.
  std::vector<HardwareItem> hardware = {{L"Processor", L"CPU, 8 threads, SSE4.1, AVX2", 0, L""},
                                        {L"Memory", L"16.0 GB", 0, L""}};
  std::wstring chosenImage;
  int windowExitCode = 0;
  bool windowShown = true;
};

}  // namespace

TEST(MainFlow, CheckRunsAloneWhateverElseIsGiven) {
  // The variants differ in letter case and position, so neither may matter. That `calls` holds
  // just "check;" shows that the other options were ignored and that not even the single-instance
  // claim was made.
  const Arguments variants[] = {{L"--check"}, {L"--CHECK", L"--add-to-steam"}, {L"--rebuild", L"--Check", L"--report"}};
  for (const Arguments& args : variants) {
    Flow flow("check");
    EXPECT_EQ(flow.run(args), 1);
    EXPECT_EQ(flow.calls, "check;");
  }
}

TEST(MainFlow, SteamOptions) {
  // The first case gives both options, and only the add runs. A box needs both a message and the
  // absence of --quiet; its flags follow the result, 0x40 for 0 and 0x30 for 1.
  struct Case {
    Arguments args;
    int result;
    std::wstring message;
    std::string calls;
    unsigned boxFlags;  // 0: no box
  } cases[] = {
      {{L"--add-to-steam", L"--remove-from-steam"}, 0, L"Added.", "add:loud;", 0x40},
      {{L"--REMOVE-FROM-STEAM"}, 1, L"Steam is running.", "remove;", 0x30},
      {{L"--add-to-steam", L"--quiet"}, 1, L"Steam is running.", "add:quiet;", 0},
      {{L"--add-to-steam"}, 0, L"", "add:loud;", 0},  // nothing to say
  };
  for (const Case& c : cases) {
    Flow flow("steam");
    flow.steamResult = c.result;
    flow.steamMessage = c.message;
    EXPECT_EQ(flow.run(c.args), c.result);
    EXPECT_EQ(flow.calls, c.calls);  // no mutex, no folder check
    if (c.boxFlags == 0) {
      EXPECT_TRUE(flow.boxes.empty());
    } else {
      ASSERT_EQ(flow.boxes.size(), 1u);
      EXPECT_EQ(flow.boxes[0].text, c.message);
      EXPECT_EQ(flow.boxes[0].caption, L"Vantor Deveda: Steam");
      EXPECT_EQ(flow.boxes[0].flags, c.boxFlags);
    }
  }
  Flow missing("steam-missing");
  // With no hook to call, the flow has to report this by itself: a box and exit code 1.
  missing.hooks.addToSteam = nullptr;
  EXPECT_EQ(missing.run({L"--add-to-steam"}), 1);
  ASSERT_EQ(missing.boxes.size(), 1u);
  EXPECT_NE(missing.boxes[0].text.find(L"not available"), std::wstring::npos);
}

TEST(MainFlow, SecondStartEndsAtOnce) {
  Flow flow("second");
  flow.firstInstance = false;
  EXPECT_EQ(flow.run({}), 0);
  EXPECT_EQ(flow.calls, "mutex;");
  EXPECT_TRUE(flow.boxes.empty());
}

TEST(MainFlow, FolderCheck) {
  Flow empty("empty");
  EXPECT_EQ(empty.run({}), 2);
  EXPECT_EQ(empty.calls, "mutex;");
  ASSERT_EQ(empty.boxes.size(), 1u);
  EXPECT_EQ(empty.boxes[0].text, L"This folder has neither the game nor the files to build it:\n" +
                                     empty.folder.wide() + L"\n\nReinstall Vantor Deveda.");
  EXPECT_EQ(empty.boxes[0].caption, L"Vantor Deveda");
  EXPECT_EQ(empty.boxes[0].flags, 0x10u);

  Flow gameOnly("gameonly");  // the game without its sources passes
  std::filesystem::create_directories(gameOnly.folder.path() / "vantor_dozovi.exe");  // any kind of entry
  // The entry on disk satisfies the folder check, and this answer satisfies the separate question
  // of whether the game is built. Both are needed for the run to end with 0 before the hardware
  // check.
  gameOnly.gameBuilt = true;
  EXPECT_EQ(gameOnly.run({L"--no-start"}), 0);
  EXPECT_EQ(gameOnly.calls, "mutex;");  // no update check, nothing started
}

TEST(MainFlow, UpdatesAndBuiltGame) {
  {
    Flow flow("asked");
    flow.makeSources();
    // A started installer ends the run with 10, whether the check was asked for or automatic.
    // Nothing may follow it in `calls`.
    flow.installerStarted = true;
    EXPECT_EQ(flow.run({L"--Check-Updates"}), 10);
    EXPECT_EQ(flow.calls, "mutex;updates:asked;");
  }
  {
    Flow flow("asked-none");
    flow.makeSources();
    // The game is not built and no image is chosen, which ends in 1 when the flow goes on to the
    // chooser. The 0 therefore shows that an asked-for check ends the run even when no installer
    // starts.
    EXPECT_EQ(flow.run({L"--check-updates"}), 0);
  }
  {
    Flow flow("auto");
    flow.makeSources();
    flow.installerStarted = true;
    EXPECT_EQ(flow.run({}), 10);
    EXPECT_EQ(flow.calls, "mutex;updates:auto;");
  }
  {
    Flow flow("built");
    flow.makeSources();
    flow.gameBuilt = true;
    EXPECT_EQ(flow.run({}), 0);
    EXPECT_EQ(flow.calls, "mutex;updates:auto;start;");
    flow.gameStarts = false;
    // `calls` grows across runs of the same Flow, so it is emptied before the second one. A built
    // game that fails to start gives 3.
    flow.calls.clear();
    EXPECT_EQ(flow.run({}), 3);
  }
  {
    Flow flow("no-updater");
    flow.makeSources();
    flow.hooks.checkForUpdates = nullptr;
    flow.gameBuilt = true;
    EXPECT_EQ(flow.run({}), 0);  // the automatic check is simply absent
    EXPECT_EQ(flow.run({L"--check-updates"}), 2);
    EXPECT_NE(flow.boxes.back().text.find(L"The update check is not available"), std::wstring::npos);
  }
}

TEST(MainFlow, RebuildDeletesEveryMarker) {
  Flow flow("rebuild");
  flow.makeSources();
  std::filesystem::create_directories(flow.folder.path() / "build-logs");
  writeFile(flow.folder.file(L"build-logs\\disc.done"), "x");  // build.done is missing: no error
  writeFile(flow.folder.file(L"build-logs\\keep.txt"), "x");
  // The hook answers this, not the marker files, so the run ends with 0 after the deletion instead
  // of going on to a build.
  flow.gameBuilt = true;
  EXPECT_EQ(flow.run({L"--REBUILD", L"--no-start"}), 0);
  EXPECT_FALSE(std::filesystem::exists(flow.folder.path() / "build-logs" / "disc.done"));
  EXPECT_TRUE(std::filesystem::exists(flow.folder.path() / "build-logs" / "keep.txt"));
}

TEST(MainFlow, HardwareDecidesWhetherToBuild) {
  {
    Flow flow("problem");
    flow.makeSources();
    // One item graded 2 is enough: the flow shows the report and returns 2 without reaching the
    // chooser.
    flow.hardware.push_back({L"Free space", L"1.0 GB free", 2, L"needs space"});
    EXPECT_EQ(flow.run({L"--no-start"}), 2);
    EXPECT_EQ(flow.calls, "mutex;hardware+space;");
    ASSERT_EQ(flow.boxes.size(), 1u);
    EXPECT_EQ(flow.boxes[0].text, L"This PC cannot run Vantor Deveda:\n\n" + hardwareReport(flow.hardware));
    EXPECT_EQ(flow.boxes[0].caption, L"Vantor Deveda: hardware check");
    EXPECT_EQ(flow.boxes[0].flags, 0x10u);
    // The log is closed before it is read back from disk.
    closeLog();
    const std::string log = readFile(installLogPath());
    EXPECT_NE(log.find("\nHardware check:\nOK       Processor: CPU, 8 threads, SSE4.1, AVX2\n"), std::string::npos)
        << log;
    EXPECT_EQ(hardwareNoteText, L"Hardware check passed: CPU; 16.0 GB");
  }
  {
    Flow flow("warning-no");
    flow.makeSources();
    // An existing build folder makes the flow call checkHardware(false), which leaves "hardware;"
    // in place of "hardware+space;".
    std::filesystem::create_directories(flow.folder.path() / "build");  // no free-space item
    flow.hardware[1] = {L"Memory", L"3.8 GB", 1, L"less memory"};
    // Any warning turns the box into a question. This answer declines the build, so the run
    // returns 1 and the chooser never opens.
    flow.boxAnswer = 7;
    EXPECT_EQ(flow.run({L"--no-start"}), 1);
    EXPECT_EQ(flow.calls, "mutex;hardware;");
    ASSERT_EQ(flow.boxes.size(), 1u);
    EXPECT_EQ(flow.boxes[0].text, L"Vantor Deveda should run on this PC, but note:\n\n" +
                                      hardwareReport(flow.hardware) + L"\nBuild the game now?");
    EXPECT_EQ(flow.boxes[0].flags, 0x34u);
    EXPECT_EQ(hardwareNoteText, L"Hardware check: runs, with 1 warning(s), see the log: CPU; 3.8 GB");
  }
}

TEST(MainFlow, DiscImageChoiceAndBuildWindow) {
  {
    Flow flow("cancel");
    flow.makeSources();
    EXPECT_EQ(flow.run({L"--no-start"}), 1);  // chooser cancelled
    EXPECT_EQ(flow.calls, "mutex;hardware+space;choose;");
    ASSERT_EQ(flow.boxes.size(), 1u);
    EXPECT_EQ(flow.boxes[0].text, kDiscIntroText);
    EXPECT_EQ(flow.boxes[0].flags, 0x40u);
  }
  {
    Flow flow("choose");
    flow.makeSources();
    // The stored image does not exist, so the chooser must open. The second setting is there to
    // show that saving the new path rewrites only the iso line and keeps the rest.
    writeFile(flow.folder.file(L"settings.ini"), "iso=C:\\gone.iso\r\nupdate_check=0\r\n");
    flow.chosenImage = flow.folder.file(L"disc.iso");
    // An unusual code, to show that the build's own result becomes the exit code.
    flow.windowExitCode = 3;
    EXPECT_EQ(flow.run({L"--no-start"}), 3);
    EXPECT_EQ(flow.calls, "mutex;hardware+space;choose;job;env;window;closejob;");
    EXPECT_EQ(discImagePath, flow.chosenImage);
    EXPECT_EQ(readFile(flow.folder.file(L"settings.ini")),
              "iso=" + flow.folder.path().string() + "\\disc.iso\r\nupdate_check=0\r\n");
  }
  {
    Flow flow("stored");
    flow.makeSources();
    writeFile(flow.folder.file(L"disc.iso"), "image");
    writeFile(flow.folder.file(L"settings.ini"), "iso=" + flow.folder.path().string() + "\\disc.iso\n");
    // The flow must return 2 here although progressState().exitCode is 0, and must still close the
    // job it created.
    flow.windowShown = false;
    EXPECT_EQ(flow.run({L"--no-start"}), 2);  // the window could not be created
    EXPECT_EQ(flow.calls, "mutex;hardware+space;job;env;window;closejob;");
    EXPECT_TRUE(flow.boxes.empty());  // an existing image is used without asking
  }
  {
    Flow flow("no-pipeline");
    flow.makeSources();
    writeFile(flow.folder.file(L"disc.iso"), "image");
    writeFile(flow.folder.file(L"settings.ini"), "iso=" + flow.folder.path().string() + "\\disc.iso\n");
    // The stored image exists, so the only box is the one about the pipeline, not the disc
    // introduction.
    flow.hooks.runProgressWindow = nullptr;
    EXPECT_EQ(flow.run({L"--no-start"}), 2);
    ASSERT_EQ(flow.boxes.size(), 1u);
    EXPECT_EQ(flow.boxes[0].text, L"The build pipeline is not available in this build of Vantor Deveda.");
  }
}
