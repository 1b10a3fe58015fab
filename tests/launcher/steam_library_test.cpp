// Adding the launcher to the Steam library and taking it out again, against
// a fake Steam folder with its registry values set by reg.exe. These runs
// are quiet: the question about a running Steam is the GUI tests' part.
#include "shortcuts_file.h"
#include "steam_library.h"
#include "steam_shortcut.h"
#include "text_utf.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "steam_fixture.h"
#include "test_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The tests compare these texts whole, so new wording in the launcher must be copied here. kAdded
// is also the start of the longer message that lists accounts left unchanged.
const wchar_t kAdded[] = L"Vantor Deveda is now in your Steam library (under Non-Steam games).";
const wchar_t kUpToDate[] = L"Vantor Deveda was already in your Steam library; its entry is up to date.";
const wchar_t kNotFound[] = L"Steam was not found on this PC (or nobody has signed in to it yet).";
const wchar_t kRemoved[] = L"Vantor Deveda was taken out of your Steam library.";

// In order: name, program, start folder, icon. Program and folder carry their own quotes as they
// do in the list file; the icon path has none.
const ShortcutTarget kOther{"Other game", "\"D:\\other.exe\"", "\"D:\\\"", "D:\\other.exe"};

// Puts the entries under the single "shortcuts" map that the root of a list file holds. The keys
// are written as given, so a caller can leave gaps in the numbering.
std::string listWith(const std::vector<VdfNode>& entries) {
  std::string bytes;
  writeVdf({vdfMap("shortcuts", entries)}, bytes);
  return bytes;
}

// The games differ in key and name only and share one program path, so a test tells them apart by
// AppName.
VdfNode otherGame(const std::string& key, const std::string& name) {
  ShortcutTarget target = kOther;
  target.name = name;
  return newSteamShortcut(key, target);
}

// Holds the launcher's side; each test builds its own FakeSteam for the other side. Every
// FakeSteam sets and deletes the same HKCU\Software\Valve key, so only one may exist at a time and
// these tests cannot run in parallel under one user.
class SteamLibrary : public testing::Test {
 protected:
  // The launcher's own folder, with its artwork in "steam".
  void SetUp() override {
    // Each picture's content is "art " plus its own file name, so the bytes found in a grid folder
    // show which picture was copied there.
    for (const char* art :
         {"steam_cover_600x900.png", "steam_capsule_920x430.png", "steam_hero_1920x620.png", "steam_logo_1280x400.png"})
      putFile(install.path() / "steam" / art, std::string("art ") + art);
  }

  // The true is the quiet flag: with Steam open the call returns 1 and a message instead of
  // asking.
  int add(std::wstring& message) { return addToSteam(program(), L"Vantor Deveda", true, message); }
  int remove(std::wstring& message) { return removeFromSteam(program(), true, message); }
  // Only a path: SetUp creates no such file, and the tests pass without one.
  std::wstring program() const { return install.file(L"Vantor Deveda.exe"); }
  std::string quotedProgram() const { return "\"" + toUtf8(program()) + "\""; }
  // Computed from the quoted program path and the name, as for a newly added entry. The names of
  // the artwork files begin with this number. An entry that already has another id keeps it, so
  // there this value does not apply.
  uint32_t appId() const { return shortcutAppId(quotedProgram(), "Vantor Deveda"); }

  TestFolder install{"Vantor install"};
};

}  // namespace

// Adding reports an error when there is no Steam, but removing returns 0, since there is no entry
// to take out.
TEST_F(SteamLibrary, WithoutSteamAddingFailsAndRemovingIsQuiet) {
  struct Case {
    const char* what;
    bool registry;
    bool userdata;
  } cases[] = {{"no registry values", false, false}, {"installed, nobody signed in", true, false}};
  for (const Case& c : cases) {
    FakeSteam steam({}, c.userdata);
    // The FakeSteam constructor has just set SteamPath, so the case without registry values has to
    // delete the key again.
    if (!c.registry) runReg(L"delete \"HKCU\\Software\\Valve\" /f");
    std::wstring message;
    EXPECT_EQ(add(message), 1) << c.what;
    EXPECT_EQ(message, kNotFound) << c.what;
    // Filled beforehand so that the empty text checked below proves that removing clears the
    // message and does not merely leave it alone.
    message = L"stale";
    EXPECT_EQ(remove(message), 0) << c.what;
    EXPECT_EQ(message, L"") << c.what;
  }
}

