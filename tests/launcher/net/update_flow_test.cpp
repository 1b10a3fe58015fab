// The update check from the stamp to the installer's start: decisions with
// a stand-in query, and whole update runs in the progress window against
// the local server with a fake installer that records its command line.
#include "update_check.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "fake_child_fixture.h"
#include "file_io.h"
#include "gui_driver.h"
#include "install_log.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "net_fixture.h"
#include "progress_state.h"
#include "progress_window.h"
#include "sha256.h"
#include "themed_box_layout.h"
#include "update_text.h"

namespace fs = std::filesystem;

namespace {

// The signer these runs demand. The "another signer" case below expects this name in its message,
// so the two must change together.
constexpr char kSigner[] = "Vantor Deveda Test Signer";
// The fixed clock of the decision tests. The stamps count from it: 1700000000 - 86400 = 1699913600
// is exactly a day ago, and one more is a second short of a day.
constexpr std::int64_t kNow = 1700000000;

struct Box {
  std::wstring text, caption;
  unsigned flags;
};

// A start in this folder with nothing left of an earlier run.
void startIn(const TestFolder& folder) {
  // The folder and the progress state belong to the whole process, so values left by one test
  // would reach the next one. Each fixture calls this before it sets its hooks.
  launcherDir = folder.wide();
  ProgressState& state = progressState();
  state.exitCode = 0;
  state.stop = false;
  state.updateMode = false;
}

// Decisions only: the box, the query, the window and the clock are replaced by hooks that record
// their calls in the members below, so no test here opens a window or uses the network.
class UpdateCheck : public testing::Test {
 protected:
  void SetUp() override {
    startIn(folder);
    hooks.box = [this](const std::wstring& text, const std::wstring& caption, unsigned flags) {
      boxes.push_back({text, caption, flags});
      // The low four bits of the flags hold the kind of buttons and the icon sits above them.
      // Without the mask, kBoxYesNo | kBoxIconQuestion would not count as a question.
      return (flags & 0xF) == kBoxYesNo ? answer : kResultOk;
    };
    hooks.askForRelease = [this](update::Release& release, int timeoutMs, std::string& error) {
      asked.push_back(timeoutMs);
      // The release is filled in even for a failed query. Only an empty queryError makes the query
      // succeed.
      release = offered;
      error = queryError;
      return queryError.empty();
    };
    hooks.runWindow = [this] {
      ++windows;
      return true;
    };
    hooks.now = [] { return kNow; };
    offered.version = "0.2.0";
    offered.assetName = "Vantor-Deveda-Setup-0.2.0.exe";
  }

  void stamp(const std::string& text) {
    fs::create_directories(folder.path() / "updates");
    // Binary, since text mode would turn the "\r\n" of a stamp into "\r\r\n" on Windows.
    std::ofstream(folder.path() / "updates" / "last-check.txt", std::ios::binary | std::ios::trunc) << text;
  }
  void settings(const std::string& text) {
    std::ofstream(folder.path() / "settings.ini", std::ios::binary | std::ios::trunc) << text;
  }

  TestFolder folder{"update check"};
  UpdateHooks hooks;
  update::Release offered;
  std::string queryError;
  // No by default, so an offer opens the window only in a test that says Yes itself.
  int answer = kResultNo;
  std::vector<Box> boxes;
  std::vector<int> asked;  // time-outs of the queries
  int windows = 0;
};

}  // namespace

