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

#include "iso9660.h"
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

// The reader's view of an image in memory; `bytesRead` (when given) adds up
// what was read.
inline IsoSource memorySource(const std::string& image, std::uint64_t* bytesRead = nullptr) {
  return {image.size(), [&image, bytesRead](std::uint64_t offset, char* buffer, std::size_t count) {
            if (offset > image.size() || count > image.size() - offset) return false;
            std::memcpy(buffer, image.data() + offset, count);
            if (bytesRead) *bytesRead += count;
            return true;
          }};
}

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
inline Extent rootExtent(const std::string& image) { return {le32At(image, kPvd + 158), le32At(image, kPvd + 166)}; }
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

// A directory record (both byte orders filled, as a real image has them).
inline std::string directoryRecord(std::uint32_t sector, std::uint32_t size, bool directory, std::string_view name) {
  std::string record(33 + name.size() + (name.size() % 2 == 0 ? 1 : 0), '\0');
  record[0] = static_cast<char>(record.size());
  putLe32(record, 2, sector);
  putLe32(record, 10, size);
  for (int i = 0; i < 4; ++i) {
    record[6 + i] = static_cast<char>(sector >> (24 - 8 * i));
    record[14 + i] = static_cast<char>(size >> (24 - 8 * i));
  }
  record[25] = directory ? 0x02 : 0x00;
  record[32] = static_cast<char>(name.size());
  std::memcpy(&record[33], name.data(), name.size());
  return record;
}

// Hand-made image of the kind that tied up the disc check: a root directory
// (sector 18) listing `count` subdirectories whose extents all claim
// `extentBytes` and start one sector apart, so they overlap each other and
// the root. Each is a distinct extent, so "read each directory once" alone
// would still read count x extentBytes.
inline std::string overlappingDirectoriesImage(int count, std::uint32_t extentBytes) {
  constexpr std::uint32_t rootSector = 18;
  std::string root;
  for (int i = 0; i < count; ++i) {
    std::string name = "D" + std::to_string(i);
    std::string record = directoryRecord(rootSector + 1 + i, extentBytes, true, name);
    if (root.size() % 2048 + record.size() > 2048) root.resize((root.size() / 2048 + 1) * 2048, '\0');
    root += record;
  }
  const std::uint64_t length = std::uint64_t(rootSector + 1 + count) * 2048 + extentBytes;
  std::string image(length, '\0');
  image[kPvd] = 1;
  std::memcpy(&image[kPvd + 1], "CD001", 5);
  image[kPvd + 6] = 1;
  const std::string rootRecord =
      directoryRecord(rootSector, static_cast<std::uint32_t>(root.size()), true, std::string_view("\0", 1));
  std::memcpy(&image[kPvd + 156], rootRecord.data(), rootRecord.size());
  std::memcpy(&image[std::size_t(rootSector) * 2048], root.data(), root.size());
  return image;
}

// Hand-made image of folders nested `depth` levels, each named with
// `nameLength` letters, the deepest holding `leafFiles` empty files: every
// file's path repeats all the long folder names.
inline std::string deepFolderImage(int depth, std::size_t nameLength, int leafFiles) {
  constexpr std::uint32_t rootSector = 18;
  std::string leaf;
  for (int i = 0; i < leafFiles; ++i) {
    std::string record = directoryRecord(0, 0, false, "F" + std::to_string(i));
    if (leaf.size() % 2048 + record.size() > 2048) leaf.resize((leaf.size() / 2048 + 1) * 2048, '\0');
    leaf += record;
  }
  const std::uint32_t leafSector = rootSector + depth;
  std::string image(std::size_t(leafSector) * 2048 + leaf.size(), '\0');
  image[kPvd] = 1;
  std::memcpy(&image[kPvd + 1], "CD001", 5);
  image[kPvd + 6] = 1;
  const std::string rootRecord = directoryRecord(rootSector, 2048, true, std::string_view("\0", 1));
  std::memcpy(&image[kPvd + 156], rootRecord.data(), rootRecord.size());
  // Folder n (the root is 0) lists folder n + 1 in the sector after its own.
  for (int n = 0; n < depth; ++n) {
    const std::uint32_t child = rootSector + 1 + n;
    const bool last = n + 1 == depth;
    const std::string record = directoryRecord(child, last ? static_cast<std::uint32_t>(leaf.size()) : 2048, true,
                                               std::string(nameLength, static_cast<char>('A' + n % 26)));
    std::memcpy(&image[std::size_t(rootSector + n) * 2048], record.data(), record.size());
  }
  std::memcpy(&image[std::size_t(leafSector) * 2048], leaf.data(), leaf.size());
  return image;
}
