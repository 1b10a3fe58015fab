#pragma once
// A small ISO9660 reader over any random-access byte source: the primary
// volume descriptor, the directory tree and the boot line of SYSTEM.CNF.
// Every size read from the image is bounded by the image's length before it
// is used, so a damaged or crafted image is refused, never trusted.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

constexpr std::uint64_t kIsoSectorSize = 2048;
constexpr std::uint32_t kIsoVolumeDescriptorSector = 16;
// Directories deeper than this are not read (33 levels counting the root).
constexpr int kIsoMaxDepth = 32;
// Caps on what a damaged image can make the reader allocate. A disc's
// directories are a few kilobytes, its whole tree a few thousand entries.
constexpr std::uint32_t kIsoMaxDirectoryBytes = 16u << 20;
constexpr std::size_t kIsoMaxEntries = 1u << 20;

struct IsoEntry {
  std::uint32_t startSector = 0;  // logical block number of the extent
  std::uint32_t size = 0;         // bytes
  bool directory = false;
};

// Random access to the image: `read` fills `count` bytes at `offset` and
// returns true only when all of them were read. `length` is the image size.
struct IsoSource {
  std::uint64_t length = 0;
  std::function<bool(std::uint64_t offset, char* buffer, std::size_t count)> read;
};

// Normalised path -> entry, for every file and directory of the image.
using IsoPathMap = std::unordered_map<std::string, IsoEntry>;

// "cdrom0:\SYSTEM.CNF;1", "system.cnf" and "/System.Cnf." all give
// "system.cnf"; a nested file is "dir/sub/name.ext".
std::string normaliseIsoPath(std::string_view path);

// True when the 2048 bytes hold a primary volume descriptor (type 1, "CD001").
bool isPrimaryVolumeDescriptor(const char* sector);

// True when [start sector, + size bytes) lies inside an image of `length`.
bool isoExtentInside(std::uint32_t sector, std::uint32_t size, std::uint64_t length);

// Indexes one directory and, recursively, its subdirectories into `map`.
// Each directory extent is read once (`visited`), which also breaks loops;
// extents outside the image or above the cap are left out, and so are
// malformed records (a name that runs past its record, an empty name).
void walkIsoDirectory(const IsoSource& source, std::uint32_t sector, std::uint32_t size,
                      const std::string& parent, std::unordered_set<std::uint32_t>& visited,
                      int depth, IsoPathMap& map);

// Reads the volume descriptor at sector 16 and indexes the whole tree.
// False with `error` set when the image has no primary volume descriptor or
// its root directory lies outside the image.
bool indexIsoImage(const IsoSource& source, IsoPathMap& map, std::string* error);

// The boot program's name from the text of SYSTEM.CNF: what follows the
// first separator after the colon of the first "BOOT2", up to a semicolon or
// a line end. Empty when the text has no such line.
std::string bootNameFromSystemCnf(std::string_view text);