TEST_F(UpdateCheck, AutomaticChecksWaitADayAndRespectTheSetting) {
  // With a query that fails, a check ends the same way whether it asked or not: it returns false
  // and offers nothing. The number of recorded queries then shows the decision alone.
  queryError = "offline";
  // The first two rows are the two sides of the limit: 1700000000 - 1699913601 = 86399 is too
  // early, 86400 is enough. A stamp in the future or one that cannot be read counts as none, so a
  // clock that was set back does not hold up the checks.
  struct Case {
    const char* what;
    const char* stamp;  // null: no file
    const char* settings;
    bool interactive;
    bool asks;
  } cases[] = {
      {"86,399 s ago", "1699913601\r\n", "", false, false},
      {"86,400 s ago", "1699913600\r\n", "", false, true},
      {"in the future", "1700000100\r\n", "", false, true},
      {"no stamp", nullptr, "", false, true},
      {"stamp not a number", "soon", "", false, true},
      {"switched off", "1600000000", "update_check=off\r\n", false, false},
      {"asked: stamp and setting do not count", "1699999999", "update_check=0\r\n", true, true},
  };
  for (const Case& c : cases) {
    // The folder goes between rows, or the "no stamp" row would find the stamp of the row before.
    fs::remove_all(folder.path() / "updates");
    if (c.stamp) stamp(c.stamp);
    // Written for each row, the empty text too, so that "update_check=off" does not last into the
    // next row.
    settings(c.settings);
    asked.clear();
    boxes.clear();
    EXPECT_FALSE(checkForUpdates(c.interactive, hooks)) << c.what;
    // ASSERT and not EXPECT, because the next line reads asked[0], which must not happen on an
    // empty vector.
    ASSERT_EQ(asked.size(), c.asks ? 1u : 0u) << c.what;
    // An automatic check holds up the start, so it gives the query 4 seconds; one the user asked
    // for may take 15.
    if (c.asks) EXPECT_EQ(asked[0], c.interactive ? 15000 : 4000) << c.what;
    // A failed automatic check is silent; an asked one says why.
    ASSERT_EQ(boxes.size(), c.interactive ? 1u : 0u) << c.what;
    if (c.interactive) EXPECT_EQ(boxes[0].text, L"Could not look for updates: offline.") << c.what;
  }
}

TEST_F(UpdateCheck, AskedChecksAnswerEveryOutcome) {
  // The installed version is 0.1.1 in these rows. The older one is written "v0.1.0" to show that a
  // leading "v" does not disturb the comparison.
  struct Case {
    const char* what;
    std::string version;
    std::string error;
    bool otherLauncher;
    std::wstring text;
    unsigned flags;
    bool asks;
  } cases[] = {
      {"same version", "0.1.1", "", false, L"You have the newest version, 0.1.1.", kBoxOk | kBoxIconInformation, true},
      {"older version", "v0.1.0", "", false, L"You have the newest version, 0.1.1.", kBoxOk | kBoxIconInformation,
       true},
      {"query failed", "", "the server answered 404", false, L"Could not look for updates: the server answered 404.",
       kBoxOk | kBoxIconWarning, true},
      {"the other launcher's copy", "0.2.0", "", true,
       L"This copy was installed by Tallow Launcher, which also updates it.", kBoxOk | kBoxIconInformation, false},
  };
  for (const Case& c : cases) {
    // The marker is taken away before each row, so it counts only where otherLauncher is set.
    fs::remove_all(folder.path() / ".tallow-setup");
    if (c.otherLauncher) fs::create_directories(folder.path() / ".tallow-setup");  // a folder counts too
    offered.version = c.version;
    queryError = c.error;
    boxes.clear();
    asked.clear();
    EXPECT_FALSE(checkForUpdates(true, hooks)) << c.what;
    EXPECT_EQ(asked.size(), c.asks ? 1u : 0u) << c.what;
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].text, c.text) << c.what;
    EXPECT_EQ(boxes[0].caption, L"Vantor Deveda: update") << c.what;
    EXPECT_EQ(boxes[0].flags, c.flags) << c.what;
  }
  // Automatic and installed by the other launcher: nothing at all.
  boxes.clear();
  // This relies on the last row: its marker folder is still there, and its query would succeed
  // with 0.2.0. If the marker were ignored, a box with an offer would appear here. A new row at
  // the end of the table must keep that state.
  EXPECT_FALSE(checkForUpdates(false, hooks));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(windows, 0);
}

TEST_F(UpdateCheck, ANewerReleaseIsOfferedAndNoMeansNo) {
  offered.notes = "## What's New\n- **Faster** builds\n## Fixes\n- a crash";
  offered.size = 52428800;
  answer = kResultNo;
  // There is no stamp yet, so even an automatic check is due and gets as far as the offer.
  EXPECT_FALSE(checkForUpdates(false, hooks));
  ASSERT_EQ(boxes.size(), 1u);
  // The expected text comes from offerText itself: this checks that the box shows it unchanged,
  // not how it is worded.
  EXPECT_EQ(boxes[0].text, fromUtf8(offerText(offered, "0.1.1")));
  EXPECT_EQ(boxes[0].flags, kBoxYesNo | kBoxIconQuestion);
  EXPECT_EQ(windows, 0);

  // Yes: the update window runs; without an installer start (exit code 10)
  // the launcher goes on with exit code 0 and the stop flag clear.
  answer = kResultYes;
  // Plays a window whose update did not get to the installer. The mode and the pending release are
  // checked in here because they have to be set while the window runs; the mode is cleared again
  // afterwards.
  hooks.runWindow = [this] {
    ++windows;
    EXPECT_TRUE(progressState().updateMode);
    EXPECT_EQ(pendingUpdate().version, "0.2.0");
    // Exit code and stop flag are left dirty on purpose. If they stayed at 0 and false, the checks
    // after the call would pass without the reset.
    progressState().exitCode = 1;
    progressState().stop = true;
    return true;
  };
  // A check the user asked for ignores the stamp, so whatever the first check wrote there cannot
  // keep this one from asking.
  EXPECT_FALSE(checkForUpdates(true, hooks));
  EXPECT_EQ(windows, 1);
  EXPECT_FALSE(progressState().updateMode);
  EXPECT_EQ(progressState().exitCode, 0);
  EXPECT_FALSE(progressState().stop);
}

