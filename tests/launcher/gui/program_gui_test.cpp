// The launcher program itself, started the way the user starts it, from
// copies in fresh folders.
#include "../steam_fixture.h"
#include "gui_driver.h"
#include "launcher_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kProgram = fs::current_path() / "program" / "Vantor Deveda.exe";

// A folder holding a copy of the program, removed afterwards.
class InstallFolder {
 public:
  explicit InstallFolder(const std::string& name) {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("vd install " + name + " " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    fs::remove_all(path_);
    fs::create_directories(path_);
    fs::copy_file(kProgram, program());
  }
  ~InstallFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path program() const { return path_ / "Vantor Deveda.exe"; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder with the game's sources and a stored disc image, so that a start
// goes on to the build (whose first step then fails on this image).
void makeBuildable(const InstallFolder& folder) {
  fs::create_directories(folder.path() / "src");
  std::ofstream(folder.path() / "src" / "CMakeLists.txt") << "project(game)\n";
  std::ofstream(folder.path() / "disc.iso", std::ios::binary) << "not a disc image";
  std::ofstream(folder.path() / "settings.ini", std::ios::binary)
      << "iso=" << (folder.path() / "disc.iso").string() << "\r\n";
}

// Answers the hardware warning (if any) with Yes and waits for the build
// window of the process.
HWND waitForBuildWindow(DWORD pid) {
  for (int i = 0; i < 1200; ++i) {
    if (HWND window = waitForWindow(L"VantorDozoviLauncher", pid, 1)) return window;
    if (HWND box = waitForWindow(L"VantorDozoviThemedBox", pid, 1))
      if (windowText(box) == L"Vantor Deveda: hardware check") PostMessageW(box, WM_COMMAND, 6, 0);
    Sleep(50);
  }
  return nullptr;
}

// Closes the "build stopped" box and then the window, as the user would.
void closeFailedBuild(HWND window, DWORD pid) {
  if (HWND box = waitForWindow(L"VantorDozoviThemedBox", pid)) PostMessageW(box, WM_CLOSE, 0, 0);
  for (int i = 0; i < 600 && IsWindow(window); ++i) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    Sleep(100);
  }
}

}  // namespace

TEST(LauncherProgram, CheckWritesTheReportAndExitsWithTheWorstLevel) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* what;
    std::wstring options;  // the report file follows
    bool gameInstalled;
  } cases[] = {
      {"lower case", L"--check --report", false},
      {"any case, other options ignored", L"--rebuild --CHECK --add-to-steam --Report", false},
      {"game installed: no free space", L"--check --report", true},
  };
  for (const Case& c : cases) {
    InstallFolder folder("check");
    if (c.gameInstalled) std::ofstream(folder.path() / "vantor_dozovi.exe") << "x";
    const fs::path report = folder.path() / "hardware report.txt";
    Launcher launcher(folder.program(), c.options + L" \"" + report.wstring() + L"\"");
    ASSERT_TRUE(launcher.started()) << c.what;
    const long level = launcher.exitCode();
    ASSERT_GE(level, 0) << c.what;
    ASSERT_LE(level, 2) << c.what;

    const std::string text = readBytes(report);
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << c.what << ": no byte order mark";
    const char* headings[] = {"This PC can run Vantor Deveda.\r\n\r\n",
                              "This PC should run Vantor Deveda, with the warnings below.\r\n\r\n",
                              "This PC cannot run Vantor Deveda:\r\n\r\n"};
    EXPECT_EQ(text.find(headings[level]), 3u) << c.what << "\n" << text;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      ASSERT_EQ(text[at - 1], '\r') << c.what << ": a line feed without carriage return";
    for (const char* name : {"Windows: ", "Processor: ", "Memory: ", "Graphics: "})
      EXPECT_NE(text.find(name), std::string::npos) << c.what << " " << name;
    EXPECT_EQ(text.find("Free space: ") != std::string::npos, !c.gameInstalled) << c.what;
    // Only the check ran: no log, no settings.
    EXPECT_FALSE(fs::exists(folder.path() / "install.log")) << c.what;
  }
}

TEST(LauncherProgram, CheckWithoutAFileNameShowsTheReport) {
  REQUIRE_DISPLAY();
  InstallFolder folder("check box");
  Launcher launcher(folder.program(), L"--check --REPORT");  // "--report" last: no file
  ASSERT_TRUE(launcher.started());
  HWND box = waitForWindow(L"VantorDozoviThemedBox", launcher.pid());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(windowText(box), L"Vantor Deveda: hardware check");
  PostMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
  const long level = launcher.exitCode();
  EXPECT_GE(level, 0);
  EXPECT_LE(level, 2);
  EXPECT_TRUE(fs::exists(folder.path() / "Vantor Deveda.exe"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);  // no file written
}

TEST(LauncherProgram, EmptyFolderSaysSoAndExitsTwo) {
  REQUIRE_DISPLAY();
  InstallFolder folder("empty");
  Launcher launcher(folder.program(), L"");
  ASSERT_TRUE(launcher.started());
  HWND box = waitForWindow(L"VantorDozoviThemedBox", launcher.pid());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(windowText(box), L"Vantor Deveda");
  PostMessageW(box, WM_CLOSE, 0, 0);
  EXPECT_EQ(launcher.exitCode(), 2);
}

TEST(LauncherProgram, SecondStartInTheSameFolderEndsWithZero) {
  REQUIRE_DISPLAY();
  InstallFolder folder("single");
  InstallFolder other("single other");
  Launcher first(folder.program(), L"");  // waits in its error box, holding the folder's mutex
  ASSERT_TRUE(first.started());
  HWND firstBox = waitForWindow(L"VantorDozoviThemedBox", first.pid());
  ASSERT_NE(firstBox, nullptr);

  Launcher second(folder.program(), L"--NO-START");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.exitCode(), 0);

  // Another folder is another mutex: that launcher runs side by side.
  Launcher beside(other.program(), L"");
  ASSERT_TRUE(beside.started());
  HWND besideBox = waitForWindow(L"VantorDozoviThemedBox", beside.pid());
  ASSERT_NE(besideBox, nullptr);

  PostMessageW(firstBox, WM_CLOSE, 0, 0);
  PostMessageW(besideBox, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.exitCode(), 2);
  EXPECT_EQ(beside.exitCode(), 2);

  // Once the first has ended, a new start owns the folder again.
  Launcher again(folder.program(), L"");
  ASSERT_TRUE(again.started());
  HWND againBox = waitForWindow(L"VantorDozoviThemedBox", again.pid());
  ASSERT_NE(againBox, nullptr);
  PostMessageW(againBox, WM_CLOSE, 0, 0);
  EXPECT_EQ(again.exitCode(), 2);
}

