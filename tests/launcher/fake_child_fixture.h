// Puts the fake child program (fake_child.cpp) in place under another name,
// gives it a script and reads back what each of its runs was given.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

struct FakeCall {
  unsigned long pid = 0;
  std::string cwd;                // UTF-8
  std::string line;               // the command line as the child received it
  std::vector<std::string> args;  // as the child's C runtime split them
  std::vector<std::string> env;
};

class FakeChild {
 public:
  // Copies the fake to `path` (creating its folders); with `place` false
  // only reads the records of a copy that something else puts there.
  explicit FakeChild(std::filesystem::path path, bool place = true) : path_(std::move(path)) {
    if (!place) return;
    std::filesystem::create_directories(path_.parent_path());
    const std::filesystem::path built = std::filesystem::current_path() / "fixtures" / "fake_child.exe";
    std::filesystem::copy_file(built, path_, std::filesystem::copy_options::overwrite_existing);
  }
  const std::filesystem::path& path() const { return path_; }

  void script(const std::string& text) const {
    std::ofstream(std::filesystem::path(path_.wstring() + L".script"), std::ios::binary) << text;
  }

  std::vector<FakeCall> calls() const {
    std::ifstream in(std::filesystem::path(path_.wstring() + L".calls"), std::ios::binary);
    std::vector<FakeCall> calls;
    std::string line;
    while (std::getline(in, line)) {
      const size_t blank = line.find(' ');
      const std::string key = line.substr(0, blank);
      const std::string value = blank == std::string::npos ? "" : unescape(line.substr(blank + 1));
      if (key == "call") calls.emplace_back();
      if (calls.empty()) continue;
      FakeCall& call = calls.back();
      if (key == "pid") call.pid = std::strtoul(value.c_str(), nullptr, 10);
      if (key == "cwd") call.cwd = value;
      if (key == "line") call.line = value;
      if (key == "arg") call.args.push_back(value);
      if (key == "env") call.env.push_back(value);
    }
    return calls;
  }

  // The process id that the last "grandchild" command's program wrote; 0
  // while there is none.
  unsigned long grandchildPid() const {
    std::ifstream in(std::filesystem::path(path_.wstring() + L".grandchild"));
    unsigned long pid = 0;
    in >> pid;
    return pid;
  }

 private:
  static std::string unescape(const std::string& text) {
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
  std::filesystem::path path_;
};

// Whether the process has ended, waiting at most `guardMs` (a hang guard).
inline bool processEnded(unsigned long pid, DWORD guardMs = 20000) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return true;  // gone already
  const bool ended = WaitForSingleObject(process, guardMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}