// Here userdata exists, so Steam counts as found, but neither folder name is an account: "0" is
// excluded and the other is not a number. The message therefore differs from kNotFound.
TEST_F(SteamLibrary, NoAccountFolder) {
  FakeSteam steam({L"0", L"not-a-number"});
  std::wstring message;
  EXPECT_EQ(add(message), 1);
  EXPECT_EQ(message, L"No Steam account was found on this PC. Sign in to Steam once, then try again.");
  EXPECT_FALSE(fs::exists(steam.shortcuts(L"0")));
}

// The order of choice is the signed-in account if its folder exists, then the most recent one from
// loginusers.vdf, then all accounts.
TEST_F(SteamLibrary, WhichAccountsGetTheEntry) {
  // An account's folder name is its 17-digit id minus 76561197960265728: ...739 is folder 11 and
  // ...750 is folder 22. Only the second is marked, so this text points to 22.
  const std::string secondMostRecent =
      "\"users\"\n{\n\t\"76561197960265739\"\n\t{\n\t\t\"MostRecent\"\t\t\"0\"\n\t}\n"
      "\t\"76561197960265750\"\n\t{\n\t\t\"MostRecent\"\t\t\"1\"\n\t}\n}\n";
  struct Case {
    const char* what;
    std::vector<std::wstring> accounts;
    const wchar_t* activeUser;  // null: not set
    std::string loginUsers;
    // The accounts that must have a list afterwards; the others must have none.
    std::vector<std::wstring> changed;
  } cases[] = {
      {"one account", {L"11"}, nullptr, "", {L"11"}},
      {"folder 0 is no account", {L"0", L"11"}, nullptr, "", {L"11"}},
      {"the signed-in one", {L"11", L"22"}, L"11", secondMostRecent, {L"11"}},
      {"nobody signed in: the most recent", {L"11", L"22"}, L"0", secondMostRecent, {L"22"}},
      {"signed-in folder missing: the most recent", {L"11", L"22"}, L"33", secondMostRecent, {L"22"}},
      {"no usable hint: all", {L"11", L"22"}, L"0", "\"76561197960265739\"\n\"76561197960265740\"\n", {L"11", L"22"}},
  };
  for (const Case& c : cases) {
    FakeSteam steam(c.accounts);
    // Asserted because a value that was not set would send the case down another branch, where it
    // could pass for the wrong reason.
    if (c.activeUser) ASSERT_TRUE(FakeSteam::registryValue(L"ActiveUser", L"REG_DWORD", c.activeUser)) << c.what;
    steam.loginUsers(c.loginUsers);
    std::wstring message;
    EXPECT_EQ(add(message), 0) << c.what;
    EXPECT_EQ(message, kAdded) << c.what;
    for (const std::wstring& account : c.accounts) {
      const bool changed = std::find(c.changed.begin(), c.changed.end(), account) != c.changed.end();
      // A new FakeSteam has no shortcuts.vdf in any account, so the file's existence alone shows
      // who got the entry.
      EXPECT_EQ(fs::exists(steam.shortcuts(account)), changed) << c.what << " " << toUtf8(account);
    }
  }
}

TEST_F(SteamLibrary, AddsANewEntryAfterTheLargestIndexWithItsArtwork) {
  FakeSteam steam({L"11"});
  // The gap between 1 and 5 is deliberate: the new key must be 6, one past the largest, and not 3,
  // the number of entries. The existing keys stay as they are.
  const std::string before = listWith({otherGame("0", "A"), otherGame("1", "B"), otherGame("5", "C")});
  putFile(steam.shortcuts(L"11"), before);
  // Takes the name the launcher's cover would get. Adding must keep this file and still copy the
  // other three pictures.
  putFile(steam.grid(L"11") / (std::to_string(appId()) + "p.png"), "the user's own cover");

  std::wstring message;
  EXPECT_EQ(add(message), 0);
  EXPECT_EQ(message, kAdded);
  EXPECT_EQ(entriesOf(steam.shortcuts(L"11")), (Entries{{"0", "A"}, {"1", "B"}, {"5", "C"}, {"6", "Vantor Deveda"}}));
  // The backup holds the list as it was before the change, byte for byte.
  EXPECT_EQ(fileBytes(steam.shortcuts(L"11").wstring() + kShortcutsBackupSuffix), before);

  const std::string id = std::to_string(appId());
  EXPECT_EQ(fileBytes(steam.grid(L"11") / (id + "p.png")), "the user's own cover");
  EXPECT_EQ(fileBytes(steam.grid(L"11") / (id + ".png")), "art steam_capsule_920x430.png");
  EXPECT_EQ(fileBytes(steam.grid(L"11") / (id + "_hero.png")), "art steam_hero_1920x620.png");
  EXPECT_EQ(fileBytes(steam.grid(L"11") / (id + "_logo.png")), "art steam_logo_1280x400.png");
}

