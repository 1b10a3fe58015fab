// A fake Steam for the Steam library tests: a Steam folder with account
// folders, its registry values set by the system's own "reg.exe add" (as
// Steam's installer leaves them), and the fake steam.exe (fake_steam.cpp).
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_folder.h"
#include "vdf.h"

// Runs reg.exe with the arguments and waits for it; its exit code, or -1.
inline int runReg(const std::wstring& arguments) {
  std::wstring commandLine = L"reg.exe " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

inline int steamProcessCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    count += lstrcmpiW(entry.szExeFile, L"steam.exe") == 0;
  CloseHandle(snapshot);
  return count;
}

inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void putFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class FakeSteam {
 public:
  // `accounts`: the folder names to create under userdata.
  explicit FakeSteam(const std::vector<std::wstring>& accounts, bool withUserdata = true) {
    std::filesystem::create_directories(folder_.path() / "config");
    if (withUserdata) std::filesystem::create_directories(folder_.path() / "userdata");
    for (const std::wstring& account : accounts) std::filesystem::create_directories(account_(account));
    std::filesystem::copy_file(std::filesystem::current_path() / "fixtures" / "fake_steam.exe", exe());
    registryValue(L"SteamPath", L"REG_SZ", folder_.wide());
  }
  ~FakeSteam() {
    stop();
    runReg(L"delete \"HKCU\\Software\\Valve\" /f");
  }

  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path exe() const { return folder_.path() / "steam.exe"; }
  std::filesystem::path account(const std::wstring& name) const { return account_(name); }
  std::filesystem::path shortcuts(const std::wstring& name) const {
    return account_(name) / "config" / "shortcuts.vdf";
  }
  std::filesystem::path grid(const std::wstring& name) const { return account_(name) / "config" / "grid"; }

  // Sets HKCU\Software\Valve\Steam\<name> (or ...\ActiveProcess for ActiveUser).
  static bool registryValue(const std::wstring& name, const std::wstring& type, const std::wstring& data) {
    const std::wstring key =
        name == L"ActiveUser" ? L"HKCU\\Software\\Valve\\Steam\\ActiveProcess" : L"HKCU\\Software\\Valve\\Steam";
    return runReg(L"add \"" + key + L"\" /v " + name + L" /t " + type + L" /d \"" + data + L"\" /f") == 0;
  }

  void loginUsers(const std::string& text) const { putFile(folder_.path() / "config" / "loginusers.vdf", text); }

  // Starts steam.exe the way the user would; it runs until stopped.
  bool start() const {
    std::wstring commandLine = L"\"" + exe().wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
      return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Up once it has recorded its start.
    const size_t before = calls().size();
    for (int i = 0; i < 500 && calls().size() == before; ++i) Sleep(20);
    return calls().size() > before;
  }

  // Asks a running fake to end and waits (bounded) until no steam.exe runs.
  void stop() const {
    if (steamProcessCount() == 0) return;
    std::ofstream(std::filesystem::path(exe().wstring() + L".shutdown")) << "1";
    for (int i = 0; i < 400 && steamProcessCount() > 0; ++i) Sleep(25);
  }

  // The calls once there are at least n (bounded wait: the shell starts
  // Steam without waiting for it).
  std::vector<std::string> callsAtLeast(size_t n) const {
    for (int i = 0; i < 500 && calls().size() < n; ++i) Sleep(20);
    return calls();
  }

  // The command lines steam.exe was started with (UTF-8), in order.
  std::vector<std::string> calls() const {
    std::ifstream in(std::filesystem::path(exe().wstring() + L".calls"), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path account_(const std::wstring& name) const { return folder_.path() / "userdata" / name; }

  TestFolder folder_{"Steam folder"};
};

// The entries of a shortcuts file as (key, AppName) pairs; "?" when the
// file does not parse.
inline std::vector<std::pair<std::string, std::string>> entriesOf(const std::filesystem::path& file) {
  const std::string bytes = fileBytes(file);
  VdfList list;
  size_t position = 0;
  if (!parseVdf(bytes, position, list) || list.empty()) return {{"?", "?"}};
  std::vector<std::pair<std::string, std::string>> entries;
  for (const VdfNode& entry : list[0].children) {
    const VdfNode* name = findVdfChild(entry.children, "AppName");
    entries.emplace_back(entry.key, name ? name->text : "");
  }
  return entries;
}
