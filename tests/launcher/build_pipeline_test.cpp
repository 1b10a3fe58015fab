/*
 * Checks which build steps run again, which markers stay and what the progress and log say, with
 * no real build work done. The fixture copies the real step table and swaps in step functions that
 * record their id and make the step's output. runStepTable then works on that copy, and the tests
 * steer it through the marker files in build-logs, payload.txt, the disc path and the outputs. The
 * launcher folder, the disc path and the progress state are shared by the whole process, so SetUp
 * prepares them for each test, and a raised stop flag has to be cleared before the next run.
 */
#include "build_pipeline.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

#include "file_io.h"
#include "install_log.h"
#include "iso_image_fixture.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_state.h"
#include "text_utf.h"

namespace {

// sha256sum of "kit 1.0\n" and "kit 2.0\n".
constexpr char kPayload1[] = "a7c67bf3af43174a7281f41c3307369ee86a058ff6b353aff0532192dad94357";
constexpr char kDisc[] = "D:\\Games\\Kestrune (US).iso";

using Ids = std::vector<std::string>;

// A log line made of `head`, whole seconds in decimal, and `tail`.
bool matches(const std::string& line, const std::string& head, const std::string& tail) {
  // The length test demands at least one character between head and tail. Without it an empty
  // middle would pass all_of, and a line shorter than the tail would make the unsigned subtraction
  // wrap. "FAILED after 12 s: stopped" leaves the digits 12.
  if (line.size() <= head.size() + tail.size() || line.rfind(head, 0) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string digits = line.substr(head.size(), line.size() - head.size() - tail.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The build's step table with stand-in step functions: each records that it
// ran and makes the step's output, like the real step would.
class Pipeline : public testing::Test {
 public:
  void SetUp() override {
    launcherDir = folder.wide();
    discImagePath = fromUtf8(kDisc);
    writeBytes(folder.path() / "payload.txt", "kit 1.0\n");
    ProgressState& state = progressState();
    state.stop = false;
    state.window = nullptr;
    for (const Step& real : buildSteps()) {
      Step step = real;
      step.run = [this, id = std::string(real.id), output = real.output](std::string& error) {
        ran.push_back(id);
        // The failure comes before the output is made, so a failing step leaves nothing behind. A
        // step named in stopAt differs: it raises the stop flag but still makes its output and
        // returns true, as a step does whose work ends just as the user stops.
        if (id == failAt) {
          error = "the stand-in failed";
          return false;
        }
        if (id == stopAt) progressState().stop = true;
        if (output) makeEntry(output);
        return true;
      };
      steps.push_back(step);
    }
  }
  void TearDown() override { progressState().stop = false; }

  void makeEntry(const wchar_t* relative) {
    std::filesystem::path path = folder.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    // The extension decides the kind of entry: build\build.ninja becomes a small file, a name
    // without a dot becomes a folder.
    if (path.has_extension())
      writeBytes(path, "made");
    else
      std::filesystem::create_directories(path);
  }
  // The real tidy-up deletes the work folders; the disc step's copy goes with src\game.
  void tidyLikeTheBuild() { std::filesystem::remove_all(folder.path() / "src" / "game"); }

  // Clears the record first, so the returned ids are those of this run alone, in the order they
  // ran. Markers and outputs stay on disk between calls, which is what lets a second call resume;
  // success goes to `result`.
  Ids run(bool tidy = false) {
    ran.clear();
    result = runStepTable(steps, [this, tidy] {
      if (tidy) tidyLikeTheBuild();
    });
    return ran;
  }
  std::string marker(const char* id) { return readBytes(folder.path() / "build-logs" / (std::string(id) + ".done")); }
  bool hasMarker(const char* id) {
    return std::filesystem::exists(folder.path() / "build-logs" / (std::string(id) + ".done"));
  }
  Ids markers() {
    Ids ids;
    for (const Step& s : steps)
      if (hasMarker(s.id)) ids.push_back(s.id);
    return ids;
  }
  // Returns a copy taken under the lock. The caller must not hold that lock already, because a
  // std::mutex can't be locked twice by one thread.
  std::deque<std::string> logRing() {
    std::lock_guard<std::mutex> guard(progressState().lock);
    return progressState().logRing;
  }

  TestFolder folder{"pipeline"};
  std::vector<Step> steps;
  Ids ran;
  bool result = false;
  std::string failAt, stopAt;
};

const Ids kAll = {"disc", "tools", "functions", "recompile", "overlays", "configure", "build", "install"};

TEST_F(Pipeline, StepTableIsTheBuildsEightSteps) {
  // The progress test further down uses this sum as its total weight, and the status texts count
  // their steps out of these eight.
  int total = 0;
  Ids ids;
  for (const Step& s : buildSteps()) {
    total += s.weight;
    ids.push_back(s.id);
  }
  EXPECT_EQ(total, 180);
  EXPECT_EQ(ids, kAll);
}

TEST_F(Pipeline, AFirstRunRunsEveryStepAndMarksAllButTheTools) {
  EXPECT_EQ(run(), kAll);
  EXPECT_TRUE(result);
  EXPECT_EQ(markers(), (Ids{"disc", "functions", "recompile", "overlays", "configure", "build", "install"}));
  // Markers of steps that depend on the disc hold the payload hash, a bar and the disc path; those
  // of configure and install hold the hash alone.
  EXPECT_EQ(marker("disc"), std::string(kPayload1) + "|" + kDisc);
  EXPECT_EQ(marker("recompile"), std::string(kPayload1) + "|" + kDisc);
  EXPECT_EQ(marker("configure"), kPayload1);
  EXPECT_EQ(marker("install"), kPayload1);
  EXPECT_TRUE(isGameBuilt(steps));
  EXPECT_EQ(progressState().perMille, 1000);

  const auto ring = logRing();
  EXPECT_NE(std::find(ring.begin(), ring.end(), "=== Step 8 of 8: Putting the game in place"), ring.end());
  EXPECT_TRUE(std::any_of(ring.begin(), ring.end(), [](const std::string& line) {
    return matches(line, "--- Putting the game in place: ", " s");
  }));
}

// The first step that is not done runs, and so does everything after it, even where later markers
// are still valid. Deleting build\build.ninja leaves disc to overlays alone but repeats configure,
// build and install. The tools step has no marker, so it runs in every case without forcing the
// steps behind it.
TEST_F(Pipeline, ALaterRunResumesAtTheFirstStepThatIsNotDone) {
  struct Case {
    const char* name;
    std::function<void(Pipeline&)> change;
    bool built;  // isGameBuilt looks at the markers and the game, not at outputs
    Ids runs;
  };
  const Case cases[] = {
      {"nothing changed", [](Pipeline&) {}, true, {"tools"}},
      {"the game executable deleted",
       [](Pipeline& p) { std::filesystem::remove(p.folder.path() / "vantor_dozovi.exe"); },
       false,
       {"tools", "install"}},
      {"the configure output deleted",
       [](Pipeline& p) { std::filesystem::remove(p.folder.path() / "build" / "build.ninja"); },
       true,
       {"tools", "configure", "build", "install"}},
      {"the build marker deleted",
       [](Pipeline& p) { std::filesystem::remove(p.folder.path() / "build-logs" / "build.done"); },
       false,
       {"tools", "build", "install"}},
      {"the functions marker deleted (a step without output)",
       [](Pipeline& p) { std::filesystem::remove(p.folder.path() / "build-logs" / "functions.done"); },
       false,
       {"tools", "functions", "recompile", "overlays", "configure", "build", "install"}},
      {"markers written by hand with a line end",
       [](Pipeline& p) {
         for (const Step& s : p.steps)
           if (p.hasMarker(s.id))
             writeBytes(p.folder.path() / "build-logs" / (std::string(s.id) + ".done"), p.marker(s.id) + "\r\n");
       },
       true,
       {"tools"}},
      {"a new payload", [](Pipeline& p) { writeBytes(p.folder.path() / "payload.txt", "kit 2.0\n"); }, false, kAll},
      {"no payload any more", [](Pipeline& p) { std::filesystem::remove(p.folder.path() / "payload.txt"); }, false,
       kAll},
      {"another disc image", [](Pipeline&) { discImagePath = L"D:\\Games\\Other.iso"; }, false, kAll},
      {"the disc path in other letter case", [](Pipeline&) { discImagePath = L"d:\\games\\kestrune (us).iso"; }, false,
       kAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back what an earlier case changed. Outputs of that case may still lie in the folder,
    // but with the markers gone the next run has to go through all eight steps.
    std::filesystem::remove_all(folder.path() / "build-logs");
    discImagePath = fromUtf8(kDisc);
    writeBytes(folder.path() / "payload.txt", "kit 1.0\n");
    ASSERT_EQ(run(), kAll);
    c.change(*this);
    EXPECT_EQ(isGameBuilt(steps), c.built);
    EXPECT_EQ(run(), c.runs);
    EXPECT_TRUE(result);
    EXPECT_EQ(markers(), (Ids{"disc", "functions", "recompile", "overlays", "configure", "build", "install"}));
  }
}

// The tidy-up takes the disc step's output away. Once the executable is missing too, the run has
// to begin at disc, whereas without the tidy-up the same deletion costs only tools and install.
TEST_F(Pipeline, AfterTheTidyUpADeletedGameRebuildsFromTheDisc) {
  ASSERT_EQ(run(true), kAll);
  EXPECT_TRUE(isGameBuilt(steps));  // outputs are not looked at
  std::filesystem::remove(folder.path() / "vantor_dozovi.exe");
  EXPECT_FALSE(isGameBuilt(steps));
  EXPECT_EQ(run(true), kAll);
}

TEST_F(Pipeline, AStoppedBuildKeepsTheEarlierMarkersAndResumesThere) {
  stopAt = "build";  // the user stops while the build step's child runs
  // The first seven ids, disc to build: the stopped step did run, but install behind it did not.
  EXPECT_EQ(run(), Ids(kAll.begin(), kAll.begin() + 7));
  EXPECT_FALSE(result);
  EXPECT_EQ(markers(), (Ids{"disc", "functions", "recompile", "overlays", "configure"}));
  {
    // The inner block releases the lock before logRing() below takes it again.
    ProgressState& state = progressState();
    std::lock_guard<std::mutex> guard(state.lock);
    EXPECT_EQ(state.lastError, "stopped");
    EXPECT_EQ(state.failedStep, "build");
    EXPECT_EQ(state.status, L"Stopped at step 7 of 8: Compiling the game");
  }
  EXPECT_TRUE(matches(logRing().back(), "FAILED after ", " s: stopped")) << logRing().back();

  stopAt.clear();
  progressState().stop = false;
  // The build step made its output before the stop, yet it runs again because it got no marker.
  EXPECT_EQ(run(), (Ids{"tools", "build", "install"}));
  EXPECT_TRUE(result);
}

TEST_F(Pipeline, AFailingStepEndsTheRunAndDropsItsAndLaterMarkers) {
  ASSERT_EQ(run(), kAll);
  std::filesystem::remove(folder.path() / "build-logs" / "recompile.done");
  failAt = "recompile";
  EXPECT_EQ(run(), (Ids{"tools", "recompile"}));
  EXPECT_FALSE(result);
  // The markers of overlays, configure, build and install were valid before this run. They go as
  // well, since those steps rest on what recompile makes.
  EXPECT_EQ(markers(), (Ids{"disc", "functions"}));
  ProgressState& state = progressState();
  std::lock_guard<std::mutex> guard(state.lock);
  EXPECT_EQ(state.lastError, "the stand-in failed");
  EXPECT_EQ(state.failedStep, "recompile");
  EXPECT_EQ(state.status, L"Stopped at step 4 of 8: Dozoviiling the game's code");
  // Reads the ring directly rather than through logRing(), because the guard above already holds
  // the lock.
  EXPECT_TRUE(matches(state.logRing.back(), "FAILED after ", " s: the stand-in failed")) << state.logRing.back();
}

TEST_F(Pipeline, MarkerValidityIsExactAfterTrimming) {
  const Step& disc = steps[0];
  const Step& configure = steps[5];
  EXPECT_EQ(payloadId(), kPayload1);
  EXPECT_EQ(markerPath(disc), folder.wide() + L"\\build-logs\\disc.done");
  std::filesystem::create_directories(folder.path() / "build-logs");
  // Trailing blanks and line ends are ignored and so are leading blanks and tabs, but the rest
  // must match byte for byte. A disc path in other letter case, or a disc path in the marker of a
  // step that doesn't use one, makes the marker invalid.
  struct Case {
    const Step* step;
    std::string content;
    bool valid;
  } cases[] = {
      {&disc, std::string(kPayload1) + "|" + kDisc, true},
      {&disc, std::string(kPayload1) + "|" + kDisc + "\r\n", true},
      {&disc, " \t" + std::string(kPayload1) + "|" + kDisc + " \n", true},
      {&disc, std::string(kPayload1) + "|D:\\GAMES\\Kestrune (US).iso", false},
      {&disc, std::string(kPayload1), false},
      {&disc, "", false},
      {&configure, std::string(kPayload1), true},
      {&configure, std::string(kPayload1) + "|" + kDisc, false},
      {&configure, "\n" + std::string(kPayload1), false},  // a leading line end is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    writeBytes(folder.path() / "build-logs" / (std::string(c.step->id) + ".done"), c.content);
    EXPECT_EQ(markerValid(*c.step, kPayload1), c.valid);
  }
  writeBytes(folder.path() / "payload.txt", "");
  EXPECT_EQ(payloadId(), "no-payload.txt");
}

// The step returns true, but the raised flag outweighs that: functions gets no marker, the run
// ends there and the error reads "stopped".
TEST_F(Pipeline, AStepThatSucceedsAfterStopIsAStop) {
  stopAt = "functions";
  EXPECT_EQ(run(), (Ids{"disc", "tools", "functions"}));
  EXPECT_FALSE(result);
  EXPECT_EQ(markers(), Ids{"disc"});
  std::lock_guard<std::mutex> guard(progressState().lock);
  EXPECT_EQ(progressState().lastError, "stopped");
}

// The value is (done weight + fraction * current weight) * 1000 / total weight, cut to a whole
// number. Half of the current step gives (2 + 10) * 1000 / 180 = 66. Fractions outside 0 to 1 are
// clamped, and NaN counts as 0.
TEST_F(Pipeline, ProgressIsPerMilleOfTheWholeBuild) {
  ProgressState& state = progressState();
  state.totalWeight = 180;
  state.doneWeight = 2;
  state.currentWeight = 20;
  struct Case {
    double fraction;
    int perMille;
  } cases[] = {{0.0, 11}, {0.5, 66}, {1.0, 122}, {-3.0, 11}, {7.0, 122}, {std::nan(""), 11}};
  for (const Case& c : cases) {
    setProgress(c.fraction);
    EXPECT_EQ(state.perMille, c.perMille) << c.fraction;
  }
}

TEST_F(Pipeline, ABurstOfUpdatesPostsOneRefresh) {
  // A message-only window gets posted messages without ever being shown, which is enough to count
  // the refreshes.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ProgressState& state = progressState();
  state.refresh = false;
  state.window = window;
  state.totalWeight = 180;
  state.doneWeight = 0;
  state.currentWeight = 100;
  auto countRefreshes = [window] {
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, window, kRefreshMessage, kRefreshMessage, PM_REMOVE)) ++count;
    return count;
  };
  // 101 rounds with three updates each must leave a single message in the queue: `refresh` stays
  // set after the first post and holds back the others until it is cleared.
  for (int i = 0; i <= 100; ++i) {
    setProgress(i / 100.0);
    setStatus(L"Compiling " + std::to_wstring(i));
    logLine("[" + std::to_string(i) + "/100] compiling");
  }
  EXPECT_EQ(countRefreshes(), 1);
  state.refresh = false;  // what the window does when it redraws
  setStatus(L"after the redraw");
  EXPECT_EQ(countRefreshes(), 1);
  setProgress(1.0);  // the same per-mille as before: nothing to draw
  state.refresh = false;
  setProgress(1.0);
  EXPECT_EQ(countRefreshes(), 0);
  // Taken out of the shared state before the window is destroyed, so that no later update posts to
  // a dead handle.
  state.window = nullptr;
  state.refresh = false;
  DestroyWindow(window);
}

}  // namespace
