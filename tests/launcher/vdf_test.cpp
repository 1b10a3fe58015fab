// The binary shortcuts format on hand-made bytes: what is read is written
// back byte for byte, and every damaged or crafted input is refused with an
// error instead of being half read.
#include "login_users.h"
#include "steam_shortcut.h"
#include "vdf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The smallest list: root -> "shortcuts" map without entries.
const std::string kEmptyList = "\x00shortcuts\x00\x08\x08"s;

// One entry using every type, duplicate keys in two spellings, a nested
// map and a 64-bit value.
const std::string kFullList =
    "\x00shortcuts\x00"
    "\x00"
    "0\x00"
    "\x02"
    "appid\x00\x11\x22\x33\xF4"
    "\x01"
    "AppName\x00Game \xC3\xA9t\xC3\xA9\x00"
    "\x01"
    "Exe\x00\"C:\\G\\g.exe\"\x00"
    "\x01"
    "exe\x00second\x00"
    "\x07"
    "Stamp\x00\x01\x02\x03\x04\x05\x06\x07\xFF"
    "\x00tags\x00\x01"
    "0\x00"
    "favorite\x00\x08"
    "\x08"
    "\x08"
    "\x08"s;

// Writes out whatever was parsed even when parsing failed, so the caller must check ok before it
// uses the result. Afterwards position is just past the last byte that belongs to the list.
std::string roundTrip(const std::string& bytes, bool& ok, size_t& position) {
  VdfList list;
  position = 0;
  ok = parseVdf(bytes, position, list);
  std::string out;
  writeVdf(list, out);
  return out;
}

}  // namespace

TEST(Vdf, WhatIsReadIsWrittenBackByteForByte) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t listEnd;  // bytes after it are not part of the list
  } cases[] = {
      {"empty list, 13 bytes", kEmptyList, 13},
      {"every type, duplicate keys, nesting", kFullList, kFullList.size()},
      {"root with nothing", "\x08"s, 1},
      {"bytes after the root's end are dropped", kEmptyList + "\x00garbage"s, 13},
      {"empty key and empty text", "\x01\x00\x00\x08"s, 4},
  };
  for (const Case& c : cases) {
    bool ok = false;
    size_t position = 0;
    const std::string out = roundTrip(c.bytes, ok, position);
    // Must come before the comparisons, since the output of a failed parse means nothing.
    ASSERT_TRUE(ok) << c.what;
    EXPECT_EQ(position, c.listEnd) << c.what;
    // Only the part up to listEnd can come back: parsing stops at the root's end byte, and what
    // follows is not kept in the tree.
    EXPECT_EQ(out, c.bytes.substr(0, c.listEnd)) << c.what;
  }
  // One type byte, nine letters, a zero and two end bytes make 13. Without the s suffix the
  // literal would end at its first zero byte and be empty.
  EXPECT_EQ(kEmptyList.size(), 13u);
}

TEST(Vdf, TreeOfTheFullList) {
  VdfList list;
  size_t position = 0;
  ASSERT_TRUE(parseVdf(kFullList, position, list));
  ASSERT_EQ(list.size(), 1u);
  const VdfNode& entry = list[0].children.at(0);
  EXPECT_EQ(entry.key, "0");
  // The four bytes 11 22 33 F4 are stored lowest first, which gives 0xF4332211.
  EXPECT_EQ(entryAppId(entry), 0xF4332211u);
  EXPECT_EQ(findVdfChild(entry.children, "APPNAME")->text, "Game \xC3\xA9t\xC3\xA9");
  // Either spelling finds the first of the two, and only it decides the program.
  EXPECT_EQ(findVdfChild(entry.children, "exe")->text, "\"C:\\G\\g.exe\"");
  // The search ignores letter case but returns the node with the key as it stands in the file.
  EXPECT_EQ(findVdfChild(entry.children, "EXE")->key, "Exe");
  EXPECT_TRUE(entryRunsProgram(entry, "\"c:\\g\\G.EXE\""));
  EXPECT_FALSE(entryRunsProgram(entry, "second"));
  // The 64-bit value is kept as its eight raw bytes in file order, which lets it be written back
  // unchanged.
  EXPECT_EQ(findVdfChild(entry.children, "stamp")->raw, "\x01\x02\x03\x04\x05\x06\x07\xFF"s);
  EXPECT_EQ(findVdfChild(entry.children, "tags")->children.at(0).text, "favorite");
  EXPECT_EQ(findVdfChild(entry.children, "Exe2"), nullptr);
}

