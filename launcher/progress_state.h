#pragma once
// The one record that the build (or update) worker thread and the progress
// window share. The worker writes it and posts two private messages; the
// window only reads it and draws.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

// Private window messages of the progress window.
constexpr unsigned kRefreshMessage = 0x8000 + 1;         // WM_APP + 1, wParam 0
constexpr unsigned kWorkerFinishedMessage = 0x8000 + 2;  // WM_APP + 2, wParam 1 success / 0 failure

// The window shows at most this many of the last logged lines.
constexpr std::size_t kLogRingLines = 14;

struct ProgressState {
  // per run, written before the other side reads them
  int totalWeight = 0;  // 180 for a build, 1 for an update
  int dpi = 96;         // system DPI at window creation

  // guarded by `lock` (the state lock)
  std::mutex lock;
  std::wstring status = L"Starting";
  int perMille = 0;                  // progress bar, 0..1000
  std::deque<std::string> logRing;   // UTF-8, oldest first, at most kLogRingLines
  std::string lastError;             // UTF-8 sentence of the last failed run
  std::string failedStepId;          // id of the step that failed

  // handles kept opaque here (HWND, HANDLE) so that no header needs <windows.h>
  std::atomic<void*> window{nullptr};  // null while there is no progress window
  void* job = nullptr;                 // job object of the build children

  // flags shared between the threads
  std::atomic<bool> stop{false};     // the user confirmed stopping
  std::atomic<bool> running{false};  // a worker is running
  std::atomic<bool> refresh{false};  // a refresh message is already posted
  bool noStart = false;              // do not start the game after a build
  bool updateMode = false;           // the window runs the update worker
  std::atomic<int> exitCode{0};      // what the launcher returns

  // per step, written by the worker alone
  int doneWeight = 0;           // weights of the steps finished in this run
  int currentWeight = 0;        // weight of the step under way
  std::int64_t startTime = 0;   // steady clock of the run's start, nanoseconds
};

// The process-wide record.
ProgressState& progressState();

// Asks the progress window to redraw. Any number of calls between two
// redraws post a single refresh message: the refresh flag is set here and
// cleared by the window when it redraws. Does nothing without a window.
void notifyWindow();
