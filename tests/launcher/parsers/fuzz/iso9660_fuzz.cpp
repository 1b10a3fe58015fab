// The disc check's reading of an image: index the tree, then take the boot
// name from SYSTEM.CNF, as the check does before it reads the boot program.
// The input is the image from sector 16 on (the system area before it is
// never read), so that small inputs reach the directories.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "disc_identity.h"
#include "fuzz_require.h"
#include "iso9660.h"

namespace {

constexpr std::uint64_t kSystemArea = std::uint64_t(kIsoVolumeDescriptorSector) * kIsoSectorSize;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t bytesRead = 0;
  IsoSource source{kSystemArea + size, [&](std::uint64_t offset, char* buffer, std::size_t count) {
                     if (offset > kSystemArea + size || count > kSystemArea + size - offset) return false;
                     bytesRead += count;
                     const std::size_t zeros = offset < kSystemArea ? std::min<std::uint64_t>(count, kSystemArea - offset) : 0;
                     std::memset(buffer, 0, zeros);
                     if (count > zeros) std::memcpy(buffer + zeros, data + (offset + zeros - kSystemArea), count - zeros);
                     return true;
                   }};
  IsoPathMap map;
  std::string error;
  const IsoIndexResult result = indexIsoImage(source, map, &error);
  require(bytesRead <= kIsoSectorSize + kIsoMaxTreeBytes, "the walk read more than its budget");
  require(map.size() <= kIsoMaxEntries, "more entries than the cap");
  if (result != IsoIndexResult::Indexed) {
    require(map.empty(), "a refused image left entries");
    require(!error.empty(), "a refused image without a reason");
    return 0;
  }
  // Normalising is not idempotent ("A/." keys as "a/"), so only this holds.
  for (const auto& [key, entry] : map) require(!key.empty() && key.front() != '/', "an empty or rooted key");

  const DiscBootName boot = readDiscBootName(source, map);
  const std::string message = wrongDiscMessage(boot.name);
  require(message.size() <= 200, "the wrong-disc sentence is not cut");
  if (!boot.damage.empty()) require(boot.name.empty(), "a damaged SYSTEM.CNF gave a name");
  return 0;
}
