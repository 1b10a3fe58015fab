// What the network tests share: the addresses of the two local servers
// that the test wrapper started, the folder they serve, and the tests'
// tar.exe in the system folder.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "test_folder.h"
#include "text_utf.h"

// "http://127.0.0.1:port" + route of the first (or second) server.
inline std::wstring serverUrl(const std::string& route, int server = 1) {
  const char* address = std::getenv(server == 1 ? "VD_TEST_HTTP" : "VD_TEST_HTTP2");
  return fromUtf8(std::string("http://") + (address ? address : "127.0.0.1:9") + route);
}

// The folder that both servers serve.
inline std::filesystem::path servedFolder() { return std::filesystem::current_path() / "net-www"; }

inline void serveFile(const std::string& relative, const std::string& bytes) {
  const std::filesystem::path path = servedFolder() / std::filesystem::u8path(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// How many requests the servers have had whose target starts with `prefix`.
inline int requestsFor(const std::string& prefix) {
  std::ifstream in(servedFolder() / "requests.log");
  std::string server, target;
  int count = 0;
  while (in >> server >> target) count += target.rfind(prefix, 0) == 0;
  return count;
}

inline bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Wine has no tar.exe: the tests' own goes into the prefix's system folder.
// On Windows the system's own is used.
inline void provideTar() {
  if (!underWine()) return;
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  std::filesystem::copy_file(fixturePath("net/tar.exe"), std::filesystem::path(system) / "tar.exe",
                             std::filesystem::copy_options::overwrite_existing);
}

// "digest  name" lines that hashlib wrote beside the tool archives.
inline std::map<std::string, std::string> toolArchiveDigests() {
  std::ifstream in(servedFolder() / "tools" / "digests.txt");
  std::map<std::string, std::string> digests;
  std::string digest, name;
  while (in >> digest >> name) digests[name] = digest;
  return digests;
}