TEST_F(SteamLibrary, AddingAgainUpdatesOnlyNameFolderAndIcon) {
  FakeSteam steam({L"11"});
  // An entry for this program in other letter case, with the user's launch
  // options and an app id of its own.
  VdfNode entry = newSteamShortcut(
      "0", {"Old name", toUtf8(L"\"" + install.wide() + L"\\VANTOR DEVEDA.EXE\""), "\"C:\\old\"", "C:\\old\\icon.ico"});
  setVdfChild(entry.children, vdfString("LaunchOptions", "-windowed"));
  // Not the id that the path and name would give, so a recomputed id would show up in the checks
  // below.
  setVdfChild(entry.children, vdfInt32("appid", 0x80001234u));
  putFile(steam.shortcuts(L"11"), listWith({otherGame("0", "A"), entry}));

  std::wstring message;
  EXPECT_EQ(add(message), 0);
  EXPECT_EQ(message, kUpToDate);
  VdfList list;
  ASSERT_TRUE(readShortcuts(steam.shortcuts(L"11").wstring(), list));
  const VdfList& entries = shortcutsMap(list).children;
  // Two entries mean the old one was updated and no second one appended. It must hold before
  // entries[1] is used.
  ASSERT_EQ(entries.size(), 2u);
  const VdfList& fields = entries[1].children;
  EXPECT_EQ(findVdfChild(fields, "AppName")->text, "Vantor Deveda");
  EXPECT_EQ(findVdfChild(fields, "StartDir")->text, "\"" + toUtf8(install.wide()) + "\"");
  EXPECT_EQ(findVdfChild(fields, "icon")->text, toUtf8(program()));
  // The program path keeps its spelling in capitals, although the entry was matched without regard
  // to letter case.
  EXPECT_EQ(findVdfChild(fields, "Exe")->text, toUtf8(L"\"" + install.wide() + L"\\VANTOR DEVEDA.EXE\""));
  EXPECT_EQ(findVdfChild(fields, "LaunchOptions")->text, "-windowed");
  EXPECT_EQ(entryAppId(entries[1]), 0x80001234u);
  // The count shows a field that was appended twice or lost, which the checks by name above would
  // miss.
  EXPECT_EQ(fields.size(), 17u);
  // Its artwork goes by the id it has.
  EXPECT_TRUE(fs::exists(steam.grid(L"11") / (std::to_string(0x80001234u) + "p.png")));
}

TEST_F(SteamLibrary, RemovingRenumbersAndDeletesTheArtwork) {
  FakeSteam steam({L"11", L"22"});
  putFile(steam.shortcuts(L"22"), listWith({otherGame("0", "Z")}));
  std::wstring message;
  ASSERT_EQ(add(message), 0);  // both accounts: no hint
  // The other account gets the launcher between two games.
  VdfList list;
  ASSERT_TRUE(readShortcuts(steam.shortcuts(L"11").wstring(), list));
  // Account 11 had no list, so the launcher's entry is its only one. Reusing it keeps exactly the
  // fields and the id that adding wrote.
  VdfNode ours = shortcutsMap(list).children.at(0);
  ours.key = "1";
  putFile(steam.shortcuts(L"11"), listWith({otherGame("0", "A"), ours, otherGame("2", "B")}));
  const std::string id = std::to_string(appId());
  // Makes sure the artwork is there first; otherwise its absence after the removal would prove
  // nothing.
  ASSERT_TRUE(fs::exists(steam.grid(L"22") / (id + "_logo.png")));
  putFile(steam.grid(L"11") / "12345p.png", "another game's cover");

  EXPECT_EQ(remove(message), 0);
  EXPECT_EQ(message, kRemoved);
  // B moves from key 2 to 1, closing the gap that the launcher's entry left.
  EXPECT_EQ(entriesOf(steam.shortcuts(L"11")), (Entries{{"0", "A"}, {"1", "B"}}));
  EXPECT_EQ(entriesOf(steam.shortcuts(L"22")), (Entries{{"0", "Z"}}));
  for (const wchar_t* account : {L"11", L"22"})
    for (const char* suffix : {"p.png", ".png", "_hero.png", "_logo.png"})
      EXPECT_FALSE(fs::exists(steam.grid(account) / (id + suffix))) << toUtf8(account) << suffix;
  EXPECT_TRUE(fs::exists(steam.grid(L"11") / "12345p.png"));

  // Nothing left to remove: no change at all, and no message.
  const std::string after = fileBytes(steam.shortcuts(L"11"));
  // The first removal left a backup. With it deleted, a new one would reveal that the second call
  // had written the list again.
  fs::remove(steam.shortcuts(L"11").wstring() + kShortcutsBackupSuffix);
  EXPECT_EQ(remove(message), 0);
  EXPECT_EQ(message, L"");
  EXPECT_EQ(fileBytes(steam.shortcuts(L"11")), after);
  EXPECT_FALSE(fs::exists(steam.shortcuts(L"11").wstring() + kShortcutsBackupSuffix));
}

