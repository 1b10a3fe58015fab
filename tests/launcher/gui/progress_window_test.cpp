// The progress window under Wine: the test thread runs the window's message
// loop; a driver thread plays the user by posting messages, because
// synthetic key presses need a window manager.
#include "progress_window.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "build_pipeline.h"
#include "gui_driver.h"
#include "install_log.h"
#include "../iso_image_fixture.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_state.h"

namespace {

// Polls until `done` holds; fails the test after 30 s so that a window that
// never reaches the state ends the test instead of hanging it.
bool waitFor(const std::function<bool()>& done, const char* what) {
  // 3000 rounds of 10 ms make the 30 s, which is a lower bound, as Sleep and `done` may take
  // longer. The check comes before the sleep, so a state already reached costs no delay.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  // Records a failure without ending anything. The caller goes on, which matters on the driver
  // thread: it has to run to its end so that run() can join it.
  ADD_FAILURE() << "gave up waiting for " << what;
  return false;
}

// Read from the driver thread, the text comes by way of a message to the window's own thread, so
// this waits until the loop there answers. The zeroed buffer makes a failed read an empty string,
// and text beyond 4095 characters is cut.
std::wstring textOf(HWND window) {
  wchar_t text[4096] = {};
  GetWindowTextW(window, text, 4096);
  return text;
}

// The window's children in creation order.
enum Child { kTitle, kNote, kStatus, kBar, kTime, kLog, kRetry, kOpenLog, kCancel };
// The enum values are positions among the siblings: kBar is 3, so three steps from the first
// child. A control added or moved in the window needs the same change in the enum. Yields null
// when there are too few children.
HWND child(HWND window, Child which) {
  HWND c = GetWindow(window, GW_CHILD);
  for (int i = 0; c && i < which; ++i) c = GetWindow(c, GW_HWNDNEXT);
  return c;
}

// Null before the window exists and again after it has closed, so callers fetch the handle once
// and keep it.
HWND progressWindow() { return static_cast<HWND>(progressState().window.load()); }
// Matches the class alone, with any caption, so a box left open by an earlier step would be taken
// for the next one.
HWND themedBoxWindow() { return FindWindowW(L"VantorDozoviThemedBox", nullptr); }

// Answers the next themed box with `button` and returns its caption.
std::wstring answerBox(int button) {
  HWND box = nullptr;
  // The handle can exist before the box is shown, so both are awaited; the assignment inside the
  // condition keeps the handle for the lines below.
  if (!waitFor([&] { return (box = themedBoxWindow()) != nullptr && IsWindowVisible(box); }, "a message box"))
    return {};
  std::wstring caption = textOf(box);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, 0), 0);
  // Without this wait a second answerBox() could find the same, closing box again.
  waitFor([&] { return !IsWindow(box); }, "the message box to close");
  return caption;
}

// A worker stand-in that the driver releases.
struct Gate {
  // Opens once and is not closed again, so wait() returns at once if the driver came first. Each
  // held run therefore needs a Gate of its own.
  std::atomic<bool> open{false};
  void wait() {
    while (!open) Sleep(5);
  }
};

class ProgressWindow : public testing::Test {
 protected:
  // These are globals that outlive a test, so each test starts by setting them again. With noStart
  // set, a build that succeeds ends the run without the startGame hook, which only the retry test
  // supplies.
  void SetUp() override {
    launcherDir = folder.wide();
    discImagePath = L"C:\\images\\old.iso";
    hardwareNoteText = L"Hardware check passed: x86-64; 16 GB; Test adapter";
    ProgressState& state = progressState();
    state.updateMode = false;
    state.noStart = true;
    state.job = nullptr;
  }
  // Runs the window on this thread while `drive` plays the user.
  bool run(ProgressWindowHooks hooks, const std::function<void()>& drive) {
    // The driver starts first because runProgressWindow() does not return until the window is
    // done. It waits for the handle and for `running`, so `drive` never meets a window whose build
    // has not begun. Capturing by reference holds because the thread is joined before this method
    // returns.
    std::thread driver([&] {
      if (waitFor([] { return progressWindow() != nullptr && progressState().running; }, "the window")) drive();
    });
    const bool shown = runProgressWindow(GetModuleHandleW(nullptr), std::move(hooks));
    driver.join();
    return shown;
  }
  TestFolder folder{"window"};
};

