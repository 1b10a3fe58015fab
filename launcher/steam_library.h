// "--add-to-steam" and "--remove-from-steam": the launcher as a non-Steam
// game in the library of the signed-in Steam account(s), with its artwork.
// A running Steam is closed first (it would write its old list back when it
// exits) and started again afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Both return the process exit code, 0 done or 1 failed, and fill `message`
// with what to tell the user (empty: nothing to say). With `quiet` nothing
// is asked: a running Steam then makes the operation fail.
int addToSteam(const std::wstring& program, const std::wstring& name, bool quiet, std::wstring& message);
int removeFromSteam(const std::wstring& program, bool quiet, std::wstring& message);

// Steam's folder and program from the registry; false (with the message)
// when the folder or its "userdata" is missing.
bool findSteam(std::wstring& steamDir, std::wstring& steamExe, std::wstring& message);

// The account folders (userdata\<number>) to change: every one for removal
// or when there is only one; else the signed-in account, else the most
// recent one of "loginusers.vdf", else all.
std::vector<std::wstring> findSteamAccounts(const std::wstring& steamDir, bool forRemoval);

// True when Steam is not running (any more); `wasRunning` tells whether it
// was. Asks the user first unless quiet (then a running Steam fails).
bool closeSteam(const std::wstring& steamExe, bool quiet, bool& wasRunning, std::wstring& message);

// Artwork from the launcher folder's "steam" into the account's
// config\grid, named by the app id; a file already there is never replaced.
void copySteamArtwork(const std::wstring& account, uint32_t appId, const std::wstring& launcherFolder);
void removeSteamArtwork(const std::wstring& account, uint32_t appId);

std::wstring shortcutsPathOf(const std::wstring& account);  // <account>\config\shortcuts.vdf
