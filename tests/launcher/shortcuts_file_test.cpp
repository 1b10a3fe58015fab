// The shortcuts file on disk: a missing file, the backup, the temporary
// file and the move, and damaged files that must stay as they are.
#include "shortcuts_file.h"
#include "steam_shortcut.h"

#include <gtest/gtest.h>

#include "steam_fixture.h"
#include "test_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The s suffix keeps the zero bytes; as a plain C string this would end at the first one and be
// empty. The first 0x08 closes the shortcuts list and the second the outermost list, 13 bytes in
// all.
const std::string kEmptyList = "\x00shortcuts\x00\x08\x08"s;

// Expected files are built with the program's own writer, so these comparisons test which entries
// are stored, not how they are encoded.
std::string listWith(const std::vector<VdfNode>& entries) {
  std::string bytes;
  writeVdf({vdfMap("shortcuts", entries)}, bytes);
  return bytes;
}

const ShortcutTarget kTarget{"Other game", "\"D:\\other.exe\"", "\"D:\\\"", "D:\\other.exe"};

}  // namespace

TEST(ShortcutsFile, MissingFileReadsEmptyAndSavesAsThe13ByteList) {
  TestFolder folder("shortcuts missing");
  const fs::path file = folder.path() / "userdata" / "7" / "config" / "shortcuts.vdf";
  VdfList list;
  // A missing file is a success with nothing in it, unlike the empty file further down, which
  // counts as damaged.
  ASSERT_TRUE(readShortcuts(file.wstring(), list));
  ASSERT_TRUE(saveShortcuts(file.wstring(), list));
  EXPECT_EQ(fileBytes(file), kEmptyList);
  EXPECT_FALSE(fs::exists(file.wstring() + kShortcutsBackupSuffix));  // nothing was there before
  EXPECT_FALSE(fs::exists(file.wstring() + kShortcutsTemporarySuffix));
}

TEST(ShortcutsFile, SaveKeepsThePreviousContentAsBackup) {
  TestFolder folder("shortcuts backup");
  const fs::path file = folder.path() / "shortcuts.vdf";
  // The bytes after the end of the list are accepted when reading. Saving drops them from the new
  // file, but the backup must still hold them, which shows that it is a copy of the old bytes and
  // not a rewritten list.
  const std::string before = listWith({newSteamShortcut("0", kTarget)}) + "tail"s;
  putFile(file, before);
  // An older backup must give way to the content from just before this save.
  putFile(file.wstring() + kShortcutsBackupSuffix, "an older backup");

  VdfList list;
  ASSERT_TRUE(readShortcuts(file.wstring(), list));
  // shortcutsMap gives access to the entries inside list itself, so this addition is part of what
  // gets saved.
  shortcutsMap(list).children.push_back(newSteamShortcut("1", kTarget));
  ASSERT_TRUE(saveShortcuts(file.wstring(), list));

  EXPECT_EQ(fileBytes(file.wstring() + kShortcutsBackupSuffix), before);
  EXPECT_EQ(fileBytes(file), listWith({newSteamShortcut("0", kTarget), newSteamShortcut("1", kTarget)}));
  EXPECT_FALSE(fs::exists(file.wstring() + kShortcutsTemporarySuffix));
}

TEST(ShortcutsFile, FailedSaveLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    const wchar_t* blockedBy;  // a folder in the way of this name beside the file
    const char* error;
  } cases[] = {
      {"the temporary file cannot be made", kShortcutsTemporarySuffix, "cannot create "},
      {"the backup cannot be made", kShortcutsBackupSuffix, "cannot back up "},
  };
  for (const Case& c : cases) {
    TestFolder folder("shortcuts blocked");
    const fs::path file = folder.path() / "shortcuts.vdf";
    const std::string before = listWith({newSteamShortcut("0", kTarget)});
    putFile(file, before);
    // A folder with the same name makes creating the file fail without any change to access
    // rights.
    fs::create_directories(file.wstring() + c.blockedBy);

    VdfList list;
    ASSERT_TRUE(readShortcuts(file.wstring(), list)) << c.what;
    // The list now differs from the file, so a save that wrote despite the failure would be
    // noticed.
    shortcutsMap(list).children.clear();
    std::string error;
    EXPECT_FALSE(saveShortcuts(file.wstring(), list, &error)) << c.what;
    // rfind from position 0 tests only whether the message begins with this text; the rest of it
    // is left open.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    EXPECT_EQ(fileBytes(file), before) << c.what;
  }
}

// Offsets count from the start of the file. The list's type byte, the nine letters of its name and
// the closing zero fill 0 to 10, so its first entry begins at 11, where the unknown type is
// reported. With one end byte there the data stops at 12.
TEST(ShortcutsFile, DamagedFilesAreRefusedWithTheirPath) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;  // after the path
  } cases[] = {
      {"empty file", "", " is damaged: the data ends before the end of a list at byte offset 0"},
      {"shortcuts is a string", "\x01shortcuts\x00x\x00\x08"s, " holds no list of shortcuts"},
      {"no list named shortcuts", "\x00other\x00\x08\x08"s, " holds no list of shortcuts"},
      {"missing end byte", "\x00shortcuts\x00\x08"s,
       " is damaged: the data ends before the end of a list at byte offset 12"},
      {"type 0x03", "\x00shortcuts\x00\x03x\x00\x00\x00\x00\x00\x08\x08"s,
       " is damaged: unknown node type 0x03 at byte offset 11"},
  };
  for (const Case& c : cases) {
    TestFolder folder("shortcuts damaged");
    const fs::path file = folder.path() / "shortcuts.vdf";
    putFile(file, c.bytes);
    VdfList list;
    std::string error;
    EXPECT_FALSE(readShortcuts(file.wstring(), list, &error)) << c.what;
    EXPECT_EQ(error, file.string() + c.error) << c.what;
    // Entries read before the damage must not remain in the list.
    EXPECT_TRUE(list.empty()) << c.what;
  }

  TestFolder folder("shortcuts folder");
  VdfList list;
  std::string error;
  // A folder in the file's place is an error and must not pass for a missing file.
  fs::create_directories(folder.path() / "shortcuts.vdf");
  EXPECT_FALSE(readShortcuts((folder.path() / "shortcuts.vdf").wstring(), list, &error));
  EXPECT_EQ(error, (folder.path() / "shortcuts.vdf").string() + " is not a file");
}