TEST(LauncherProgram, SecondStartWhileBuildingEndsWithZero) {
  REQUIRE_DISPLAY();
  InstallFolder folder("building");
  makeBuildable(folder);
  Launcher first(folder.program(), L"--no-start");
  ASSERT_TRUE(first.started());
  HWND window = waitForBuildWindow(first.pid());
  ASSERT_NE(window, nullptr);

  Launcher second(folder.program(), L"--No-Start");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(waitForWindow(L"VantorDozoviLauncher", second.pid(), 1), nullptr);

  closeFailedBuild(window, first.pid());
  EXPECT_EQ(first.exitCode(), 2);  // the build failed and the user closed the window
  const std::string log = readBytes(folder.path() / "install.log");
  EXPECT_NE(log.find("\nHardware check:\n"), std::string::npos) << log;
}

TEST(LauncherProgram, BuiltGameWithNoStartAndRebuild) {
  REQUIRE_DISPLAY();
  InstallFolder folder("built");
  makeBuildable(folder);
  std::ofstream(folder.path() / "vantor_dozovi.exe") << "game";
  // Valid markers of an installation without payload.txt: the payload
  // identity alone, and for the steps that read the disc also its path.
  fs::create_directories(folder.path() / "build-logs");
  const std::string disc = (folder.path() / "disc.iso").string();
  const std::pair<const char*, bool> steps[] = {{"disc", true},     {"functions", true},  {"recompile", true},
                                                {"overlays", true}, {"configure", false}, {"build", false},
                                                {"install", false}};
  for (const auto& [id, usesDisc] : steps)
    std::ofstream(folder.path() / "build-logs" / (std::string(id) + ".done"), std::ios::binary)
        << "no-payload.txt" << (usesDisc ? "|" + disc : std::string());

  {
    Launcher launcher(folder.program(), L"--NO-START");
    ASSERT_TRUE(launcher.started());
    EXPECT_EQ(launcher.exitCode(), 0);  // built: nothing checked, nothing started
    EXPECT_FALSE(fs::exists(folder.path() / "install.log"));
  }
  {
    Launcher launcher(folder.program(), L"--REBUILD --no-start");
    ASSERT_TRUE(launcher.started());
    HWND window = waitForBuildWindow(launcher.pid());
    ASSERT_NE(window, nullptr);  // the markers are gone: it builds again
    for (const auto& [id, usesDisc] : steps)
      EXPECT_FALSE(fs::exists(folder.path() / "build-logs" / (std::string(id) + ".done"))) << id;
    closeFailedBuild(window, launcher.pid());
    EXPECT_EQ(launcher.exitCode(), 2);
  }
}

TEST(LauncherProgram, SteamOptions) {
  REQUIRE_DISPLAY();
  FakeSteam steam({L"11"});
  InstallFolder folder("steam");
  using Entries = std::vector<std::pair<std::string, std::string>>;

  {  // Steam running and quiet: exit 1, no window, nothing changed
    ASSERT_TRUE(steam.start());
    Launcher launcher(folder.program(), L"--add-to-steam --quiet");
    ASSERT_TRUE(launcher.started());
    bool window = false;
    for (int i = 0; i < 600 && !launcher.endedWithin(20); ++i)
      window = window || waitForWindow(L"VantorDozoviThemedBox", launcher.pid(), 1) != nullptr;
    EXPECT_EQ(launcher.exitCode(), 1);
    EXPECT_FALSE(window);
    EXPECT_FALSE(fs::exists(steam.shortcuts(L"11")));
    steam.stop();
  }
  {  // added; the box says so
    Launcher launcher(folder.program(), L"--ADD-TO-STEAM");
    ASSERT_TRUE(launcher.started());
    HWND box = waitForWindow(L"VantorDozoviThemedBox", launcher.pid());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(windowText(box), L"Vantor Deveda: Steam");
    PostMessageW(box, WM_COMMAND, 1, 0);
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_EQ(entriesOf(steam.shortcuts(L"11")), (Entries{{"0", "Vantor Deveda"}}));
  }
  {  // both options: adding wins (the entry is there already)
    Launcher launcher(folder.program(), L"--remove-from-steam --add-to-steam --quiet");
    ASSERT_TRUE(launcher.started());
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_EQ(entriesOf(steam.shortcuts(L"11")), (Entries{{"0", "Vantor Deveda"}}));
  }
  {
    Launcher launcher(folder.program(), L"--Remove-From-Steam --quiet");
    ASSERT_TRUE(launcher.started());
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_EQ(entriesOf(steam.shortcuts(L"11")), Entries{});
  }
  EXPECT_EQ(steam.calls().size(), 1u);  // only the test started it
}
