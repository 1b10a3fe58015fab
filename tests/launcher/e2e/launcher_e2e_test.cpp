// The whole launcher as the user meets it: the built "Vantor Deveda.exe"
// (with settings that point at this test's local server) in an installation
// folder, started again and again under Wine on the display. Every program
// it starts is a fake: Python, CMake and the game are the fake child in the
// tool archives the server hands out, tar is the tests' tar.exe, trnsp the
// fake child, the installer the fake child, Steam the fake Steam. The disc
// image is the one xorriso made. run_e2e.py serves the files and takes the
// screenshots that the documentation shows.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "fake_child_fixture.h"
#include "gui_driver.h"
#include "launcher_process.h"
#include "steam_fixture.h"
#include "steam_shortcut.h"
#include "test_folder.h"
#include "text_utf.h"

namespace fs = std::filesystem;

namespace {

// These paths are fixed when the program starts, from the working folder of that moment.
const fs::path kProgram = fs::current_path() / "e2e" / "program" / "Vantor Deveda.exe";
const fs::path kShots = fs::current_path() / "e2e" / "shots";
const fs::path kRequests = fs::current_path() / "e2e" / "requests.log";

// getenv gives null when the variable isn't set, and a string can't be made from null, so an empty
// address is used instead.
std::wstring serverUrl(const std::wstring& path) {
  const char* address = std::getenv("VD_E2E_HTTP");
  return L"http://" + fromUtf8(address ? address : "") + path;
}

// Only the sleeps count towards the limit, not the time done() takes: 60000 ms means 3000 checks.
// Giving up records a failure but doesn't end the test, so callers that can't go on wrap the call
// in ASSERT_TRUE.
bool waitUntil(const std::function<bool()>& done, const char* what, int ms = 60000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    Sleep(20);
  }
  ADD_FAILURE() << "gave up waiting for " << what;
  return false;
}

// The window's place on the screen goes to run_e2e.py, which cuts the
// picture out of the display.
void screenshot(HWND window, const std::string& name) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(300);  // let the program paint
  RECT rect{};
  GetWindowRect(window, &rect);
  const fs::path picture = kShots / (name + ".png");
  // Must happen before the request goes out: a picture left from an earlier run would end the wait
  // below at once.
  fs::remove(picture);
  // Written under another name first: run_e2e.py must not read it half written.
  std::ofstream(kShots / (name + ".request.part"))
      << rect.left << " " << rect.top << " " << rect.right - rect.left << " " << rect.bottom - rect.top;
  // The stream above is a temporary, closed at the end of its statement, so the request is
  // complete when it gets its final name.
  fs::rename(kShots / (name + ".request.part"), kShots / (name + ".request"));
  EXPECT_TRUE(waitUntil([&] { return fs::exists(picture); }, "the screenshot", 30000)) << name;
}

// Requests the server saw (paths), in order.
std::vector<std::string> requests() {
  std::ifstream in(kRequests);
  std::vector<std::string> paths;
  for (std::string line; std::getline(in, line);) paths.push_back(line);
  return paths;
}

// Counts calls, not arguments: the comparison with 0 adds at most 1 for each call, even if several
// of its arguments contain the text.
size_t callsWith(const FakeChild& program, const std::string& argument) {
  size_t count = 0;
  for (const FakeCall& call : program.calls())
    count += std::count_if(call.args.begin(), call.args.end(),
                           [&](const std::string& a) { return a.find(argument) != std::string::npos; }) > 0;
  return count;
}

// The themed box of the process with this caption, or null when none comes.
HWND boxOf(DWORD pid, const std::wstring& caption, int tries = 600) {
  // Each round without a match sleeps 20 ms, so 600 tries last at least 12 seconds. A box with
  // another caption doesn't end the search.
  for (int i = 0; i < tries; ++i) {
    if (HWND box = waitForWindow(L"VantorDozoviThemedBox", pid, 1))
      if (windowText(box) == caption) return box;
    Sleep(20);
  }
  return nullptr;
}

