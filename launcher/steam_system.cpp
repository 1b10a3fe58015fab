/*
 * Wraps the Windows calls for Steam's registry values, its process and its start. Failures come
 * back as empty, zero or false instead of an error code.
 */
#include "steam_system.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

namespace {

const wchar_t kSteamKey[] = L"Software\\Valve\\Steam";

std::wstring readString(const wchar_t* value) {
  wchar_t buffer[520] = {};
  // The size is in bytes, 1040 for 520 characters including the terminator; a longer value makes
  // the call fail and reads as empty.
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, kSteamKey, value, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return {};
  return buffer;
}

}  // namespace

SteamRegistry readSteamRegistry() {
  SteamRegistry registry;
  registry.steamPath = readString(L"SteamPath");
  registry.steamExe = readString(L"SteamExe");
  DWORD user = 0;
  DWORD size = sizeof user;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess", L"ActiveUser", RRF_RT_REG_DWORD,
                   nullptr, &user, &size) == ERROR_SUCCESS)
    registry.activeUser = user;
  return registry;
}

bool isSteamRunning() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is set first.
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
    found = lstrcmpiW(entry.szExeFile, L"steam.exe") == 0;
  CloseHandle(snapshot);
  return found;
}

bool openSteam(const std::wstring& program, const std::wstring& parameters) {
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", program.c_str(),
                                         parameters.empty() ? nullptr : parameters.c_str(), nullptr, SW_SHOWNORMAL);
  // ShellExecuteW returns a number dressed as a handle; values up to 32 are errors.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

void sleepMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }
