/*
 * Adds the launcher to Steam's library or takes it out, account by account. Both operations find
 * Steam, choose the account folders, get Steam closed, then read, edit and save each account's
 * list, and start Steam again if it was running. Files are changed only after closeSteam
 * succeeded, and artwork is touched only after that account's list was saved. An account that
 * fails is noted in the details and the loop goes on with the next.
 */
#include "steam_library.h"

#include "file_io.h"
#include "launcher_paths.h"
#include "login_users.h"
#include "shortcuts_file.h"
#include "steam_shortcut.h"
#include "steam_system.h"
#include "text_utf.h"
#include "themed_box.h"

#include <windows.h>

#include <filesystem>

namespace {

const wchar_t kCaption[] = L"Vantor Deveda: Steam";

// One picture and the ending of its name in the grid folder: for app id 2147483649 the hero
// picture becomes "2147483649_hero.png". Copying and removing both walk this table, so they agree
// on the names.
struct Artwork {
  const wchar_t* source;  // in the launcher folder's "steam"
  const wchar_t* suffix;  // after the app id in "grid"
};
constexpr Artwork kArtwork[] = {
    {L"steam_cover_600x900.png", L"p.png"},
    {L"steam_capsule_920x430.png", L".png"},
    {L"steam_hero_1920x620.png", L"_hero.png"},
    {L"steam_logo_1280x400.png", L"_logo.png"},
};

bool isFolder(const std::wstring& path) {
  std::error_code error;
  // The overload with an error code does not throw for a path that cannot be examined; it counts
  // as no folder.
  return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), error);
}

std::wstring gridFolder(const std::wstring& account) { return joinPath(account, L"config\\grid"); }

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// What failed where, for the end of the message (one line per account).
void noteFailure(std::wstring& details, const std::string& error) { details += L"\n" + fromUtf8(error); }

}  // namespace

std::wstring shortcutsPathOf(const std::wstring& account) { return joinPath(account, L"config\\shortcuts.vdf"); }

bool findSteam(std::wstring& steamDir, std::wstring& steamExe, std::wstring& message) {
  const SteamRegistry registry = readSteamRegistry();
  steamDir = registry.steamPath;
  steamExe = registry.steamExe;
  // The "userdata" folder holds the account folders, so without it there is no list to change.
  if (steamDir.empty() || !isFolder(joinPath(steamDir, L"userdata"))) {
    message = L"Steam was not found on this PC (or nobody has signed in to it yet).";
    return false;
  }
  // Only the program's path has a fallback; the folder must come from the registry.
  if (steamExe.empty()) steamExe = joinPath(steamDir, L"steam.exe");
  return true;
}

