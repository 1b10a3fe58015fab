// One entry of Steam's list of non-Steam games ("shortcuts.vdf"): its
// fields, its app id, and the list-level rules for adding and removing
// entries. Pure tree code over vdf.h, without file or system access.
//
// The file's tree: root list -> map "shortcuts" -> entries, each a map
// keyed by its index in decimal ("0", "1", ...).
#pragma once

#include "vdf.h"

#include <cstdint>
#include <string>

// CRC-32 as zlib and PNG compute it (reflected 0xEDB88320, init and final
// inversion 0xFFFFFFFF).
uint32_t crc32Of(const std::string& bytes, uint32_t crc = 0);

// CRC-32 of the quoted program path directly followed by the name, with
// bit 31 set; it also names the entry's artwork files.
uint32_t shortcutAppId(const std::string& quotedProgram, const std::string& name);

// The values a new entry is made of (UTF-8).
struct ShortcutTarget {
  std::string name;           // "Vantor Deveda"
  std::string quotedProgram;  // "\"C:\\Games\\Vantor Deveda.exe\""
  std::string quotedFolder;   // "\"C:\\Games\""
  std::string icon;           // the program path without quotes
};

// A new entry keyed `key`, with its 17 fields in Steam's order.
VdfNode newSteamShortcut(const std::string& key, const ShortcutTarget& target);

// The entry's 4-byte "appid" as an unsigned value; 0 when it has none.
uint32_t entryAppId(const VdfNode& entry);
// Whether the entry's first "exe" field is a string equal to the quoted
// program path ignoring ASCII case.
bool entryRunsProgram(const VdfNode& entry, const std::string& quotedProgram);

// One past the largest leading decimal number of the entries' keys (a key
// without one counts as 0); 0 for an empty list.
uint64_t nextShortcutIndex(const VdfList& entries);
// Gives the entries the keys 0, 1, 2 ... in their order.
void renumberShortcuts(VdfList& entries);
