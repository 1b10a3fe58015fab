#include "disc_identity.h"

namespace {

// Length of the well-formed UTF-8 character that `text` starts with, 0 when
// its first bytes are none (a stray or missing continuation byte, an
// overlong form, a surrogate, a value above U+10FFFF).
std::size_t utf8CharLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  char32_t value, least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

// C0 and C1 controls and DEL: a window or a log line would act on them or
// show nothing.
bool isControl(std::string_view character) {
  const unsigned char lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  return character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

std::string escapedBytes(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    out += {'\\', 'x', kHex[b >> 4], kHex[b & 0x0F]};
  }
  return out;
}

// The name as a sentence shows it: its characters, with every byte that is
// no UTF-8 and every control character escaped, cut after `limit` bytes.
std::string shownName(std::string_view name, std::size_t limit) {
  std::string shown;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t length = utf8CharLength(name.substr(i));
    const bool raw = length == 0;
    if (raw) length = 1;
    const std::string_view character = name.substr(i, length);
    const std::string piece = raw || isControl(character) ? escapedBytes(character) : std::string(character);
    if (shown.size() + piece.size() > limit) return shown + "...";
    shown += piece;
    i += length;
  }
  return shown;
}

std::string describeExtent(const IsoEntry& entry) {
  return std::to_string(entry.size) + " bytes at byte " +
         std::to_string(std::uint64_t(entry.startSector) * kIsoSectorSize);
}

}  // namespace

DiscBootName readDiscBootName(const IsoSource& source, const IsoPathMap& map, const std::string& treeDamage) {
  DiscBootName out;
  auto found = map.find(normaliseIsoPath("SYSTEM.CNF"));
  if (found == map.end()) {
    out.damage = treeDamage;
    return out;
  }
  const IsoEntry& entry = found->second;
  if (!isoExtentInside(entry.startSector, entry.size, source.length)) {
    out.damage = "its SYSTEM.CNF (" + describeExtent(entry) + ") lies beyond the end of the file (" +
                 std::to_string(source.length) + " bytes)";
    return out;
  }
  if (entry.size > kMaxSystemCnfBytes) {
    out.damage = "its SYSTEM.CNF (" + describeExtent(entry) + ") is larger than such a file can be";
    return out;
  }
  // No disc is mastered with an empty SYSTEM.CNF; an image whose data was
  // never written has one of zero bytes.
  if (entry.size == 0) {
    out.damage = "its SYSTEM.CNF (" + describeExtent(entry) + ") is empty";
    return out;
  }
  std::string text(entry.size, '\0');
  if (!source.read(std::uint64_t(entry.startSector) * kIsoSectorSize, text.data(), entry.size)) {
    out.damage = "its SYSTEM.CNF (" + describeExtent(entry) + ") could not be read";
    return out;
  }
  if (text.find_first_not_of('\0') == std::string::npos) {
    out.damage = "its SYSTEM.CNF (" + describeExtent(entry) + ") holds only zero bytes";
    return out;
  }
  out.name = bootNameFromSystemCnf(text);
  // In a damaged directory the record found as SYSTEM.CNF may be bytes of
  // another record: only our own boot name is worth believing there.
  if (!treeDamage.empty() && out.name != kBootProgramName) {
    out.damage = treeDamage;
    out.name.clear();
  }
  return out;
}

std::string wrongDiscMessage(std::string_view name) {
  const std::string shown = name.empty() ? "missing" : shownName(name, kMaxBootNameInMessage);
  return "This is not the US disc of Kestrune (KRTV-63058): its boot program is " + shown + ", not " +
         kBootProgramName + ".";
}

std::string damagedDiscMessage(const std::string& what, const std::string& path) {
  return "This disc image is damaged or incomplete: " + what + ": " + path;
}

std::string bootNameProblem(const DiscBootName& boot, const std::string& path) {
  if (!boot.damage.empty()) return damagedDiscMessage(boot.damage, path);
  if (boot.name != kBootProgramName) return wrongDiscMessage(boot.name);
  return {};
}
