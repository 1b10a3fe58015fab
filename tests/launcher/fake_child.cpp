// A stand-in for the build's child programs (Python, CMake, the recompiler)
// and for the game in the launcher tests. Copied in under their names, it
// appends what it was given to "<its own path>.calls" and then follows the
// commands of "<its own path>.script", if there is one.
//
// Record (UTF-8, values with '%', CR and LF written as %25, %0D, %0A):
//   call / pid <n> / cwd <folder> / line <command line> / arg <each argument
//   after the program, as the C runtime splits them> / env <each entry> / end
//
// Script, one command a line; "[text] command" runs only when an argument
// contains text:
//   out <text>           write text (with %0D %0A %25) to standard output
//   err <text>           the same to standard error
//   repeat <n> <c>       write n bytes c to standard output
//   sleep <ms>
//   mkdir <path>         create a folder (and its parents), relative to the working folder
//   file <path>          create a small file (and its folders)
//   copyself <path>      copy this program there (and create its folders)
//   grandchild           start this program again; it writes its process id
//                        to "<own path>.grandchild" and sleeps
//   exit <code>          end now with the code (decimal or 0x hexadecimal)
// At the end of the script the program exits with code 0.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void writeTo(DWORD which, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring ownPath() {
  wchar_t path[32768] = {};
  GetModuleFileNameW(nullptr, path, 32768);
  return path;
}

int grandchild(const std::wstring& self) {
  std::ofstream(std::filesystem::path(self + L".grandchild")) << GetCurrentProcessId();
  Sleep(120000);
  return 0;
}

void record(const std::wstring& self, int argc, wchar_t** argv) {
  std::string text = "call\npid " + std::to_string(GetCurrentProcessId()) + "\n";
  wchar_t folder[32768] = {};
  GetCurrentDirectoryW(32768, folder);
  text += "cwd " + escape(utf8(folder)) + "\n";
  text += "line " + escape(utf8(GetCommandLineW())) + "\n";
  for (int i = 1; i < argc; ++i) text += "arg " + escape(utf8(argv[i])) + "\n";
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1)
      text += "env " + escape(utf8(entry)) + "\n";
    FreeEnvironmentStringsW(strings);
  }
  text += "end\n";
  std::ofstream(std::filesystem::path(self + L".calls"), std::ios::binary | std::ios::app) << text;
}

void makeParents(const std::filesystem::path& path) {
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring self = ownPath();
  if (argc == 2 && std::wstring(argv[1]) == L"--grandchild") return grandchild(self);
  record(self, argc, argv);

  std::ifstream script{std::filesystem::path(self + L".script"), std::ios::binary};
  std::string line;
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find("] ");
      if (close == std::string::npos) continue;
      const std::wstring needle = wide(line.substr(1, close - 1));
      bool found = false;
      for (int i = 1; i < argc && !found; ++i) found = std::wstring(argv[i]).find(needle) != std::wstring::npos;
      if (!found) continue;
      line = line.substr(close + 2);
    }
    const size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (command == "out") {
      writeTo(STD_OUTPUT_HANDLE, unescape(rest));
    } else if (command == "err") {
      writeTo(STD_ERROR_HANDLE, unescape(rest));
    } else if (command == "repeat") {
      const size_t space = rest.find(' ');
      writeTo(STD_OUTPUT_HANDLE, std::string(std::strtoul(rest.c_str(), nullptr, 10), rest.at(space + 1)));
    } else if (command == "sleep") {
      Sleep(std::strtoul(rest.c_str(), nullptr, 10));
    } else if (command == "mkdir") {
      std::error_code ignored;
      std::filesystem::create_directories(std::filesystem::path(wide(rest)), ignored);
    } else if (command == "file") {
      const std::filesystem::path path(wide(rest));
      makeParents(path);
      std::ofstream(path, std::ios::binary) << "made by the fake child\n";
    } else if (command == "copyself") {
      const std::filesystem::path path(wide(rest));
      makeParents(path);
      CopyFileW(self.c_str(), path.c_str(), FALSE);
    } else if (command == "grandchild") {
      std::wstring commandLine = L"\"" + self + L"\" --grandchild";
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      if (CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                         &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
      }
    } else if (command == "exit") {
      ExitProcess(static_cast<UINT>(std::strtoul(rest.c_str(), nullptr, 0)));
    }
  }
  return 0;
}