std::vector<std::wstring> findSteamAccounts(const std::wstring& steamDir, bool forRemoval) {
  const std::wstring userdata = joinPath(steamDir, L"userdata");
  std::vector<std::wstring> candidates;
  std::error_code error;
  // A listing that fails part-way leaves the accounts found so far.
  for (std::filesystem::directory_iterator it(std::filesystem::path(userdata), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;
    const std::wstring name = it->path().filename().wstring();
    // Account folders have purely decimal names: "12345" is kept, while "0", "anonymous" and "12a"
    // are passed over.
    bool digits = !name.empty() && name != L"0";
    for (wchar_t c : name) digits = digits && c >= L'0' && c <= L'9';
    if (digits) candidates.push_back(joinPath(userdata, name));
  }
  // Removal covers all accounts, since the entry may have been added while another one was signed
  // in. With one candidate or none there is nothing to choose.
  if (forRemoval || candidates.size() <= 1) return candidates;

  const std::string loginUsers = readFile(joinPath(steamDir, L"config\\loginusers.vdf"));
  const uint32_t active = readSteamRegistry().activeUser;
  if (active != 0) {
    const std::wstring folder = joinPath(userdata, std::to_wstring(active));
    // A number whose folder does not exist is not used; the choice falls through to the next
    // source.
    if (isFolder(folder)) return {folder};
  }
  if (const std::optional<uint64_t> recent = mostRecentSteamAccount(loginUsers)) {
    const std::wstring folder = joinPath(userdata, std::to_wstring(*recent));
    if (isFolder(folder)) return {folder};
  }
  return candidates;
}

// Sets `wasRunning` before any return, and callers use it to decide whether to start Steam again.
// Returning false means no list has been touched yet.
bool closeSteam(const std::wstring& steamExe, bool quiet, bool& wasRunning, std::wstring& message) {
  wasRunning = isSteamRunning();
  if (!wasRunning) return true;
  // Quiet mode short-circuits past the box and is treated like a refusal.
  if (quiet ||
      themedBox(nullptr,
                L"Steam is open. It has to be closed while Vantor Deveda changes your Steam library, or it puts its "
                L"old list back when it closes.\n\nClose Steam now and start it again afterwards?",
                kCaption, kBoxOkCancel | kBoxIconQuestion) != kResultOk) {
    message = L"Steam is open: nothing was changed. Close Steam and try again.";
    return false;
  }
  // Starting Steam with -shutdown asks the running instance to exit. The result is not needed,
  // because the loop below watches the process itself.
  openSteam(steamExe, L"-shutdown");
  // 120 waits of 500 ms make 60 seconds, the minute named in the message; the loop ends early once
  // the process is gone.
  for (int i = 0; i < 120 && isSteamRunning(); ++i) sleepMilliseconds(500);
  if (isSteamRunning()) {
    message = L"Steam did not close within a minute: nothing was changed. Close Steam and try again.";
    return false;
  }
  sleepMilliseconds(1000);
  return true;
}

// Copy errors are not reported: the library entry works without pictures, so a missing source file
// must not make the whole operation fail.
void copySteamArtwork(const std::wstring& account, uint32_t appId, const std::wstring& launcherFolder) {
  const std::wstring grid = gridFolder(account);
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(grid), ignored);
  for (const Artwork& art : kArtwork) {
    const std::wstring source = joinPath(joinPath(launcherFolder, L"steam"), art.source);
    const std::wstring target = joinPath(grid, std::to_wstring(appId) + art.suffix);
    // Fails when the target exists: the user's own picture stays.
    CopyFileW(source.c_str(), target.c_str(), TRUE);
  }
}

void removeSteamArtwork(const std::wstring& account, uint32_t appId) {
  for (const Artwork& art : kArtwork)
    DeleteFileW(joinPath(gridFolder(account), std::to_wstring(appId) + art.suffix).c_str());
}

// Updates the entry that already runs this program or appends a new one, so repeating the command
// does not add a second entry. Accounts are handled independently, and a failed one keeps its old
// list.
int addToSteam(const std::wstring& program, const std::wstring& name, bool quiet, std::wstring& message) {
  std::wstring steamDir, steamExe;
  if (!findSteam(steamDir, steamExe, message)) return 1;
  const std::vector<std::wstring> accounts = findSteamAccounts(steamDir, false);
  if (accounts.empty()) {
    message = L"No Steam account was found on this PC. Sign in to Steam once, then try again.";
    return 1;
  }
  bool wasRunning = false;
  if (!closeSteam(steamExe, quiet, wasRunning, message)) return 1;

  const std::wstring folder = parentFolder(program);
  // Program and folder are stored in quotes, the icon path without them. The quoted program is
  // also what existing entries are compared with, so its form must stay the same between runs.
  const ShortcutTarget target{toUtf8(name), toUtf8(quoted(program)), toUtf8(quoted(folder)), toUtf8(program)};
  int added = 0, updated = 0, failed = 0;
  std::wstring details;
  for (const std::wstring& account : accounts) {
    const std::wstring path = shortcutsPathOf(account);
    VdfList list;
    std::string error;
    if (!readShortcuts(path, list, &error)) {
      ++failed;
      noteFailure(details, error);
      continue;
    }
    // A reference into `list`, so the edits below are part of what saveShortcuts writes.
    VdfList& entries = shortcutsMap(list).children;
    // Points into `entries`, where an append could move the elements. That is harmless only
    // because entries are appended solely when this is null.
    VdfNode* existing = nullptr;
    for (VdfNode& entry : entries)
      if (entryRunsProgram(entry, target.quotedProgram)) {
        existing = &entry;
        break;
      }
    uint32_t appId;
    if (existing) {
      // Only what the launcher owns changes; the app id, the user's launch
      // options and every other field stay.
      setVdfChild(existing->children, vdfString("AppName", target.name));
      setVdfChild(existing->children, vdfString("StartDir", target.quotedFolder));
      setVdfChild(existing->children, vdfString("icon", target.icon));
      // The id is read, not computed again, so pictures already stored under it still belong to
      // the entry.
      appId = entryAppId(*existing);
    } else {
      // The key is computed before the append: with entries "0", "1" and "4" the new one gets "5".
      entries.push_back(newSteamShortcut(std::to_string(nextShortcutIndex(entries)), target));
      appId = entryAppId(entries.back());
    }
    if (!saveShortcuts(path, list, &error)) {
      ++failed;
      noteFailure(details, error);
      continue;
    }
    ++(existing ? updated : added);
    // An entry without an app id has no artwork names of its own.
    if (appId != 0) copySteamArtwork(account, appId, folder);
  }
  if (wasRunning) openSteam(steamExe, L"");

  // One changed account is enough for success. With two accounts, one added and one unreadable,
  // the result is 0 and the message lists the unreadable one under "Not changed".
  if (failed == 0 || added + updated > 0) {
    message = added > 0 ? L"Vantor Deveda is now in your Steam library (under Non-Steam games)."
                        : L"Vantor Deveda was already in your Steam library; its entry is up to date.";
    if (wasRunning) message += L"\n\nSteam is starting again.";
    if (failed > 0) message += L"\n\nNot changed:" + details;
    return 0;
  }
  message = L"Steam's list of non-Steam games could not be read or written: nothing was changed.\n" + details;
  return 1;
}