TEST_F(UpdateCheck, EveryStartClearsTheUpdatesFolderButTheStamp) {
  // One second before kNow, so no query is due and the clearing is seen on its own.
  stamp("1699999999\r\n");
  const fs::path updates = folder.path() / "updates";
  for (const char* name : {"Vantor-Deveda-Setup-0.1.9.exe", "last-update.log", "releases-77.json", "x.exe.part"})
    std::ofstream(updates / name) << "old";
  // The empty folder has to go and the one with a file has to stay, as with a delete that does not
  // descend into folders.
  fs::create_directories(updates / "empty");
  fs::create_directories(updates / "kept");
  std::ofstream(updates / "kept" / "file") << "a folder that is not empty stays";
  EXPECT_FALSE(checkForUpdates(false, hooks));  // a day has not passed: nothing else happens
  // A set, because a directory is listed in no promised order.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(updates)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"last-check.txt", "kept"}));
  EXPECT_TRUE(asked.empty());
}

namespace {

// Whole update runs: the real query against the local server, the real
// progress window in update mode, a fake installer from the server.
class UpdateRun : public testing::Test {
 protected:
  void SetUp() override {
    startIn(folder);
    // The query and the clock stay the real ones here; only the box and the window's installer
    // start are replaced below.
    hooks = defaultUpdateHooks(GetModuleHandleW(nullptr));
    hooks.box = [this](const std::wstring& text, const std::wstring&, unsigned flags) {
      offers.push_back(text);
      return (flags & 0xF) == kBoxYesNo ? kResultYes : kResultOk;
    };
    hooks.runWindow = [this] {
      ProgressWindowHooks window = defaultProgressWindowHooks();
      window.runInstaller = [this](std::string& error) {
        // The signer is read when the installer is about to start, so a test can still choose it
        // after SetUp.
        const bool started = startInstaller(installerPath(pendingUpdate().assetName), signer, error);
        // Kept for the tests, which compare the exact reason for a refusal.
        installerError = error;
        return started;
      };
      return runProgressWindow(GetModuleHandleW(nullptr), window);
    };
  }
  // The variable belongs to the process. Left set, it would send the queries of later tests to
  // this test's list; a null value deletes it.
  void TearDown() override { SetEnvironmentVariableW(L"VANTOR_UPDATE_URL", nullptr); }

  // Serves `installer` as version 0.2.0 under a route; `digest` empty: its own.
  void publish(const fs::path& installer, const std::string& route = "files", std::string digest = "") {
    // A new folder per call (run1, run2 and so on) keeps the files and the counted requests of
    // several releases in one test apart.
    const std::string name = "run" + std::to_string(++published);
    serveFile("update/" + name + "/Vantor-Deveda-Setup-0.2.0.exe", readFile(installer.wstring()));
    // The file's own digest lets the download pass, so that a later step decides; a digest given
    // by the caller makes the download itself fail.
    if (digest.empty()) digest = sha256OfFile(installer.wstring());
    const std::string url = toUtf8(serverUrl("/" + route + "/update/" + name + "/Vantor-Deveda-Setup-0.2.0.exe"));
    serveFile(
        "update/" + name + "/releases.json",
        R"([{"tag_name":"v0.2.0","body":"## What's new\n- faster","assets":[{"name":"Vantor-Deveda-Setup-0.2.0.exe",)"
        R"("digest":"sha256:)" +
            digest + R"(","size":)" + std::to_string(fs::file_size(installer)) + R"(,"browser_download_url":")" + url +
            R"("}]}])");
    // The list always comes by the "files" route, even if the installer is served by another one,
    // so a slow route delays the download and not the query.
    SetEnvironmentVariableW(L"VANTOR_UPDATE_URL", serverUrl("/files/update/" + name + "/releases.json").c_str());
    // The path up to the file name, for example "/slow/update/run1/", by which a test can tell
    // that the download was requested.
    installerRoute = "/" + route + "/update/" + name + "/";
  }

  fs::path updates() const { return folder.path() / "updates"; }
  FakeChild installer() const { return FakeChild(updates() / "Vantor-Deveda-Setup-0.2.0.exe", false); }
  std::set<std::string> updateFiles() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(updates())) names.insert(entry.path().filename().string());
    return names;
  }
  bool logged(const std::string& line) {
    // The ring is read under the state's lock. A line has to match an entry as a whole, so the
    // tests give the complete text.
    std::lock_guard<std::mutex> guard(progressState().lock);
    const auto& ring = progressState().logRing;
    return std::find(ring.begin(), ring.end(), line) != ring.end();
  }

  // The spaces in the name matter: the paths on the installer's command line stay whole only if
  // they are quoted.
  TestFolder folder{"update run in My Games"};
  UpdateHooks hooks;
  std::string signer;
  std::vector<std::wstring> offers;
  std::string installerError;
  std::string installerRoute;
  int published = 0;
};

}  // namespace

TEST_F(UpdateRun, OfferDownloadDigestSignatureStartAndExitCodeTen) {
  REQUIRE_DISPLAY();
  signer = kSigner;
  const fs::path signedInstaller = fixturePath("net/signed/signed.exe");
  publish(signedInstaller);
  // True means that an installer was started and the launcher is to end, with exit code 10. The
  // checks here that start none return false.
  ASSERT_TRUE(checkForUpdates(false, hooks)) << installerError;
  EXPECT_EQ(progressState().exitCode, 10);
  ASSERT_EQ(offers.size(), 1u);
  // Found at 0 means that the offer begins with this text; what follows the notes is left open.
  EXPECT_EQ(offers[0].find(L"Vantor Deveda 0.2.0 is out. You have 0.1.1.\n\nWhat is new:\n- faster\n\n"), 0u);
  EXPECT_TRUE(logged("SHA-256 matches: " + sha256OfFile(signedInstaller.wstring())));

  // The installer runs on its own; its record shows how it was started.
  std::vector<FakeCall> calls;
  // The installer is a separate process and writes its record when it gets to run, so this asks
  // for up to 500 x 20 ms = 10 seconds.
  for (int i = 0; i < 500 && (calls = installer().calls()).empty(); ++i) Sleep(20);
  ASSERT_EQ(calls.size(), 1u);
  const std::string installerFile = toUtf8((updates() / "Vantor-Deveda-Setup-0.2.0.exe").wstring());
  // The whole line is compared, so order and quotes count too. /DIR names the folder of the
  // running launcher, so the new version goes over this copy and not into a default place.
  EXPECT_EQ(calls[0].line,
            "\"" + installerFile + "\" /SILENT /SUPPRESSMSGBOXES /NORESTART /UPDATED=1 /MERGETASKS=\"!steam\" /DIR=\"" +
                toUtf8(folder.wide()) + "\" /LOG=\"" + toUtf8(updates().wstring()) + "\\last-update.log\"");
  EXPECT_EQ(calls[0].cwd, toUtf8(updates().wstring()));
  EXPECT_FALSE(fs::exists(updates() / "Vantor-Deveda-Setup-0.2.0.exe.part"));
  EXPECT_EQ(sha256OfFile((updates() / "Vantor-Deveda-Setup-0.2.0.exe").wstring()),
            sha256OfFile(signedInstaller.wstring()));

  // The next start clears the installer away.
  processEnded(calls[0].pid);
  progressState().exitCode = 0;
  // A stamp of 1 is long past, so it is only the setting on the next line that keeps this check
  // from asking. The folder is cleared even with the checks switched off.
  std::ofstream(updates() / "last-check.txt", std::ios::trunc) << "1\r\n";
  std::ofstream(folder.path() / "settings.ini") << "update_check=off\r\n";
  EXPECT_FALSE(checkForUpdates(false, hooks));
  EXPECT_EQ(updateFiles(), std::set<std::string>{"last-check.txt"});
}

