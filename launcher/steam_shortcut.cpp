/*
 * Builds, identifies and numbers the entries of the shortcut list. An entry gets its app id from a
 * CRC-32 of its program and name when it is created; later the id is read back from the stored
 * field. Entries are recognised by their program path, not by id or name. The index functions work
 * on the list as a whole.
 */
#include "steam_shortcut.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    // Eight steps reduce one byte value, low bit first; 1 ends as 0x77073096, which the assertion
    // below checks while compiling.
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u, "reflected CRC-32 table");

}  // namespace

// Inverting at both ends lets an earlier result be passed as `crc` to continue: crc32Of(b,
// crc32Of(a)) equals the CRC of a and b joined.
uint32_t crc32Of(const std::string& bytes, uint32_t crc) {
  crc = ~crc;
  for (char c : bytes) crc = kCrcTable[(crc ^ static_cast<uint8_t>(c)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t shortcutAppId(const std::string& quotedProgram, const std::string& name) {
  // With bit 31 set an id is at least 0x80000000, so it cannot be confused with the 0 that
  // entryAppId returns for "none".
  return crc32Of(name, crc32Of(quotedProgram)) | 0x80000000u;
}

VdfNode newSteamShortcut(const std::string& key, const ShortcutTarget& target) {
  return vdfMap(key, {
                         vdfInt32("appid", shortcutAppId(target.quotedProgram, target.name)),
                         vdfString("AppName", target.name),
                         vdfString("Exe", target.quotedProgram),
                         vdfString("StartDir", target.quotedFolder),
                         vdfString("icon", target.icon),
                         vdfString("ShortcutPath", ""),
                         vdfString("LaunchOptions", ""),
                         vdfInt32("IsHidden", 0),
                         vdfInt32("AllowDesktopConfig", 1),
                         vdfInt32("AllowOverlay", 1),
                         vdfInt32("OpenVR", 0),
                         vdfInt32("Devkit", 0),
                         vdfString("DevkitGameID", ""),
                         vdfInt32("DevkitOverrideAppID", 0),
                         vdfInt32("LastPlayTime", 0),
                         vdfString("FlatpakAppID", ""),
                         vdfMap("tags"),
                     });
}

uint32_t entryAppId(const VdfNode& entry) {
  const VdfNode* appid = findVdfChild(entry.children, "appid");
  if (!appid || appid->type != kVdfInt32 || appid->raw.size() != 4) return 0;
  uint32_t value = 0;
  // The raw bytes are little-endian, so the loop starts at the last: 01 00 00 80 becomes
  // 0x80000001.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(appid->raw[i]);
  return value;
}

bool entryRunsProgram(const VdfNode& entry, const std::string& quotedProgram) {
  if (entry.type != kVdfMap) return false;
  const VdfNode* exe = findVdfChild(entry.children, "exe");
  return exe && exe->type == kVdfString && equalIgnoringAsciiCase(exe->text, quotedProgram);
}

uint64_t nextShortcutIndex(const VdfList& entries) {
  // Keys are Steam's own indexes; a crafted one with more digits than any
  // list could hold stops growing at 10^15 instead of overflowing.
  constexpr uint64_t kLimit = 1000000000000000ull;
  // Keys "0", "2" and "7x" give 8; a lone key "abc" counts as 0 and gives 1.
  uint64_t next = 0;
  for (const VdfNode& entry : entries) {
    uint64_t value = 0;
    for (char c : entry.key) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<uint64_t>(c - '0');
      // Checked after each digit, so the value before a multiplication is below 10^15 and the
      // product fits easily in 64 bits.
      if (value >= kLimit) {
        value = kLimit;
        break;
      }
    }
    if (value + 1 > next) next = value + 1;
  }
  return next;
}

void renumberShortcuts(VdfList& entries) {
  for (size_t i = 0; i < entries.size(); ++i) entries[i].key = std::to_string(i);
}
