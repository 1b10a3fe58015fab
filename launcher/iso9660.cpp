/*
 * Turns an image's directory tree into a flat map from lower-case path to extent. indexIsoImage
 * checks the descriptor, takes the root's place and size from it and starts walkIsoDirectory,
 * which calls itself for each subdirectory. One IsoWalk passes through the whole recursion and
 * carries the work counters, the visited sectors and the first damage. Damage is only noted and
 * leaves a partial map, while a stop or an exceeded cap ends the walk and empties the map.
 * bootNameFromSystemCnf works on text alone.
 */
#include "iso9660.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Directory record: [len][ext-attr len][extent LE:4][BE:4][size LE:4][BE:4]
//                   [date:7][flags][unit][gap][volume seq:4][name len][name...]
constexpr std::size_t kRecordMinLength = 34;
// Extent and size are each stored twice, little-endian first; these offsets point at the
// little-endian copies.
constexpr std::size_t kRecordExtent = 2;
constexpr std::size_t kRecordSize = 10;
constexpr std::size_t kRecordFlags = 25;
constexpr std::size_t kRecordNameLength = 32;
constexpr std::size_t kRecordName = 33;
constexpr unsigned char kFlagDirectory = 0x02;
// Primary volume descriptor: the root directory record starts at byte 156.
constexpr std::size_t kRootRecord = 156;

// Each byte is widened before its shift, so a high byte of 0x80 or more cannot run into the sign
// bit of an int. The bytes 00 08 00 00 give 2048.
std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Only the first fault is kept: later ones often follow from it.
void noteDamage(IsoWalk& walk, const std::string& what) {
  if (walk.damage.empty()) walk.damage = what;
}

std::string describeDirectory(std::uint32_t sector, std::uint32_t size) {
  return "one of its directories (" + std::to_string(size) + " bytes at byte " +
         std::to_string(std::uint64_t(sector) * kIsoSectorSize) + ")";
}

std::string describeRecord(std::uint64_t at) { return "its directory record at byte " + std::to_string(at); }

}  // namespace

// Map keys and lookups must both go through here to match. For "cdrom0:\SYSTEM.CNF;1" the device
// part up to the colon goes first, the leading separator is dropped because `out` is still empty,
// and the semicolon ends the name before its version number.
std::string normaliseIsoPath(std::string_view path) {
  std::size_t colon = path.find(':');
  if (colon != std::string_view::npos) path.remove_prefix(colon + 1);
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == ';') break;
    if (c == '\\' || c == '/') {
      // A run of separators gives one slash, and a leading one gives none.
      if (!out.empty() && out.back() != '/') out.push_back('/');
      continue;
    }
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  // A name without an extension is stored as "NAME.", so one final dot is dropped.
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool isPrimaryVolumeDescriptor(const char* sector) {
  return sector[0] == 1 && std::memcmp(sector + 1, "CD001", 5) == 0;
}

// Testing the offset first keeps the subtraction from wrapping, and nothing is added that could
// overflow. With a length of 4096, sector 1 leaves 2048 bytes: a size of 2048 fits, 2049 does not.
bool isoExtentInside(std::uint32_t sector, std::uint32_t size, std::uint64_t length) {
  std::uint64_t offset = std::uint64_t(sector) * kIsoSectorSize;
  return offset <= length && size <= length - offset;
}