TEST_F(UpdateRun, AnInstallerWithoutTheRequiredSignatureIsNotStarted) {
  REQUIRE_DISPLAY();
  signer = kSigner;
  // Each file is published with its own digest, the tampered one too. The downloads therefore pass
  // the SHA-256 check, and the signature alone stops the start.
  struct Case {
    const char* what;
    fs::path installer;
    std::string error;
  } cases[] = {
      {"unsigned", fixturePath("fake_child.exe"), "the new installer is not signed"},
      {"another signer", fixturePath("net/signed/other-signer.exe"),
       "the new installer is signed by Someone Else, not by Vantor Deveda Test Signer"},
      {"changed after signing", fixturePath("net/signed/tampered.exe"),
       "the new installer's signature is not valid (error 0x80096010)"},
  };
  for (const Case& c : cases) {
    publish(c.installer);
    installerError.clear();
    // The failed update shows a box that waits for an answer. The driver closes it, or the check
    // would not return.
    BoxDriver closeFailureBox([](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); });
    EXPECT_FALSE(checkForUpdates(false, hooks)) << c.what;
    EXPECT_EQ(installerError, c.error) << c.what;
    EXPECT_EQ(progressState().exitCode, 0) << c.what;
    // A start would show up in the record only after a moment. Without the wait, the empty list
    // could just mean that the process had not written yet.
    Sleep(300);
    EXPECT_TRUE(installer().calls().empty()) << c.what << ": the installer was started";
    // The check leaves a fresh stamp. If it stayed, the automatic check of the next row would not
    // be due and would ask nothing.
    fs::remove(updates() / "last-check.txt");
  }
}

TEST_F(UpdateRun, ADownloadThatIsNotThePublishedFileLeavesNothing) {
  REQUIRE_DISPLAY();
  // 64 times "a" has the form of a digest, so the release is accepted and offered; it fails only
  // when the finished download is compared.
  publish(fixturePath("fake_child.exe"), "files", std::string(64, 'a'));
  BoxDriver closeFailureBox([](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); });
  EXPECT_FALSE(checkForUpdates(false, hooks));
  EXPECT_TRUE(logged("The update stopped: the download is not the published file (SHA-256 " +
                     sha256OfFile(fixturePath("fake_child.exe").wstring()) + ", expected " + std::string(64, 'a') +
                     ")"));
  // Neither the installer nor a partial file may remain, only the stamp that the check wrote.
  EXPECT_EQ(updateFiles(), std::set<std::string>{"last-check.txt"});
  EXPECT_EQ(progressState().exitCode, 0);
}

TEST_F(UpdateRun, AStoppedUpdateGoesOnWithTheNormalStart) {
  REQUIRE_DISPLAY();
  // The slow route keeps the download running long enough to be stopped in the middle.
  publish(fixturePath("fake_child.exe"), "slow");
  std::ofstream(folder.path() / "vantor_dozovi.exe") << "the built game";
  const std::string route = installerRoute;
  // The user's part needs a thread of its own, as runLauncher keeps this one busy with the window.
  // It waits until the installer is requested, at most 1000 x 10 ms, and a little longer so that
  // the download is under way. Then it closes the window and answers Yes to the question that
  // follows. The route is copied, so the thread does not touch the fixture.
  std::thread user([route] {
    for (int i = 0; i < 1000 && requestsFor(route) == 0; ++i) Sleep(10);
    Sleep(200);
    PostMessageW(static_cast<HWND>(progressState().window.load()), WM_CLOSE, 0, 0);
    HWND box = waitForWindow(L"VantorDozoviThemedBox", GetCurrentProcessId());
    if (box) PostMessageW(box, WM_COMMAND, MAKEWPARAM(kResultYes, 0), 0);
  });
  LauncherHooks launcher;
  int gameStarts = 0;
  launcher.box = [](const std::wstring&, const std::wstring&, unsigned) { return kResultOk; };
  launcher.claimSingleInstance = [] { return true; };
  // The real check with the fixture's hooks, run from within the launcher's own flow, so that what
  // happens after a stopped update is tested too.
  launcher.checkForUpdates = [this](bool interactive) { return checkForUpdates(interactive, hooks); };
  launcher.isGameBuilt = [] { return true; };
  // Only the first start succeeds, and a second one would still be counted below.
  launcher.startGame = [&gameStarts] { return ++gameStarts == 1; };
  EXPECT_EQ(runLauncher({folder.file(L"Vantor Deveda.exe")}, folder.file(L"Vantor Deveda.exe"), launcher), 0);
  // Joined before the test ends: destroying a thread that is still joinable ends the whole
  // process.
  user.join();
  EXPECT_EQ(gameStarts, 1);
  EXPECT_TRUE(logged("The update stopped: stopped"));
  // The stop was meant for the update only. Left set, it would still stand after the launcher had
  // gone on to the game.
  EXPECT_FALSE(progressState().stop);
  EXPECT_EQ(updateFiles(), std::set<std::string>{"last-check.txt"});
}
