#pragma once
// A small ISO9660 reader over any random-access byte source: the primary
// volume descriptor, the directory tree and the boot line of SYSTEM.CNF.
// Every size read from the image is bounded by the image's length before it
// is used, so a damaged or crafted image is refused, never trusted.
#include <atomic>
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
// Caps on the work of indexing one image, whatever its directories claim:
// overlapping extents or a flood of records cannot make the walk read more
// than this. A disc's whole tree is well below both.
constexpr std::uint64_t kIsoMaxTreeBytes = 32u << 20;
constexpr std::size_t kIsoMaxRecords = 1u << 20;
// Paths repeat their parents' names, so deep folders with long names could
// make a small tree index into gigabytes of keys: their sum is capped too.
constexpr std::uint64_t kIsoMaxPathBytes = 16u << 20;

struct IsoEntry {
  std::uint32_t startSector = 0;  // logical block number of the extent
  std::uint32_t size = 0;         // bytes
  bool directory = false;
};

// Random access to the image: `read` fills `count` bytes at `offset` and
// returns true only when all of them were read. `length` is the image size.
// When `stop` is set and becomes true, indexing ends early.
struct IsoSource {
  std::uint64_t length = 0;
  std::function<bool(std::uint64_t offset, char* buffer, std::size_t count)> read;
  const std::atomic<bool>* stop = nullptr;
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

// One walk over an image's tree: what it found and the work it has done.
struct IsoWalk {
  IsoWalk(const IsoSource& source, IsoPathMap& map) : source(source), map(map) {}
  const IsoSource& source;
  IsoPathMap& map;
  std::unordered_set<std::uint32_t> visited;  // directory extents read so far
  std::uint64_t bytesRead = 0;
  std::size_t records = 0;
  std::uint64_t pathBytes = 0;
  bool overBudget = false;  // kIsoMaxTreeBytes, kIsoMaxRecords or kIsoMaxPathBytes reached
  bool stopped = false;     // the source's stop flag was seen
  // The first place where the tree could not be read as it stands; empty
  // while every directory and record read was sound.
  std::string damage;
};

// Indexes one directory and, recursively, its subdirectories into the
// walk's map. Each directory extent is read once (`visited`), which also
// breaks loops; extents outside the image or above the cap are left out,
// and so are malformed records (a name that runs past its record, an empty
// name). What is left out, and records that break the directory's layout
// (a length below the minimum or odd, a record that runs past its sector or
// its directory, bytes after a sector's end mark), are noted in `damage`.
// Ends the whole walk once it is over budget or stopped.
void walkIsoDirectory(IsoWalk& walk, std::uint32_t sector, std::uint32_t size, const std::string& parent, int depth);

enum class IsoIndexResult {
  Indexed,
  NotIso9660,  // no primary volume descriptor at sector 16
  Damaged,     // the root lies outside the image, or the tree is beyond the caps
  Stopped,
};

// Reads the volume descriptor at sector 16 and indexes the whole tree. On
// anything but Indexed the map is empty and `error` says why, with the
// offsets involved. On Indexed, `treeDamage` (when given) gets the walk's
// `damage`: the files indexed are then possibly not all the image holds.
IsoIndexResult indexIsoImage(const IsoSource& source, IsoPathMap& map, std::string* error,
                             std::string* treeDamage = nullptr);

// The boot program's name from the text of SYSTEM.CNF: what follows the
// first separator after the colon of the first "BOOT2", up to a semicolon or
// a line end. Empty when the text has no such line.
std::string bootNameFromSystemCnf(std::string_view text);
