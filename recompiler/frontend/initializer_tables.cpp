/*
 * Recognises static initializers in two independent ways: by the beginning of a function's name,
 * and by collecting the addresses stored in the initializer sections.
 */
#include "frontend/initializer_tables.h"

#include <algorithm>

namespace {

bool isInitializerTable(const std::string& name) {
  return name == ".ctors" || name == ".init_array" || name == ".preinit_array";
}

// Built byte by byte, so neither the host's byte order nor alignment matters: 78 56 34 12 gives
// 0x12345678.
uint32_t readLittleEndian(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

bool isInitializerName(const std::string& name) {
  // rfind from position 0 can match only at the beginning of the name.
  return std::any_of(kInitializerPrefixes.begin(), kInitializerPrefixes.end(),
                     [&name](std::string_view prefix) { return name.rfind(prefix, 0) == 0; });
}

std::unordered_set<uint32_t> initializerTableTargets(const std::vector<Section>& sections) {
  std::unordered_set<uint32_t> targets;
  for (const Section& section : sections) {
    if (!isInitializerTable(section.name) || section.data == nullptr || section.size < 4) continue;
    for (uint32_t offset = 0; offset + 4 <= section.size; offset += 4) {
      const uint32_t word = readLittleEndian(section.data + offset);
      if (word != 0 && word != 0xFFFFFFFFu) targets.insert(word);
    }
  }
  return targets;
}