// The worker sends its updates faster than anyone could read them and then stays at `release`, so
// that the driver compares the window with the last state and not with a passing one.
TEST_F(ProgressWindow, ShowsTheFinalStateOfABurstOfUpdates) {
  REQUIRE_DISPLAY();
  Gate burstDone, release;
  // One character over the limit and exactly at it: 301 are cut to 300 and get three dots, 300
  // stay whole.
  std::string longLine(301, 'x'), exactLine(300, 'y');
  ProgressWindowHooks hooks;
  hooks.runBuild = [&] {
    ProgressState& state = progressState();
    // The current step carries the whole weight, so its last progress, 40 / 80 = 0.5, is also the
    // total: (0 + 180 * 0.5) / 180. The bar then stands at 500.
    state.totalWeight = 180;
    state.doneWeight = 0;
    state.currentWeight = 180;
    for (int i = 1; i <= 40; ++i) {
      setStatus(L"Step " + std::to_wstring(i));
      setProgress(i / 80.0);
      logLine("line " + std::to_string(i));
    }
    logLine(longLine);
    logLine(exactLine);
    burstDone.open = true;
    release.wait();
    return true;
  };
  std::wstring expectedLog;
  // The log shows 14 lines: the two long ones and the 12 before them, 29 to 40. Lines are parted
  // by breaks, with none after the last.
  for (int i = 29; i <= 40; ++i) expectedLog += L"line " + std::to_wstring(i) + L"\r\n";
  expectedLog += std::wstring(300, L'x') + L"...\r\n" + std::wstring(300, L'y');

  EXPECT_TRUE(run(hooks, [&] {
    HWND window = progressWindow();
    EXPECT_EQ(textOf(window), L"Vantor Deveda: building the game");
    EXPECT_EQ(textOf(child(window, kTitle)), L"Building Vantor Deveda from your disc");
    EXPECT_EQ(textOf(child(window, kNote)), hardwareNoteText);
    EXPECT_FALSE(IsWindowVisible(child(window, kRetry)));
    burstDone.wait();
    waitFor([&] { return textOf(child(window, kLog)) == expectedLog; }, "the last log lines");
    // Looks redundant after the wait, but on failure it prints both texts, where waitFor() only
    // names what it waited for.
    EXPECT_EQ(textOf(child(window, kLog)), expectedLog);
    EXPECT_EQ(textOf(child(window, kStatus)), L"Step 40");
    EXPECT_EQ(SendMessageW(child(window, kBar), PBM_GETPOS, 0, 0), 500);
    // Has to stay last: once released the build succeeds, the window closes and its controls are
    // gone.
    release.open = true;
  }));
  EXPECT_EQ(progressState().exitCode, 0);
  EXPECT_EQ(progressState().window.load(), nullptr);
  std::lock_guard<std::mutex> guard(progressState().lock);
  EXPECT_EQ(progressState().logRing.back().rfind("=== Built in ", 0), 0u);
}

TEST_F(ProgressWindow, StoppingAsksFirstAndEndsWithoutAFailureMessage) {
  REQUIRE_DISPLAY();
  Gate release;
  ProgressWindowHooks hooks;
  hooks.runBuild = [&] {
    while (!progressState().stop) Sleep(5);  // a child that the job kills
    // Keeps the worker alive after the stop request, so that the driver can look at the window
    // while it is still stopping.
    release.wait();
    std::lock_guard<std::mutex> guard(progressState().lock);
    progressState().lastError = "stopped";
    progressState().failedStep = "build";
    return false;
  };
  EXPECT_TRUE(run(hooks, [&] {
    HWND window = progressWindow();
    PostMessageW(window, WM_CLOSE, 0, 0);  // the title bar's close button
    EXPECT_EQ(answerBox(IDNO), L"Vantor Deveda");
    // Answering No must leave the build untouched: no stop flag, the window still there, the
    // worker still running. The second request, through the button, is then confirmed.
    EXPECT_FALSE(progressState().stop);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(progressState().running);

    PostMessageW(window, WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), 0);  // Cancel
    EXPECT_EQ(answerBox(IDYES), L"Vantor Deveda");
    waitFor([&] { return textOf(child(window, kStatus)) == L"Stopping..."; }, "Stopping...");
    EXPECT_TRUE(progressState().stop);
    EXPECT_FALSE(IsWindowEnabled(child(window, kCancel)));
    EXPECT_TRUE(IsWindow(window));  // the window waits for the worker
    release.open = true;
  }));
  EXPECT_EQ(progressState().exitCode, 1);
  EXPECT_EQ(themedBoxWindow(), nullptr);
}

