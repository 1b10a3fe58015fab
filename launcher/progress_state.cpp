#include "progress_state.h"

#include <windows.h>

ProgressState& progressState() {
  static ProgressState state;
  return state;
}

void notifyWindow() {
  ProgressState& s = progressState();
  HWND window = static_cast<HWND>(s.window.load());
  if (window == nullptr) return;
  if (!s.refresh.exchange(true)) PostMessageW(window, kRefreshMessage, 0, 0);
}
