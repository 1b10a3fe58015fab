/*
 * Keeps the single progress record and wakes the window, which clears the refresh flag before
 * reading the record.
 */
#include "progress_state.h"

#include <windows.h>

ProgressState& progressState() {
  static ProgressState state;
  return state;
}

void notifyWindow() {
  ProgressState& state = progressState();
  void* window = state.window.load();
  if (!window) return;
  if (!state.refresh.exchange(true)) PostMessageW(static_cast<HWND>(window), kRefreshMessage, 0, 0);
}