TEST_F(ProgressWindow, RetryCarriesOnAndAsksForTheDiscAfterADiscFailure) {
  REQUIRE_DISPLAY();
  // Each row fails once in `failedStep`, is retried and then succeeds. The exit code depends on
  // what follows: 0 if the game starts or is not wanted, 3 if startGame returns false.
  struct Case {
    const char* failedStep;
    bool noStart;
    bool gameStarts;
    int chooserCalls;  // "disc": the first choice is cancelled, the second taken
    int gameStartCalls;
    int exitCode;
  } cases[] = {
      {"disc", false, true, 2, 1, 0},
      {"build", false, true, 0, 1, 0},
      {"build", false, false, 0, 1, 3},
      {"install", true, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failedStep);
    progressState().noStart = c.noStart;
    discImagePath = L"C:\\images\\old.iso";
    // Atomic because the hooks count while the driver reads.
    std::atomic<int> runs{0}, chooserCalls{0}, gameStartCalls{0};
    // The first run is held until the driver has seen it running: a stand-in
    // that fails at once would otherwise be over before the driver looks.
    Gate firstRunSeen;
    ProgressWindowHooks hooks;
    hooks.runBuild = [&] {
      if (++runs == 1) {
        firstRunSeen.wait();
        std::lock_guard<std::mutex> guard(progressState().lock);
        progressState().lastError = "The stand-in failed";
        progressState().failedStep = c.failedStep;
        return false;
      }
      return true;
    };
    hooks.chooseDiscImage = [&](void* owner, const std::wstring& current) -> std::wstring {
      EXPECT_EQ(owner, progressWindow());
      // Holds for both calls, since a cancelled choice, the empty string, leaves the old path in
      // place.
      EXPECT_EQ(current, L"C:\\images\\old.iso");
      return ++chooserCalls == 1 ? L"" : L"C:\\images\\kestrune.iso";
    };
    hooks.startGame = [&](void* owner) {
      EXPECT_EQ(owner, progressWindow());
      ++gameStartCalls;
      return c.gameStarts;
    };
    EXPECT_TRUE(run(hooks, [&] {
      HWND window = progressWindow();
      firstRunSeen.open = true;
      EXPECT_EQ(answerBox(IDOK), L"Vantor Deveda: the build stopped");
      // Already set while the window waits for Retry or Close; a successful second run replaces
      // it.
      EXPECT_EQ(progressState().exitCode, 2);
      EXPECT_TRUE(IsWindowVisible(child(window, kRetry)));
      EXPECT_EQ(textOf(child(window, kCancel)), L"Close");
      if (c.chooserCalls == 2) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), 0);
        // The second click must come after the first choice was cancelled, or the count of 1 could
        // not be observed.
        waitFor([&] { return chooserCalls == 1; }, "the disc image chooser");
        EXPECT_EQ(runs, 1);  // cancelled: nothing else happens
      }
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), 0);
    }));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(chooserCalls, c.chooserCalls);
    EXPECT_EQ(gameStartCalls, c.gameStartCalls);
    EXPECT_EQ(progressState().exitCode, c.exitCode);
    if (c.chooserCalls == 2) {
      EXPECT_EQ(discImagePath, L"C:\\images\\kestrune.iso");
      // The image taken on the second call is also saved, as one line ending in CR LF.
      EXPECT_EQ(readBytes(folder.path() / "settings.ini"), "iso=C:\\images\\kestrune.iso\r\n");
    } else {
      EXPECT_EQ(discImagePath, L"C:\\images\\old.iso");
    }
  }
}

}  // namespace
