// Disc image fixtures made by xorriso at build time, and byte patches that
// damage them the way a bad or crafted image would.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "test_folder.h"

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string isoFixture(const std::string& name) { return readBytes(fixturePath("iso/" + name)); }

inline std::uint32_t le32At(const std::string& image, std::size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(image.data() + offset);
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline void putLe32(std::string& image, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<char>(value >> (8 * i));
}

// Where a directory's extent lies: from its record (extent at +2, size at +10).
struct Extent {
  std::uint32_t sector;
  std::uint32_t size;
};
constexpr std::size_t kPvd = 16 * 2048;
inline Extent rootExtent(const std::string& image) {
  return {le32At(image, kPvd + 158), le32At(image, kPvd + 166)};
}
inline Extent extentOf(const std::string& image, std::size_t record) {
  return {le32At(image, record + 2), le32At(image, record + 10)};
}

// Byte offset in the image of the record named exactly `name` (as stored,
// with its version suffix) in the directory at `dir`; throws when absent.
inline std::size_t findRecord(const std::string& image, Extent dir, std::string_view name) {
  std::size_t base = std::size_t(dir.sector) * 2048, p = 0;
  while (p < dir.size) {
    unsigned length = static_cast<unsigned char>(image[base + p]);
    if (length == 0) {
      p = (p / 2048 + 1) * 2048;
      continue;
    }
    unsigned n = static_cast<unsigned char>(image[base + p + 32]);
    if (std::string_view(image.data() + base + p + 33, n) == name) return base + p;
    p += length;
  }
  throw std::runtime_error("no record " + std::string(name));
}
