#pragma once
// The eight build steps, their done-markers and the runner that the
// progress window's worker thread executes. A marker in build-logs says that
// a step finished for this installed payload (and, for the steps that read
// the disc, this disc image), so a later start resumes at the first step
// that has not finished.
#include <array>
#include <functional>
#include <span>
#include <string>

// Does the step. On failure it writes an English sentence (UTF-8) into the
// error text, which it receives empty, and returns false.
using StepFunction = std::function<bool(std::string& error)>;

struct Step {
  const char* id;        // names the marker file; stored as the failed step
  const wchar_t* title;  // what the window and the log show
  int weight;            // share of the whole build in the progress bar
  StepFunction run;
  bool usesDisc;          // the marker also holds the disc image path
  bool alwaysRun;         // runs on every pass, never skipped, no marker
  const wchar_t* output;  // relative to launcherDir; must exist to skip; null: none
};

constexpr int kStepCount = 8;

// The build's step table, in the order the steps run.
const std::array<Step, kStepCount>& buildSteps();

// SHA-256 of payload.txt, or "no-payload.txt" when it is missing or empty.
std::string payloadId();
std::wstring markerPath(const Step& step);
std::string markerContent(const Step& step, const std::string& payload);
bool markerValid(const Step& step, const std::string& payload);

// Every step that is not always run has a valid marker, and the game
// executable is in the launcher folder.
bool isGameBuilt();
bool isGameBuilt(std::span<const Step> steps);

// Progress of the current step (0..1) and the status line; both notify the
// progress window.
void setProgress(double fraction);
void setStatus(const std::wstring& text);

// Runs the build steps and, after the last, the tidy-up. True when every
// step ran or was skipped; false after the first failing or stopped step.
bool runSteps();
// The same runner over any step table and tidy-up.
bool runStepTable(std::span<const Step> steps, const std::function<void()>& tidy);
