// Steam's "shortcuts.vdf" on disk. It is the only copy of the user's list
// of non-Steam games, so it is never written in place: a change goes to
// "<file>.vantor-dozovi.tmp" beside it and is moved over it atomically,
// after the old content was copied to "<file>.vantor-dozovi.bak".
#pragma once

#include "vdf.h"

#include <string>

extern const wchar_t kShortcutsBackupSuffix[];     // ".vantor-dozovi.bak"
extern const wchar_t kShortcutsTemporarySuffix[];  // ".vantor-dozovi.tmp"

// The file's tree. A missing file reads as a single empty "shortcuts" map.
// False (with `error` saying why) when the file cannot be read, is damaged
// or has no "shortcuts" map; the caller then leaves it alone.
bool readShortcuts(const std::wstring& path, VdfList& list, std::string* error = nullptr);

// Replaces the file with the list (creating its folder). False, with the
// file as it was, when the backup, the temporary file or the move fails.
bool saveShortcuts(const std::wstring& path, const VdfList& list, std::string* error = nullptr);

// The "shortcuts" map of a list that readShortcuts accepted.
VdfNode& shortcutsMap(VdfList& list);