// For an unknown type the offset is that of the type byte; for a key, text or number it is where
// that item begins, not where the data ends. In the text case the type is at 0, the key at 1, its
// zero at 2, and so the text at 3.
TEST(Vdf, DamagedOrCraftedInputIsRefusedWithWhereAndWhat) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"nothing at all", "", "the data ends before the end of a list at byte offset 0"},
      {"no end byte", "\x00shortcuts\x00\x08"s, "the data ends before the end of a list at byte offset 12"},
      {"type 0x03", "\x00shortcuts\x00\x03x\x00\x00\x00\x80\x3F\x08\x08"s, "unknown node type 0x03 at byte offset 11"},
      {"type 0x09", "\x09"s, "unknown node type 0x09 at byte offset 0"},
      {"key without zero",
       "\x01"
       "abc"s,
       "a key without its terminating zero byte at byte offset 1"},
      {"type byte last", "\x01"s, "a key without its terminating zero byte at byte offset 1"},
      {"text without zero", "\x01k\x00text"s, "the text of \"k\" has no terminating zero byte at byte offset 3"},
      {"int32 cut", "\x02k\x00\x01\x02\x03"s,
       "the 4-byte value of \"k\" runs past the end of the data at byte offset 3"},
      {"uint64 cut", "\x07k\x00\x01\x02\x03\x04\x05\x06\x07"s,
       "the 8-byte value of \"k\" runs past the end of the data at byte offset 3"},
  };
  for (const Case& c : cases) {
    VdfList list;
    size_t position = 0;
    std::string error;
    EXPECT_FALSE(parseVdf(c.bytes, position, list, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(Vdf, NestingAndSizeAreBounded) {
  // Each round opens a map with the key "m" inside the one before. The end bytes number depth + 1:
  // one for each map and one for the root.
  auto nested = [](int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i) bytes += "\x00m\x00"s;
    return bytes + std::string(depth + 1, '\x08');
  };
  VdfList list;
  size_t position = 0;
  EXPECT_TRUE(parseVdf(nested(kVdfMaxDepth), position, list));
  list.clear();
  // parseVdf starts reading at position, so it has to go back to 0 before each new input.
  position = 0;
  std::string error;
  EXPECT_FALSE(parseVdf(nested(kVdfMaxDepth + 1), position, list, &error));
  // Only the start of the message is compared, so what follows it may vary.
  EXPECT_EQ(error.rfind("maps nested deeper than 64 levels", 0), 0u) << error;
  // A deep crafted file must not exhaust the stack either.
  position = 0;
  EXPECT_FALSE(parseVdf(nested(200000), position, list, &error));

  std::string huge = kEmptyList;
  // One byte over the limit. The data still begins with a complete list, and bytes after a list
  // are normally ignored, so only the size can be the reason for the refusal.
  huge.resize(kVdfMaxFileSize + 1, '\0');
  position = 0;
  EXPECT_FALSE(parseVdf(huge, position, list, &error));
  EXPECT_EQ(error, "larger than 64 MiB");
}

TEST(Vdf, EveryCutOfAFileIsRefused) {
  // No shorter piece can be a complete list, because the very last byte is the one that ends the
  // root.
  for (size_t cut = 0; cut < kFullList.size(); ++cut) {
    VdfList list;
    size_t position = 0;
    std::string error;
    EXPECT_FALSE(parseVdf(kFullList.substr(0, cut), position, list, &error)) << "cut at " << cut;
    EXPECT_NE(error.find("at byte offset"), std::string::npos) << "cut at " << cut << ": " << error;
  }
}

TEST(Vdf, SetReplacesInPlaceKeepingTheSpellingOrAppends) {
  VdfList list = {vdfString("AppName", "old"), vdfString("EXE", "x"), vdfInt32("appid", 7)};
  // Matches "EXE" without regard to letter case: the text changes, while the place and the old
  // spelling of the key stay.
  setVdfChild(list, vdfString("exe", "y"));
  setVdfChild(list, vdfInt32("APPID", 9));
  setVdfChild(list, vdfString("LaunchOptions", "-w"));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].key, "EXE");
  EXPECT_EQ(list[1].text, "y");
  EXPECT_EQ(list[2].key, "appid");
  // The number 9 as four bytes, lowest first.
  EXPECT_EQ(list[2].raw, "\x09\x00\x00\x00"s);
  EXPECT_EQ(list[3].key, "LaunchOptions");
  // A string replaced by a map changes type and loses its text.
  setVdfChild(list, vdfMap("appname", {vdfString("a", "b")}));
  EXPECT_EQ(list[0].type, kVdfMap);
  EXPECT_EQ(list[0].key, "AppName");
  EXPECT_TRUE(list[0].text.empty());
}

