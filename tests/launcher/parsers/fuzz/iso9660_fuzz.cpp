// The disc check's reading of an image: index the tree, then take the boot
// name from SYSTEM.CNF, as the check does before it reads the boot program.
// The input is the image from sector 16 on (the system area before it is
// never read), so that small inputs reach the directories.
//
// Beyond what the reader promises for any input, an image that names its
// boot program is damaged on purpose in the ways that were once taken for
// another disc (SYSTEM.CNF of size 0 or of zero bytes only, a length byte
// of 255 in the root directory): none of them may give the wrong-disc
// sentence.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "disc_identity.h"
#include "fuzz_require.h"
#include "iso9660.h"

namespace {

constexpr std::uint64_t kSystemArea = std::uint64_t(kIsoVolumeDescriptorSector) * kIsoSectorSize;
const std::string kPath = "C:\\disc.iso";

// The image: zeros up to sector 16, then the input. `zeroFrom`/`zeroTo`
// (byte offsets of the image) read as zeros too.
struct Image {
  std::string_view bytes;
  std::uint64_t zeroFrom = 0, zeroTo = 0;
  std::uint64_t bytesRead = 0;

  IsoSource source() {
    const std::uint64_t length = kSystemArea + bytes.size();
    return {length, [this, length](std::uint64_t offset, char* buffer, std::size_t count) {
              if (offset > length || count > length - offset) return false;
              bytesRead += count;
              const std::uint64_t end = offset + count;
              const std::uint64_t zeros = std::min(end, std::max(offset, kSystemArea)) - offset;
              std::memset(buffer, 0, zeros);
              if (count > zeros)
                std::memcpy(buffer + zeros, bytes.data() + (offset + zeros - kSystemArea), count - zeros);
              const std::uint64_t from = std::max(offset, zeroFrom), to = std::min(end, zeroTo);
              if (from < to) std::memset(buffer + (from - offset), 0, to - from);
              return true;
            }};
  }
};

// What the disc check says about an image up to the boot program: the
// sentence, and whether it calls the image another disc.
struct Verdict {
  std::string sentence;
  bool anotherDisc = false;
};

Verdict verdictOf(const IsoSource& source, const IsoPathMap& map, const std::string& treeDamage) {
  if (map.empty())
    return {treeDamage.empty() ? "not a readable disc image" : damagedDiscMessage(treeDamage, kPath), false};
  const DiscBootName boot = readDiscBootName(source, map, treeDamage);
  return {bootNameProblem(boot, kPath), boot.damage.empty() && boot.name != kBootProgramName};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Image image{std::string_view(reinterpret_cast<const char*>(data), size)};
  const IsoSource source = image.source();
  IsoPathMap map;
  std::string error, treeDamage;
  const IsoIndexResult result = indexIsoImage(source, map, &error, &treeDamage);
  require(image.bytesRead <= kIsoSectorSize + kIsoMaxTreeBytes, "the walk read more than its budget");
  require(map.size() <= kIsoMaxEntries, "more entries than the cap");
  if (result != IsoIndexResult::Indexed) {
    require(map.empty(), "a refused image left entries");
    require(!error.empty(), "a refused image without a reason");
    return 0;
  }
  // Normalising is not idempotent ("A/." keys as "a/"), so only this holds.
  for (const auto& [key, entry] : map) require(!key.empty() && key.front() != '/', "an empty or rooted key");

  const Verdict verdict = verdictOf(source, map, treeDamage);
  require(verdict.sentence.size() <= 400, "the sentence is not cut");
  require(isWellFormedUtf8(verdict.sentence), "the sentence is not UTF-8");
  const DiscBootName boot = readDiscBootName(source, map, treeDamage);
  if (!boot.damage.empty()) require(boot.name.empty(), "a damaged SYSTEM.CNF gave a name");

  const auto found = map.find("system.cnf");
  if (boot.name.empty() || found == map.end()) return 0;
  const IsoEntry systemCnf = found->second;

  IsoPathMap emptied = map;
  emptied.at("system.cnf").size = 0;
  require(!verdictOf(source, emptied, treeDamage).anotherDisc, "a SYSTEM.CNF of size 0 is taken for another disc");

  Image zeroed{image.bytes, std::uint64_t(systemCnf.startSector) * kIsoSectorSize,
               std::uint64_t(systemCnf.startSector) * kIsoSectorSize + systemCnf.size};
  require(!verdictOf(zeroed.source(), map, treeDamage).anotherDisc,
          "a SYSTEM.CNF of zero bytes only is taken for another disc");

  // The root's first record claims 255 bytes: whatever the walk loses
  // behind it, the image is not another disc.
  // (The input holds the volume descriptor whole, or nothing was indexed.)
  const std::uint32_t rootSector = std::uint32_t(data[158]) | std::uint32_t(data[159]) << 8 |
                                   std::uint32_t(data[160]) << 16 | std::uint32_t(data[161]) << 24;
  const std::uint64_t rootAt = std::uint64_t(rootSector) * kIsoSectorSize;
  if (rootAt < kSystemArea || rootAt - kSystemArea >= size) return 0;
  std::string patched(image.bytes);
  patched[rootAt - kSystemArea] = char(255);
  Image lengthened{patched};
  IsoPathMap lengthenedMap;
  std::string lengthenedDamage;
  if (indexIsoImage(lengthened.source(), lengthenedMap, &error, &lengthenedDamage) != IsoIndexResult::Indexed) return 0;
  require(!verdictOf(lengthened.source(), lengthenedMap, lengthenedDamage).anotherDisc,
          "a root record of 255 bytes is taken for another disc");
  return 0;
}