void walkIsoDirectory(IsoWalk& walk, std::uint32_t sector, std::uint32_t size, const std::string& parent, int depth) {
  if (walk.overBudget || walk.stopped) return;
  if (depth > kIsoMaxDepth) return;
  // The sector is remembered before the checks on its size. A directory reached again through
  // another record is not read twice, so its files appear only under the first path that led to
  // it.
  if (!walk.visited.insert(sector).second) return;
  if (size == 0) return;
  if (!isoExtentInside(sector, size, walk.source.length)) {
    noteDamage(walk, describeDirectory(sector, size) + " lies beyond the end of the image (" +
                         std::to_string(walk.source.length) + " bytes)");
    return;
  }
  if (size > kIsoMaxDirectoryBytes) {
    noteDamage(walk, describeDirectory(sector, size) + " is larger than any disc's directory");
    return;
  }
  // The flag is looked at once for each directory about to be read, not for each record.
  if (walk.source.stop && walk.source.stop->load()) {
    walk.stopped = true;
    return;
  }
  // bytesRead never exceeds the cap, so the subtraction cannot wrap. The size is charged before
  // the read, so a failed read uses up budget as well.
  if (size > kIsoMaxTreeBytes - walk.bytesRead) {
    walk.overBudget = true;
    return;
  }
  walk.bytesRead += size;
  std::vector<unsigned char> extent(size);
  const std::uint64_t base = std::uint64_t(sector) * kIsoSectorSize;
  if (!walk.source.read(base, reinterpret_cast<char*>(extent.data()), size)) {
    noteDamage(walk, describeDirectory(sector, size) + " could not be read");
    return;
  }

  // Records lie whole inside one sector and have even lengths; the bytes
  // after a sector's last record are zero. A record that breaks this has a
  // wrong length byte, and the records it covers or cuts off are lost.
  std::size_t p = 0;
  while (p < size) {
    std::size_t length = extent[p];
    // The end of the sector that holds p: p = 2100 gives 1 * 2048 + 2048 = 4096.
    const std::size_t blockEnd = (p / kIsoSectorSize) * kIsoSectorSize + kIsoSectorSize;
    if (length == 0) {  // no more records in this block: go on at the next one
      // The last block is shorter than a sector when the directory's size is not a multiple of
      // 2048.
      const std::size_t end = blockEnd < size ? blockEnd : std::size_t(size);
      for (std::size_t q = p + 1; walk.damage.empty() && q < end; ++q)
        if (extent[q] != 0) {
          noteDamage(walk, "its directory has more bytes after the end mark at byte " + std::to_string(base + p));
          break;
        }
      p = blockEnd;
      continue;
    }
    // With an unusable length the start of the next record is unknown, so the rest of this
    // directory is given up; entries already indexed stay, and the walk goes on in the parent.
    if (length < kRecordMinLength) {
      noteDamage(walk, describeRecord(base + p) + " is only " + std::to_string(length) + " bytes long");
      return;
    }
    if (p + length > size) {
      noteDamage(walk, describeRecord(base + p) + " (" + std::to_string(length) +
                           " bytes) runs past the end of its directory");
      return;
    }
    // These two faults are noted but the record is still used. Testing `damage` first avoids
    // building a text that noteDamage would drop.
    if (walk.damage.empty() && length % 2 != 0)
      noteDamage(walk, describeRecord(base + p) + " has an odd length (" + std::to_string(length) + " bytes)");
    else if (walk.damage.empty() && p + length > blockEnd)
      noteDamage(walk, describeRecord(base + p) + " (" + std::to_string(length) + " bytes) runs into the next sector");
    if (++walk.records > kIsoMaxRecords) {
      walk.overBudget = true;
      return;
    }
    // p moves on before the name is checked, so each `continue` below lands on the next record;
    // recordAt keeps this record's position for the messages.
    const unsigned char* record = extent.data() + p;
    const std::uint64_t recordAt = base + p;
    p += length;

    std::size_t nameLength = record[kRecordNameLength];
    if (nameLength == 0 || kRecordName + nameLength > length) {  // malformed
      noteDamage(walk, describeRecord(recordAt) + (nameLength == 0 ? std::string(" has no name")
                                                                   : " has a name of " + std::to_string(nameLength) +
                                                                         " bytes that does not fit in it"));
      continue;
    }
    const unsigned char* name = record + kRecordName;
    // These records point to the directory itself and to its parent.
    if (nameLength == 1 && (name[0] == 0 || name[0] == 1)) continue;  // "." and ".."

    std::string full(reinterpret_cast<const char*>(name), nameLength);
    if (!parent.empty()) full = parent + "/" + full;
    std::string key = normaliseIsoPath(full);
    if (key.empty()) continue;
    // Counted before the map lookup, so repeated keys use up the budget too.
    walk.pathBytes += key.size();
    if (walk.pathBytes > kIsoMaxPathBytes) {
      walk.overBudget = true;
      return;
    }

    IsoEntry entry{le32(record + kRecordExtent), le32(record + kRecordSize),
                   (record[kRecordFlags] & kFlagDirectory) != 0};
    auto found = walk.map.find(key);
    if (found != walk.map.end()) {
      found->second = entry;  // a later record with the same key wins
    } else {
      if (walk.map.size() >= kIsoMaxEntries) return;
      walk.map.emplace(key, entry);
    }
    // `entry` and `key` are local copies: the recursion adds to the map and may rehash it, which
    // would invalidate `found`.
    if (entry.directory) {
      walkIsoDirectory(walk, entry.startSector, entry.size, key, depth + 1);
      if (walk.overBudget || walk.stopped) return;
    }
  }
}

