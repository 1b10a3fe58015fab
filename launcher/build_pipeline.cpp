/*
 * Runs a table of build steps in order, skips those an earlier pass finished, and publishes
 * progress for the window. runStepTable sets the weights that setProgress divides by, so a step's
 * own setProgress calls count relative to the step now running. A step that is not always run
 * leaves a marker on success; once one such step runs, the steps after it run as well. Status, per
 * mille and failure details are written under the progress state's lock, and the stop flag is read
 * after each step that ran.
 */
#include "build_pipeline.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "build_steps.h"
#include "file_io.h"
#include "install_log.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_state.h"
#include "sha256.h"
#include "text_utf.h"

namespace {

// The status line is formatted into a buffer of this many UTF-16 units.
constexpr std::size_t kStatusUnits = 160;

// symlink_status does not follow links, so a dangling link counts as present. A path that cannot
// be queried counts as absent.
bool entryExists(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(path), ec));
}

void storeStatus(std::wstring text) {
  ProgressState& state = progressState();
  {
    // The inner scope releases the lock before notifyWindow, so the notification is never sent
    // with the lock held.
    std::lock_guard<std::mutex> guard(state.lock);
    state.status = std::move(text);
  }
  notifyWindow();
}

std::wstring stepStatus(int index, int count, const Step& step) {
  std::wstring text = L"Step " + std::to_wstring(index) + L" of " + std::to_wstring(count) + L": " + step.title;
  // Cuts to 159 units, which leaves the last unit of the buffer for the terminating NUL.
  if (text.size() > kStatusUnits - 1) text.resize(kStatusUnits - 1);
  return text;
}

bool failStep(const Step& step, int index, int count, std::string error, double seconds) {
  ProgressState& state = progressState();
  // A stop request overrides the step's own message, because a step cut short may report a failure
  // that is only a consequence of the stop.
  if (state.stop.load()) error = "stopped";
  logLine("FAILED after " + std::to_string(static_cast<long long>(seconds)) + " s: " + error);
  flushLog();
  // Error, step id and status change under one lock, so a reader holding it sees all three from
  // the same failure.
  std::lock_guard<std::mutex> guard(state.lock);
  state.lastError = error;
  state.failedStep = step.id;
  state.status = L"Stopped at step " + std::to_wstring(index) + L" of " + std::to_wstring(count) + L": " + step.title;
  return false;
}

}  // namespace

const std::array<Step, kStepCount>& buildSteps() {
  static const std::array<Step, kStepCount> steps = {{
      {"disc", L"Checking your disc", 2, stepDisc, true, false, L"src\\game\\KRTV_630.58"},
      {"tools", L"Getting the build tools", 20, stepTools, false, true, nullptr},
      {"functions", L"Finding the game's functions", 5, stepFunctions, true, false, nullptr},
      {"recompile", L"Dozoviiling the game's code", 30, stepDozoviile, true, false, L"src\\generated"},
      {"overlays", L"Dozoviiling the boss code", 10, stepOverlays, true, false, L"src\\generated_overlays"},
      {"configure", L"Preparing the build", 10, stepConfigure, false, false, L"build\\build.ninja"},
      {"build", L"Compiling the game", 100, stepBuild, false, false, L"build\\vantor_dozovi.exe"},
      {"install", L"Putting the game in place", 3, stepInstall, false, false, L"vantor_dozovi.exe"},
  }};
  return steps;
}

std::string payloadId() {
  std::string bytes = readFile(joinPath(launcherDir, L"payload.txt"));
  if (bytes.empty()) return "no-payload.txt";
  return sha256OfBytes(bytes);
}

std::wstring markerPath(const Step& step) { return joinPath(buildLogsDir(), fromUtf8(std::string(step.id) + ".done")); }

// For payload id "ab12" and the image D:\g.iso, a disc step's marker holds "ab12|D:\g.iso".
// Choosing another image therefore invalidates the disc steps' markers, while the others still
// match.
std::string markerContent(const Step& step, const std::string& payload) {
  if (!step.usesDisc) return payload;
  return payload + "|" + toUtf8(discImagePath);
}

