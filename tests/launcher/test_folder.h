// A fresh folder for one test, removed afterwards; and the fixture folder
// that the build writes beside the test's working folder.
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#define VD_TEST_PROCESS_ID ::_getpid()
#else
#include <unistd.h>  // the launcher's file readers are tested natively too
#define VD_TEST_PROCESS_ID ::getpid()
#endif

class TestFolder {
 public:
  explicit TestFolder(const std::string& name) {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vd-launcher-" + name + "-" + std::to_string(VD_TEST_PROCESS_ID) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::wstring wide() const { return path_.wstring(); }
  std::wstring file(const std::wstring& name) const { return (path_ / name).wstring(); }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path fixturePath(const std::string& name) {
  return std::filesystem::current_path() / "fixtures" / name;
}