// Posted, not sent, so the test doesn't block while the launcher handles the button. Waiting until
// the window is gone matters when the next box has the same caption: boxOf could otherwise find
// the old one again.
void press(HWND box, int button) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, 0), 0);
  waitUntil([&] { return !IsWindow(box); }, "the box to close", 20000);
}

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(kShots);
    // The system's tar.exe: Wine has none, so the tests' one stands in.
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // Overwrites, because the system folder outlives the test and may hold the copy of an earlier
    // run.
    fs::copy_file(fs::current_path() / "fixtures" / "net" / "tar.exe", fs::path(system) / "tar.exe",
                  fs::copy_options::overwrite_existing);

    fs::copy_file(kProgram, program());
    std::ofstream(root() / "payload.txt") << "Vantor Deveda kit 0.1.1\n";
    fs::create_directories(root() / "src");
    std::ofstream(root() / "src" / "CMakeLists.txt") << "project(vantor_dozovi)\n";
    for (const char* art :
         {"steam_cover_600x900.png", "steam_capsule_920x430.png", "steam_hero_1920x620.png", "steam_logo_1280x400.png"})
      putFile(root() / "steam" / art, std::string("picture ") + art);
    fs::create_directories(root() / "discs");
    fs::copy_file(fs::current_path() / "fixtures" / "iso" / "good.iso", root() / "discs" / "Morvalis (US).iso");
    setDisc(root() / "discs" / "Morvalis (US).iso");
    trnsp.script(kTrnspScript);
    // No update for the ordinary starts.
    SetEnvironmentVariableW(L"VANTOR_UPDATE_URL", serverUrl(L"/current.json").c_str());
  }
  // Passing null removes the variable from this process, so programs started later don't inherit
  // it.
  void TearDown() override { SetEnvironmentVariableW(L"VANTOR_UPDATE_URL", nullptr); }

  const fs::path& root() const { return install.path(); }
  fs::path program() const { return root() / "Vantor Deveda.exe"; }
  // Replaces the whole file, so the disc path is its only setting. Binary mode keeps the line end
  // as written; text mode would turn \r\n into \r\r\n.
  void setDisc(const fs::path& disc) {
    std::ofstream(root() / "settings.ini", std::ios::binary) << "iso=" << toUtf8(disc.wstring()) << "\r\n";
  }

  // A finished build step shows as a .done file in build-logs. Before the first build the folder
  // is missing, which counts as no markers.
  std::set<std::string> markers() const {
    std::set<std::string> names;
    if (fs::exists(root() / "build-logs"))
      for (const auto& entry : fs::directory_iterator(root() / "build-logs"))
        if (entry.path().extension() == ".done") names.insert(entry.path().filename().string());
    return names;
  }

  // The progress window of the process, answering the hardware check's
  // question (if this PC draws warnings) with Yes.
  HWND buildWindow(const Launcher& launcher) {
    for (int i = 0; i < 3000; ++i) {
      if (HWND window = waitForWindow(L"VantorDozoviLauncher", launcher.pid(), 1)) return window;
      if (HWND box = waitForWindow(L"VantorDozoviThemedBox", launcher.pid(), 1))
        if (windowText(box) == L"Vantor Deveda: hardware check") press(box, IDYES);
      Sleep(20);
    }
    ADD_FAILURE() << "no progress window";
    return nullptr;
  }

  // n is the total since the test began, because the fake game appends to its record at each
  // start. Waiting for at least n and then asking for exactly n also catches a start too many. The
  // arguments must be empty even when the launcher itself was given some.
  void expectGameStarts(size_t n) {
    waitUntil([&] { return game.calls().size() >= n; }, "the game to start");
    const std::vector<FakeCall> calls = game.calls();
    ASSERT_EQ(calls.size(), n);
    EXPECT_TRUE(calls.back().args.empty());
    EXPECT_EQ(calls.back().cwd, toUtf8(root().wstring()));
  }

  // After a full build the working folders are gone but the markers stay. They are what remains to
  // tell the next start that the steps are done.
  void expectBuiltAndTidy() {
    EXPECT_EQ(markers(), kAllMarkers);
    for (const char* installed : {"vantor_dozovi.exe", "vantor_dozovi.pdb", "SDL3.DLL", "resources/ui/title.png"})
      EXPECT_TRUE(fs::is_regular_file(root() / installed)) << installed;
    for (const char* work : {"build", "src/generated", "src/generated_overlays", "src/game"})
      EXPECT_FALSE(fs::exists(root() / work)) << work;
  }

  // CMake's script came with the tool archive; the test changes how long
  // the compile holds.
  void compileHolds(const std::string& sleep) {
    // This script exists only once the first start has unpacked the tools, so compileHolds can't
    // be used before that.
    const fs::path script = root() / "tools" / "cmake" / "bin" / "cmake.exe.script";
    std::string text = fileBytes(script);
    const size_t at = text.find("[--build] sleep ");
    ASSERT_NE(at, std::string::npos) << text;
    // Replaces the command up to its line end. On a last line without one, find gives npos and
    // replace stops at the end of the text.
    text.replace(at, text.find('\n', at) - at, "[--build] sleep " + sleep);
    putFile(script, text);
  }

  static inline const std::set<std::string> kAllMarkers = {
      "disc.done", "functions.done", "recompile.done", "overlays.done", "configure.done", "build.done", "install.done"};
  // The fake child turns %0A into a line feed, since a real one would end the command. The header
  // is created relative to the folder the recompiler is started in.
  static constexpr char kTrnspScript[] =
      "out [recompiler] Reading config\\vantor.toml (fake trnsp)%0A\n"
      "file generated\\trnspiled_functions.h\n"
      "out Dozoviilation completed successfully%0A\n";

  // Must stay the first of these fields: they are initialised in the order of declaration, and the
  // others take their paths from it.
  TestFolder install{"Vantor Deveda e2e"};
  FakeChild trnsp{install.path() / "prebuilt" / "bin" / "trnsp.exe"};
  // Unlike trnsp, the next three programs aren't there at the start: Python and CMake come with
  // the downloaded archives, and the game with the install step.
  FakeChild python{install.path() / "tools" / "python" / "python.exe", false};
  FakeChild cmake{install.path() / "tools" / "cmake" / "bin" / "cmake.exe", false};
  FakeChild game{install.path() / "vantor_dozovi.exe", false};
};

}  // namespace