TEST_F(SteamLibrary, DamagedOrUnwritableAccountsAreLeftAsTheyAre) {
  // The zero type byte, the nine letters and the closing zero fill offsets 0 to 10, so the unknown
  // type 0x03 stands at 11, as the message says. The s suffix keeps the zero bytes in the string.
  const std::string damaged = "\x00shortcuts\x00\x03x\x00\x00\x00\x00\x00\x08\x08"s;
  {  // one damaged, one fine: the fine one gets the entry, the message names the other
    FakeSteam steam({L"11", L"22"});
    putFile(steam.shortcuts(L"11"), damaged);
    std::wstring message;
    // One changed account is enough for 0; the failure of the other appears only in the message.
    EXPECT_EQ(add(message), 0);
    EXPECT_EQ(message, std::wstring(kAdded) + L"\n\nNot changed:\n" + steam.shortcuts(L"11").wstring() +
                           L" is damaged: unknown node type 0x03 at byte offset 11");
    EXPECT_EQ(fileBytes(steam.shortcuts(L"11")), damaged);
    EXPECT_EQ(entriesOf(steam.shortcuts(L"22")), (Entries{{"0", "Vantor Deveda"}}));
  }
  {  // every account fails: one damaged, one whose file cannot be replaced
    FakeSteam steam({L"11", L"22"});
    putFile(steam.shortcuts(L"11"), damaged);
    // A folder with the temporary file's name keeps that file from being created, so the save
    // fails before the real list is touched.
    fs::create_directories(steam.shortcuts(L"22").wstring() + kShortcutsTemporarySuffix);
    std::wstring message;
    EXPECT_EQ(add(message), 1);
    // rfind from position 0 that returns 0 means "starts with"; the reasons for the single
    // accounts follow this text.
    EXPECT_EQ(
        message.rfind(L"Steam's list of non-Steam games could not be read or written: nothing was changed.\n\n", 0), 0u)
        << toUtf8(message);
    EXPECT_NE(message.find(L"cannot create " + steam.shortcuts(L"22").wstring() + kShortcutsTemporarySuffix),
              std::wstring::npos)
        << toUtf8(message);
    EXPECT_EQ(fileBytes(steam.shortcuts(L"11")), damaged);
    EXPECT_FALSE(fs::exists(steam.shortcuts(L"22")));
    EXPECT_FALSE(fs::exists(steam.grid(L"22")));  // no artwork for an entry that was not saved
  }
}

TEST_F(SteamLibrary, AFileCutAtAnyByteIsRefusedAndKept) {
  FakeSteam steam({L"11"});
  const std::string full = listWith({otherGame("0", "A")});
  // Starts at 0: an empty file is damaged too, unlike a missing one, which adding creates. The
  // last cut lacks only the root's end byte.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    const std::string bytes = full.substr(0, cut);
    putFile(steam.shortcuts(L"11"), bytes);
    std::wstring message;
    ASSERT_EQ(add(message), 1) << "cut at " << cut;
    ASSERT_NE(message.find(L" is damaged: "), std::wstring::npos) << "cut at " << cut << ": " << toUtf8(message);
    ASSERT_EQ(fileBytes(steam.shortcuts(L"11")), bytes) << "cut at " << cut;
  }
  // A refused list gets neither a backup nor a temporary file, because nothing is going to be
  // saved.
  EXPECT_FALSE(fs::exists(steam.shortcuts(L"11").wstring() + kShortcutsBackupSuffix));
  EXPECT_FALSE(fs::exists(steam.shortcuts(L"11").wstring() + kShortcutsTemporarySuffix));
}

TEST_F(SteamLibrary, QuietWithSteamRunningChangesNothing) {
  FakeSteam steam({L"11"});
  const std::string before = listWith({otherGame("0", "A")});
  putFile(steam.shortcuts(L"11"), before);
  // Returns once the fake has recorded its start, so the process is running and calls() has its
  // one line before add looks for Steam.
  ASSERT_TRUE(steam.start());
  std::wstring message;
  EXPECT_EQ(add(message), 1);
  EXPECT_EQ(message, L"Steam is open: nothing was changed. Close Steam and try again.");
  EXPECT_EQ(fileBytes(steam.shortcuts(L"11")), before);
  EXPECT_EQ(steam.calls().size(), 1u);  // neither shut down nor started again
  // Counts every steam.exe on the PC, so a real Steam running beside the test would make this
  // fail.
  EXPECT_EQ(steamProcessCount(), 1);
}