// `error` must not be null, since the failure paths write to it without a test; `treeDamage` may
// be null.
IsoIndexResult indexIsoImage(const IsoSource& source, IsoPathMap& map, std::string* error, std::string* treeDamage) {
  map.clear();
  if (treeDamage) treeDamage->clear();
  char descriptor[kIsoSectorSize];
  if (!source.read(std::uint64_t(kIsoVolumeDescriptorSector) * kIsoSectorSize, descriptor, sizeof descriptor) ||
      !isPrimaryVolumeDescriptor(descriptor)) {
    *error = "no primary volume descriptor at sector 16";
    return IsoIndexResult::NotIso9660;
  }
  const auto* root = reinterpret_cast<const unsigned char*>(descriptor) + kRootRecord;
  std::uint32_t rootSector = le32(root + kRecordExtent);
  std::uint32_t rootSize = le32(root + kRecordSize);
  // Without its root the image has nothing to index, so this is an error here, while a
  // subdirectory outside the image is only noted as damage.
  if (!isoExtentInside(rootSector, rootSize, source.length)) {
    *error = "its root directory (" + std::to_string(rootSize) + " bytes at byte " +
             std::to_string(std::uint64_t(rootSector) * kIsoSectorSize) + ") lies beyond the end of the image (" +
             std::to_string(source.length) + " bytes)";
    return IsoIndexResult::Damaged;
  }
  IsoWalk walk(source, map);
  walkIsoDirectory(walk, rootSector, rootSize, std::string(), 0);
  if (walk.stopped) {
    map.clear();
    *error = "stopped";
    return IsoIndexResult::Stopped;
  }
  if (walk.overBudget) {
    map.clear();
    *error = "its directories claim more than any disc holds (over " + std::to_string(kIsoMaxTreeBytes) + " bytes, " +
             std::to_string(kIsoMaxRecords) + " records or " + std::to_string(kIsoMaxPathBytes) + " bytes of paths)";
    return IsoIndexResult::Damaged;
  }
  if (treeDamage) *treeDamage = walk.damage;
  return IsoIndexResult::Indexed;
}

// "BOOT2 = cdrom0:\GAME.ELF;1" gives "GAME.ELF". Only the first separator is skipped, so a program
// in a folder keeps it: "cdrom0:\DIR\GAME.ELF;1" gives "DIR\GAME.ELF".
std::string bootNameFromSystemCnf(std::string_view text) {
  if (text.size() <= 4) return {};
  std::size_t boot = text.find("BOOT2");
  if (boot == std::string_view::npos) return {};
  std::size_t colon = text.find(':', boot);
  if (colon == std::string_view::npos) return {};
  std::size_t separator = text.find_first_of("\\/", colon);
  if (separator == std::string_view::npos) return {};
  std::size_t start = separator + 1;
  std::size_t end = text.find_first_of(";\r\n", start);
  if (end == std::string_view::npos) end = text.size();
  return std::string(text.substr(start, end - start));
}
