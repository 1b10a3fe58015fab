#include "file_io.h"

#include <fstream>
#include <iterator>

// libstdc++ on mingw takes wide paths through std::filesystem::path; the
// streams open without a sharing restriction.
#include <filesystem>

std::string readFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after close: bytes still buffered are written there, and a
  // full disk must not read as success.
  out.close();
  return !out.fail();
}