// The blocks are one story and must run in this order: each starts from the folder the previous
// one left, and the expected numbers of calls are totals over all blocks so far. A failed ASSERT
// ends the whole test, because the later blocks would have nothing to build on.
TEST_F(EndToEnd, TheLauncherFromFirstStartToUpdateAndSteam) {
  REQUIRE_DISPLAY();

  {
    SCOPED_TRACE("first start: a failing recompile, Retry, then every step, install and the game");
    trnsp.script(
        "out [recompiler] Reading config\\vantor.toml (fake trnsp)%0A\nerr config\\vantor.toml: "
        "no such file (fake trnsp)%0A\nexit 1\n");
    Launcher launcher(program(), L"");
    ASSERT_TRUE(launcher.started());
    HWND window = buildWindow(launcher);
    ASSERT_NE(window, nullptr);
    // More tries than usual, as the tools are downloaded and the first steps run before the
    // recompile can fail.
    HWND failed = boxOf(launcher.pid(), L"Vantor Deveda: the build stopped", 3000);
    ASSERT_NE(failed, nullptr);
    press(failed, IDOK);
    screenshot(window, "build-failed");
    // The failed step leaves no marker, so Retry goes on from the recompile and doesn't repeat the
    // two steps before it.
    EXPECT_EQ(markers(), (std::set<std::string>{"disc.done", "functions.done"}));

    // The working script must be in place before Retry is pressed, or the recompile would fail a
    // second time.
    trnsp.script(kTrnspScript);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(103, 0), 0);  // Retry
    ASSERT_TRUE(waitUntil([&] { return callsWith(cmake, "--build") == 1; }, "the compile"));
    Sleep(800);  // its first line is in the window
    screenshot(window, "progress-window");
    EXPECT_EQ(launcher.exitCode(), 0);

    expectBuiltAndTidy();
    expectGameStarts(1);
    // One call that failed and one after Retry.
    EXPECT_EQ(trnsp.calls().size(), 2u);
    const std::vector<std::string> seen = requests();
    // Once each, although the build was started twice: Retry must not download the tools again.
    // The %2B is an encoded plus sign, compared as it stands in the log.
    for (const char* tool :
         {"/tools/llvm-mingw-20260616-ucrt-x86_64.zip", "/tools/cmake-3.31.12-windows-x86_64.zip",
          "/tools/ninja-win.zip", "/tools/cpython-3.12.13%2B20260807-x86_64-pc-windows-msvc-install_only.tar.gz"})
      EXPECT_EQ(std::count(seen.begin(), seen.end(), tool), 1) << tool;
    EXPECT_TRUE(fs::exists(root() / "updates" / "last-check.txt"));
    const std::string log = fileBytes(root() / "install.log");
    EXPECT_NE(log.find("\nHardware check:\n"), std::string::npos) << log;
  }
  {
    SCOPED_TRACE("second start: only the game");
    Launcher launcher(program(), L"");
    ASSERT_TRUE(launcher.started());
    EXPECT_EQ(launcher.exitCode(), 0);
    expectGameStarts(2);
    EXPECT_EQ(trnsp.calls().size(), 2u);
    // The same two calls as after the first start, one to configure and one to compile.
    EXPECT_EQ(cmake.calls().size(), 2u);
  }
  {
    SCOPED_TRACE("--rebuild, stopped by the user while the game compiles");
    // Long enough that the compile is certain to be running when the window is closed.
    compileHolds("60000");
    Launcher launcher(program(), L"--REBUILD");
    ASSERT_TRUE(launcher.started());
    HWND window = buildWindow(launcher);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return callsWith(cmake, "--build") == 2; }, "the compile"));
    PostMessageW(window, WM_CLOSE, 0, 0);
    HWND question = boxOf(launcher.pid(), L"Vantor Deveda");
    ASSERT_NE(question, nullptr);
    press(question, IDYES);
    EXPECT_EQ(launcher.exitCode(), 1);
    // --rebuild ran the steps again from the disc on, and five finished before the stop. Without
    // build.done, the next start knows where to go on.
    EXPECT_EQ(markers(), (std::set<std::string>{"disc.done", "functions.done", "recompile.done", "overlays.done",
                                                "configure.done"}));
    // The compile is the last CMake call. Had only the launcher ended, it would go on sleeping for
    // up to a minute.
    EXPECT_TRUE(processEnded(cmake.calls().back().pid)) << "the stopped compile still runs";
    EXPECT_EQ(trnsp.calls().size(), 3u);
    EXPECT_EQ(callsWith(python, "find_functions.py"), 2u);
    EXPECT_EQ(game.calls().size(), 2u);
  }
  {
    SCOPED_TRACE("next start resumes at the compile");
    compileHolds("10");
    Launcher launcher(program(), L"");
    ASSERT_TRUE(launcher.started());
    EXPECT_EQ(launcher.exitCode(), 0);
    // The first compile, the stopped one and this one. Configuring stays at two, for the first
    // build and the rebuild, because its marker survived the stop.
    EXPECT_EQ(callsWith(cmake, "--build"), 3u);
    EXPECT_EQ(callsWith(cmake, "-S"), 2u);
    EXPECT_EQ(trnsp.calls().size(), 3u);
    EXPECT_EQ(callsWith(python, "find_functions.py"), 2u);
    expectBuiltAndTidy();
    expectGameStarts(3);
  }
  {
    SCOPED_TRACE("another disc image path: again from the disc step");
    // The copy has the same content, so it is the changed path alone that makes the launcher start
    // over.
    fs::copy_file(root() / "discs" / "Morvalis (US).iso", root() / "discs" / "second copy.iso");
    setDisc(root() / "discs" / "second copy.iso");
    Launcher launcher(program(), L"");
    ASSERT_TRUE(launcher.started());
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_EQ(callsWith(python, "find_functions.py"), 3u);
    EXPECT_EQ(trnsp.calls().size(), 4u);
    EXPECT_EQ(callsWith(cmake, "--build"), 4u);
    expectBuiltAndTidy();
    expectGameStarts(4);
    const std::vector<std::string> seen = requests();
    // rfind with position 0 matches only at the start of the path. The total is still the four
    // archives of the first start.
    const size_t toolDownloads =
        std::count_if(seen.begin(), seen.end(), [](const std::string& r) { return r.rfind("/tools/", 0) == 0; });
    EXPECT_EQ(toolDownloads, 4u);  // the tools were kept
  }
  {
    SCOPED_TRACE("an update: offered, downloaded, checked, its installer started");
    // Set before the launcher starts, because a process gets its environment when it is created.
    SetEnvironmentVariableW(L"VANTOR_UPDATE_URL", serverUrl(L"/releases.json").c_str());
    Launcher launcher(program(), L"--check-updates");
    ASSERT_TRUE(launcher.started());
    HWND offer = boxOf(launcher.pid(), L"Vantor Deveda: update", 3000);
    ASSERT_NE(offer, nullptr);
    screenshot(offer, "update-offer");
    press(offer, IDYES);
    EXPECT_EQ(launcher.exitCode(), 10);
    FakeChild installer{root() / "updates" / "Vantor-Deveda-Setup-0.2.0.exe", false};
    // The launcher may be gone before the installer has written its record, so the call has to be
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return installer.calls().size() == 1; }, "the installer"));
    const std::vector<std::string> args = installer.calls()[0].args;
    EXPECT_NE(std::find(args.begin(), args.end(), "/SILENT"), args.end());
    // The folder name contains spaces, so this also shows that the path arrives as one argument.
    EXPECT_NE(std::find(args.begin(), args.end(), "/DIR=" + toUtf8(root().wstring())), args.end())
        << installer.calls()[0].line;
    const std::vector<std::string> seen = requests();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "/releases/Vantor-Deveda-Setup-0.2.0.exe"), seen.end());
    // Back to the list without an update, so that the Steam starts below aren't offered one.
    SetEnvironmentVariableW(L"VANTOR_UPDATE_URL", serverUrl(L"/current.json").c_str());
  }
  {
    SCOPED_TRACE("Steam: added while Steam runs, kept out quietly while it runs, removed");
    FakeSteam steam({L"11"});
    ASSERT_TRUE(steam.start());
    Launcher add(program(), L"--add-to-steam");
    ASSERT_TRUE(add.started());
    HWND question = boxOf(add.pid(), L"Vantor Deveda: Steam");
    ASSERT_NE(question, nullptr);
    screenshot(question, "steam-question");
    press(question, IDOK);
    // The result comes in a second box with the same caption; press has waited until the first was
    // gone.
    HWND done = boxOf(add.pid(), L"Vantor Deveda: Steam");
    ASSERT_NE(done, nullptr);
    press(done, IDOK);
    EXPECT_EQ(add.exitCode(), 0);
    EXPECT_EQ(entriesOf(steam.shortcuts(L"11")),
              (std::vector<std::pair<std::string, std::string>>{{"0", "Vantor Deveda"}}));
    // The id depends on the program's path in quotes and on the name. The grid picture is named
    // after it, so the test works it out in the same way to find the file.
    const std::string id = std::to_string(shortcutAppId("\"" + toUtf8(program().wstring()) + "\"", "Vantor Deveda"));
    EXPECT_EQ(fileBytes(steam.grid(L"11") / (id + "p.png")), "picture steam_cover_600x900.png");
    EXPECT_EQ(steam.callsAtLeast(3).size(), 3u);  // started, asked to shut down, started again

    const std::string added = fileBytes(steam.shortcuts(L"11"));
    Launcher quiet(program(), L"--remove-from-steam --quiet");
    ASSERT_TRUE(quiet.started());
    // With --quiet there is no question to answer: while Steam runs, the launcher gives up with
    // code 1 and must leave the shortcuts unchanged to the byte.
    EXPECT_EQ(quiet.exitCode(), 1);
    EXPECT_EQ(fileBytes(steam.shortcuts(L"11")), added);

    // The same command succeeds once Steam is no longer running, and takes away the picture along
    // with the entry.
    steam.stop();
    Launcher remove(program(), L"--remove-from-steam --quiet");
    ASSERT_TRUE(remove.started());
    EXPECT_EQ(remove.exitCode(), 0);
    EXPECT_TRUE(entriesOf(steam.shortcuts(L"11")).empty());
    EXPECT_FALSE(fs::exists(steam.grid(L"11") / (id + "p.png")));
  }
}