// Works in two passes. The first only looks for a matching entry, so Steam is not closed without
// need; the second reads the lists again, because Steam may have written them while closing.
int removeFromSteam(const std::wstring& program, bool quiet, std::wstring& message) {
  std::wstring steamDir, steamExe;
  if (!findSteam(steamDir, steamExe, message)) {
    message.clear();
    return 0;  // no Steam: nothing to remove
  }
  const std::string quotedProgram = toUtf8(quoted(program));
  const std::vector<std::wstring> accounts = findSteamAccounts(steamDir, true);

  auto matches = [&](const VdfNode& entry) { return entryRunsProgram(entry, quotedProgram); };
  bool anywhere = false;
  for (const std::wstring& account : accounts) {
    VdfList list;
    if (!readShortcuts(shortcutsPathOf(account), list)) continue;
    for (const VdfNode& entry : shortcutsMap(list).children) anywhere = anywhere || matches(entry);
  }
  if (!anywhere) {
    message.clear();
    return 0;  // Steam is not touched
  }

  bool wasRunning = false;
  if (!closeSteam(steamExe, quiet, wasRunning, message)) return 1;

  int removed = 0;
  std::wstring details;
  for (const std::wstring& account : accounts) {
    const std::wstring path = shortcutsPathOf(account);
    VdfList list;
    std::string error;
    if (!readShortcuts(path, list, &error)) {
      noteFailure(details, error);
      continue;
    }
    VdfList& entries = shortcutsMap(list).children;
    // Collects the id of each matching entry, so duplicates of the launcher's entry all go, along
    // with their artwork.
    std::vector<uint32_t> removedIds;
    VdfList kept;
    for (VdfNode& entry : entries) {
      if (matches(entry))
        removedIds.push_back(entryAppId(entry));
      else
        kept.push_back(std::move(entry));
    }
    // Without a match the account's file is not rewritten and its backup is not replaced.
    if (removedIds.empty()) continue;
    entries = std::move(kept);
    // Closes the gap in the keys: taking "1" out of "0", "1", "2" leaves "0" and "1".
    renumberShortcuts(entries);
    if (!saveShortcuts(path, list, &error)) {
      noteFailure(details, error);
      continue;
    }
    // Artwork goes only once the entry is gone from the saved list.
    for (uint32_t appId : removedIds)
      if (appId != 0) removeSteamArtwork(account, appId);
    removed += static_cast<int>(removedIds.size());
  }
  if (wasRunning) openSteam(steamExe, L"");

  if (removed > 0) {
    message = L"Vantor Deveda was taken out of your Steam library.";
    return 0;
  }
  message = L"Steam's list could not be changed.\n" + details;
  return 1;
}
