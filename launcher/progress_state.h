// The one record shared by the worker thread of a build or update run and
// the progress window. The worker never touches a window: it writes here
// and posts the two private messages below.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

constexpr unsigned kRefreshMessage = 0x8000 + 1;         // WM_APP + 1, wParam 0
constexpr unsigned kWorkerFinishedMessage = 0x8000 + 2;  // WM_APP + 2, wParam 1 ok / 0 failed
constexpr size_t kLogRingLines = 14;

struct ProgressState {
  // Weights of the run: 180 for a build, 1 for an update.
  int totalWeight = 0;
  int dpi = 96;

  // Guards status, perMille, logRing, lastError and failedStep. Never held
  // together with the install log's lock.
  std::mutex lock;
  std::wstring status = L"Starting";
  int perMille = 0;
  std::deque<std::string> logRing;  // last logged lines, oldest first
  std::string lastError;            // UTF-8 sentence of the last failed run
  std::string failedStep;           // id of the step that failed

  // Window and job: HWND and HANDLE kept opaque so this header stays free of
  // the platform headers. The window is null while there is none.
  std::atomic<void*> window{nullptr};
  void* job = nullptr;

  std::atomic<bool> stop{false};     // the user confirmed stopping
  std::atomic<bool> running{false};  // a worker runs
  std::atomic<bool> refresh{false};  // a refresh message is already posted
  bool noStart = false;              // "--no-start"
  bool updateMode = false;           // the window runs the update worker
  std::atomic<int> exitCode{0};

  // Written by one side before the other reads them.
  int doneWeight = 0;
  int64_t startTime = 0;  // steady clock, nanoseconds
  int currentWeight = 0;
};

ProgressState& progressState();

// Asks the window to redraw: sets the refresh flag and posts the refresh
// message only when the flag was clear, so bursts cost one message.
void notifyWindow();
