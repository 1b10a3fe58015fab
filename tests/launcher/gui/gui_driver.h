// Drives a window of this or another process from a helper thread the way
// the user would: by posting the messages that keys and the close button
// produce. (Synthetic key presses do not arrive without a window manager.)
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

// Windows need a display (under Wine: DISPLAY with an X server).
inline bool displayAvailable() {
  static const bool available = [] {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe) DestroyWindow(probe);
    return probe != nullptr;
  }();
  return available;
}
#define REQUIRE_DISPLAY() \
  if (!displayAvailable()) GTEST_SKIP() << "needs a display: set DISPLAY (scripts/test-all.sh starts Xvfb)"

// Waits (bounded, to guard against a hang) for a visible top-level window
// of the class, optionally in the given process. Null when none appears.
inline HWND waitForWindow(const wchar_t* className, DWORD processId = 0, int tries = 600) {
  for (int i = 0; i < tries; ++i) {
    for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w;
         w = FindWindowExW(nullptr, w, className, nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (IsWindowVisible(w) && (processId == 0 || pid == processId)) return w;
    }
    Sleep(50);
  }
  return nullptr;
}

// The window that has the keyboard focus in the thread that owns `window`.
inline HWND focusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

inline void postKey(HWND target, WPARAM key) { PostMessageW(target, WM_KEYDOWN, key, 1); }

inline std::wstring windowText(HWND window) {
  wchar_t buffer[512] = {};
  GetWindowTextW(window, buffer, 512);
  return buffer;
}

// Runs `action` on a helper thread once the themed box of this process is
// up and a button has the focus; the caller shows the box meanwhile.
class BoxDriver {
 public:
  explicit BoxDriver(std::function<void(HWND box)> action)
      : thread_([action] {
          HWND box = waitForWindow(L"VantorDozoviThemedBox", GetCurrentProcessId());
          if (!box) return;
          for (int i = 0; i < 600 && !IsChild(box, focusOf(box)); ++i) Sleep(20);
          action(box);
        }) {}
  ~BoxDriver() { thread_.join(); }

 private:
  std::thread thread_;
};
