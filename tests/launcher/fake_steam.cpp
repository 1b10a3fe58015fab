// A stand-in for Steam's program in the launcher tests, placed as
// "steam.exe" in a fake Steam folder. Every start appends its command line
// to "<own path>.calls".
//
// Started without "-shutdown" it stays up, like Steam, until a later start
// with "-shutdown" asks it to end (through the file "<own path>.shutdown").
// Like Steam it keeps the shortcut lists that it found at its start and
// writes them back when it ends, so a change made while it runs is lost.
// It ends by itself after two minutes in case a test forgets it.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t own[32768] = {};
  GetModuleFileNameW(nullptr, own, 32768);
  const fs::path self(own);
  const std::wstring commandLine = GetCommandLineW();
  {
    std::string line(WideCharToMultiByte(CP_UTF8, 0, commandLine.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, commandLine.c_str(), -1, line.data(), static_cast<int>(line.size()), nullptr,
                        nullptr);
    line.back() = '\n';  // in place of the terminating zero
    std::ofstream(fs::path(self.wstring() + L".calls"), std::ios::binary | std::ios::app) << line;
  }
  const fs::path shutdown(self.wstring() + L".shutdown");
  if (commandLine.find(L"-shutdown") != std::wstring::npos) {
    std::ofstream(shutdown) << "1";
    return 0;
  }

  std::map<fs::path, std::string> lists;
  std::error_code error;
  for (fs::directory_iterator it(self.parent_path() / "userdata", error), end; !error && it != end;
       it.increment(error)) {
    const fs::path list = it->path() / "config" / "shortcuts.vdf";
    if (fs::is_regular_file(list)) lists[list] = readBytes(list);
  }
  for (int i = 0; i < 2400 && !fs::exists(shutdown); ++i) Sleep(50);
  fs::remove(shutdown, error);
  for (const auto& [path, bytes] : lists) std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return 0;
}
