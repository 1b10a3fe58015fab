#include "disc_identity.h"

namespace {

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string_view cutUtf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Continuation bytes are 10xxxxxx: step back to the start of the character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string describeExtent(const IsoEntry& entry) {
  return std::to_string(entry.size) + " bytes at byte " +
         std::to_string(std::uint64_t(entry.startSector) * kIsoSectorSize);
}

}  // namespace

DiscBootName readDiscBootName(const IsoSource& source, const IsoPathMap& map) {
  DiscBootName out;
  auto found = map.find(normaliseIsoPath("SYSTEM.CNF"));
  if (found == map.end()) return out;
  const IsoEntry& entry = found->second;
  if (!isoExtentInside(entry.startSector, entry.size, source.length)) {
    out.damage = "its SYSTEM.CNF (" + describeExtent(entry) +
                 ") lies beyond the end of the file (" + std::to_string(source.length) +
                 " bytes)";
    return out;
  }
  if (entry.size > kMaxSystemCnfBytes) {
    out.damage = "its SYSTEM.CNF (" + describeExtent(entry) + ") is larger than such a file can be";
    return out;
  }
  std::string text(entry.size, '\0');
  if (entry.size != 0 &&
      !source.read(std::uint64_t(entry.startSector) * kIsoSectorSize, text.data(), entry.size)) {
    out.damage = "its SYSTEM.CNF (" + describeExtent(entry) + ") could not be read";
    return out;
  }
  out.name = bootNameFromSystemCnf(text);
  return out;
}

std::string wrongDiscMessage(std::string_view name) {
  std::string shown;
  if (name.empty()) {
    shown = "missing";
  } else {
    shown = cutUtf8(name, kMaxBootNameInMessage);
    if (shown.size() < name.size()) shown += "...";
  }
  return "This is not the US disc of Kestrune (KRTV-63058): its boot program is " + shown +
         ", not " + kBootProgramName + ".";
}

std::string damagedDiscMessage(const std::string& what, const std::string& path) {
  return "This disc image is damaged or incomplete: " + what + ": " + path;
}