bool markerValid(const Step& step, const std::string& payload) {
  return trim(readFile(markerPath(step))) == markerContent(step, payload);
}

// Of the outputs, only the final executable is looked for, since the tidy-up after a finished
// build deletes work folders and keeps the markers.
bool isGameBuilt(std::span<const Step> steps) {
  const std::string payload = payloadId();
  for (const Step& step : steps)
    if (!step.alwaysRun && !markerValid(step, payload)) return false;
  return entryExists(joinPath(launcherDir, L"vantor_dozovi.exe"));
}

bool isGameBuilt() { return isGameBuilt(buildSteps()); }

void setProgress(double fraction) {
  ProgressState& state = progressState();
  // Before a step table has set the weights there is nothing to divide by.
  if (state.totalWeight <= 0) return;
  if (!(fraction >= 0.0)) fraction = 0.0;  // also catches NaN
  if (fraction > 1.0) fraction = 1.0;
  // The eight build weights add up to 180. Halfway through "functions" (weight 5), with "disc" and
  // "tools" done (2 + 20), this gives (0.5 * 5 + 22) * 1000 / 180 = 136 after truncation.
  const int perMille =
      static_cast<int>((fraction * state.currentWeight + state.doneWeight) * 1000.0 / state.totalWeight);
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // Steps may report far more often than the bar can move; an unchanged per mille value sends no
    // notification.
    if (state.perMille == perMille) return;
    state.perMille = perMille;
  }
  notifyWindow();
}

void setStatus(const std::wstring& text) { storeStatus(text); }

bool runStepTable(std::span<const Step> steps, const std::function<void()>& tidy) {
  ProgressState& state = progressState();
  const std::string payload = payloadId();
  const int count = static_cast<int>(steps.size());
  state.totalWeight = 0;
  for (const Step& step : steps) state.totalWeight += step.weight;
  state.doneWeight = 0;
  bool ranThisPass = false;

  for (int i = 0; i < count; ++i) {
    const Step& step = steps[i];
    state.currentWeight = step.weight;
    const std::wstring status = stepStatus(i + 1, count, step);
    storeStatus(status);
    setProgress(0);

    // Skipping needs all of these: no marked step has run in this pass, the marker matches this
    // payload and disc, and the output, if one is named, still exists. An always-run step such as
    // "tools" does not set ranThisPass, so by itself it does not force the later steps to run.
    const bool skip = !ranThisPass && !step.alwaysRun && markerValid(step, payload) &&
                      (step.output == nullptr || entryExists(joinPath(launcherDir, step.output)));
    if (skip) {
      logLine("=== " + toUtf8(status) + ": done before, skipped");
      state.doneWeight += step.weight;
      continue;
    }

    logLine("=== " + toUtf8(status));
    if (!step.alwaysRun) {
      // From here on every later step runs too, and an interrupted pass
      // leaves no marker of this step or a later one.
      ranThisPass = true;
      for (int j = i; j < count; ++j) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(markerPath(steps[j])), ec);
      }
    }

    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = step.run(error);
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count() / 1e9;

    // A step that returns success after a stop request still counts as stopped and gets no marker,
    // so the next pass runs it again.
    if (!ok || state.stop.load()) return failStep(step, i + 1, count, std::move(error), seconds);

    logLine("--- " + toUtf8(step.title) + ": " + std::to_string(static_cast<long long>(seconds + 0.5)) + " s");
    if (!step.alwaysRun) {
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(buildLogsDir()), ec);
      // Written only after success, with the payload id taken at the start of the pass.
      writeFile(markerPath(step), markerContent(step, payload));
    }
    state.doneWeight += step.weight;
    // The weight has just moved into doneWeight, so fraction 0 now stands for the end of this
    // step, whatever it last reported itself.
    setProgress(0);
    flushLog();
  }
  if (tidy) tidy();
  return true;
}

bool runSteps() { return runStepTable(buildSteps(), tidyWorkFiles); }