TEST(SteamShortcut, AppIdIsTheZlibCrcWithTheTopBitSet) {
  EXPECT_EQ(crc32Of("123456789"), 0xCBF43926u);  // the CRC-32 check value
  EXPECT_EQ(crc32Of(""), 0u);
  // The checksum runs over the quoted path directly followed by the name, with nothing between
  // them. The top bit is masked on both sides because the id always has it set and the plain
  // checksum may not.
  EXPECT_EQ(shortcutAppId("\"C:\\a.exe\"", "A") & 0x7FFFFFFFu, crc32Of("\"C:\\a.exe\"A") & 0x7FFFFFFFu);
  // Several names, since the checksum of a single one might have the top bit set by chance.
  for (const char* name : {"", "Vantor Deveda", "x"})
    EXPECT_NE(shortcutAppId("\"C:\\Games\\Vantor Deveda.exe\"", name) & 0x80000000u, 0u) << name;
}

// The leading digits of a key count: "12x" is 12 and gives 13, while "abc" counts as 0 and gives
// 1. An empty list starts at 0. The overlong number is held at 1000000000000000, so adding one
// cannot overflow.
TEST(SteamShortcut, NextIndexIsOnePastTheLargestNumberedKey) {
  auto entries = [](std::initializer_list<const char*> keys) {
    VdfList list;
    for (const char* key : keys) list.push_back(vdfMap(key));
    return list;
  };
  struct Case {
    VdfList entries;
    uint64_t next;
  } cases[] = {
      {entries({}), 0},
      {entries({"0", "1", "5"}), 6},
      {entries({"abc"}), 1},
      {entries({"12x", "3"}), 13},
      {entries({"99999999999999999999999"}), 1000000000000001ull},
  };
  for (const Case& c : cases) EXPECT_EQ(nextShortcutIndex(c.entries), c.next) << c.entries.size();
}

// The result is the id minus 76561197960265728, so ...830 gives 102. A mark belongs to the id
// before it, and a mark ahead of any id is ignored. Without a mark, a single id is taken, but two
// leave the answer open.
TEST(LoginUsers, MostRecentAccount) {
  // The second account's mark is one quoted word in lower case, with a blank and a carriage return
  // after it, and still counts; the first account's "0" does not.
  const std::string two =
      "\"users\"\n{\n\t\"76561197960265729\"\n\t{\n\t\t\"AccountName\"\t\t\"one\"\n\t\t\"MostRecent\"\t\t\"0\"\n\t}\n"
      "\t\"76561197960265830\"\r\n\t{\r\n\t\t\"mostrecent1\" \r\n\t}\n}\n";
  struct Case {
    const char* what;
    std::string text;
    std::optional<uint64_t> account;
  } cases[] = {
      {"the marked one of two", two, 102},
      {"a single id without mark", "\"76561197960265738\"\n{\n}\n", 10},
      {"two ids, no mark", "\"76561197960265729\"\n\"76561197960265730\"\n", std::nullopt},
      {"a mark before any id", "\"MostRecent1\"\n\"76561197960265729\"\n\"76561197960265730\"\n", std::nullopt},
      {"16 and 18 digits are not ids", "7656119796026572\n765611979602657290\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mostRecentSteamAccount(c.text), c.account) << c.what;
}
