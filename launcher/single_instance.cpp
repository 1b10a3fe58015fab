/*
 * Keeps one launcher per folder through a named mutex, whose handle stays open in a file-wide
 * variable from claimSingleInstance to releaseSingleInstance.
 */
#include "single_instance.h"

#include <windows.h>

uint64_t fnv1a64Utf16(const std::wstring& text) {
  uint64_t hash = 0xcbf29ce484222325ull;  // offset basis
  for (wchar_t unit : text) {
    // Each unit is fed as two bytes: "A" (0x0041) gives 0x41, then 0x00.
    const unsigned value = static_cast<unsigned>(unit) & 0xFFFF;
    for (unsigned byte : {value & 0xFF, value >> 8}) {
      hash ^= byte;
      hash *= 0x100000001b3ull;  // prime
    }
  }
  return hash;
}

std::wstring instanceMutexName(const std::wstring& folder) {
  return L"Local\\VantorDozoviLauncher-" + std::to_wstring(fnv1a64Utf16(folder));
}

namespace {
HANDLE instanceMutex = nullptr;
}

bool claimSingleInstance(const std::wstring& folder) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, instanceMutexName(folder).c_str());
  // CreateMutexW returns a valid handle even for an existing mutex; only the last error tells the
  // two apart.
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    if (HWND other = FindWindowW(L"VantorDozoviLauncher", nullptr)) {
      SetForegroundWindow(other);
    }
    return false;
  }
  instanceMutex = mutex;
  return true;
}

void releaseSingleInstance() {
  if (instanceMutex) CloseHandle(instanceMutex);
  instanceMutex = nullptr;
}
