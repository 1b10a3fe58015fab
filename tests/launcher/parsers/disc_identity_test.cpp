#include "disc_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "iso_image_fixture.h"

namespace {

std::size_t systemCnfRecord(const std::string& image) { return findRecord(image, rootExtent(image), "SYSTEM.CNF;1"); }

std::size_t rootRecord(const std::string& image, const char* name) {
  return findRecord(image, rootExtent(image), name);
}

TEST(DiscIdentity, TellsAMissingBootNameFromADamagedSystemCnf) {
  const std::string good = isoFixture("good.iso");
  const std::string bootRecordAt = std::to_string(rootRecord(good, "KRTV_630.58;1"));
  struct Case {
    const char* name;
    const char* fixture;
    std::function<void(std::string&)> damage;
    const char* bootName;
    std::string problem;  // start of the damage text; empty: none
  } cases[] = {
      {"the usual disc", "good.iso", [](std::string&) {}, "KRTV_630.58", ""},
      {"no BOOT2 line", "noboot.iso", [](std::string&) {}, "", ""},
      {"no SYSTEM.CNF", "good.iso", [](std::string& i) { i[systemCnfRecord(i) + 33] = 'X'; }, "", ""},
      {"cut before SYSTEM.CNF's sector", "good.iso",
       [](std::string& i) { i.resize(std::size_t(extentOf(i, systemCnfRecord(i)).sector) * 2048); }, "",
       "its SYSTEM.CNF (57 bytes at byte "},
      {"SYSTEM.CNF's extent beyond the image", "good.iso",
       [](std::string& i) { putLe32(i, systemCnfRecord(i) + 2, 0x00FFFFFF); }, "",
       "its SYSTEM.CNF (57 bytes at byte 34359736320) lies beyond the end of the file ("},
      {"SYSTEM.CNF that claims 2 GB", "good.iso",
       [](std::string& i) { putLe32(i, systemCnfRecord(i) + 10, 0x7FFFFFFF); }, "",
       "its SYSTEM.CNF (2147483647 bytes at byte "},
      {"SYSTEM.CNF larger than such a file", "good.iso",
       [](std::string& i) { putLe32(i, systemCnfRecord(i) + 10, 100000); }, "",
       "its SYSTEM.CNF (100000 bytes at byte "},
      {"SYSTEM.CNF of size 0", "good.iso", [](std::string& i) { putLe32(i, systemCnfRecord(i) + 10, 0); }, "",
       "its SYSTEM.CNF (0 bytes at byte "},
      {"SYSTEM.CNF of zero bytes only", "good.iso",
       [](std::string& i) {
         std::memset(&i[std::size_t(extentOf(i, systemCnfRecord(i)).sector) * 2048], 0,
                     extentOf(i, systemCnfRecord(i)).size);
       },
       "", "its SYSTEM.CNF (57 bytes at byte "},
      // The record before SYSTEM.CNF claims to run over it: SYSTEM.CNF is
      // lost to the walk, and the image is damaged, not another disc.
      {"a record before SYSTEM.CNF whose length byte is 255", "good.iso",
       [](std::string& i) { i[rootRecord(i, "KRTV_630.58;1")] = char(255); }, "",
       "its directory record at byte " + bootRecordAt + " has an odd length (255 bytes)"},
      {"a record before SYSTEM.CNF too short for a record", "good.iso",
       [](std::string& i) { i[rootRecord(i, "KRTV_630.58;1")] = 20; }, "",
       "its directory record at byte " + bootRecordAt + " is only 20 bytes long"},
      {"SYSTEM.CNF's length byte 0", "good.iso", [](std::string& i) { i[systemCnfRecord(i)] = 0; }, "",
       "its directory has more bytes after the end mark at byte " + std::to_string(systemCnfRecord(good))},
      // A damaged record does not matter when SYSTEM.CNF was read.
      {"SYSTEM.CNF's own length byte 255", "good.iso", [](std::string& i) { i[systemCnfRecord(i)] = char(255); },
       "KRTV_630.58", ""},
      // Unless it gave another name: in a damaged directory that may not be
      // SYSTEM.CNF at all, so the image is damaged, not another disc.
      {"SYSTEM.CNF's own length byte 255, and no BOOT2 line", "noboot.iso",
       [](std::string& i) { i[systemCnfRecord(i)] = char(255); }, "",
       "its directory record at byte " + std::to_string(systemCnfRecord(isoFixture("noboot.iso"))) +
           " has an odd length (255 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = isoFixture(c.fixture);
    c.damage(image);
    IsoPathMap map;
    std::string error, treeDamage;
    ASSERT_EQ(indexIsoImage(memorySource(image), map, &error, &treeDamage), IsoIndexResult::Indexed) << error;
    const DiscBootName boot = readDiscBootName(memorySource(image), map, treeDamage);
    EXPECT_EQ(boot.name, c.bootName);
    EXPECT_EQ(boot.damage.rfind(c.problem, 0), 0u) << boot.damage;
    EXPECT_EQ(boot.damage.empty(), c.problem.empty()) << boot.damage;
  }
}

TEST(DiscIdentity, CutsLongBootNamesInTheMessage) {
  const std::string head = "This is not the US disc of Kestrune (KRTV-63058): its boot program is ";
  const std::string tail = ", not KRTV_630.58.";
  const std::string sixtyFour(64, 'A');
  // U+00C4 is two bytes: 63 x "A" + "\xC3\x84" would split it at byte 64.
  const std::string splitChar = std::string(63, 'A') + "\xC3\x84" + "B";
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"", "missing"},
      {"krtv_630.58", "krtv_630.58"},
      {sixtyFour, sixtyFour},
      {std::string(2000, 'A'), sixtyFour + "..."},
      {splitChar, std::string(63, 'A') + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(wrongDiscMessage(c.name), head + c.shown + tail) << c.name.size();
}

TEST(DiscIdentity, ShowsRawBytesOfTheBootNameEscaped) {
  const std::string head = "This is not the US disc of Kestrune (KRTV-63058): its boot program is ";
  const std::string tail = ", not KRTV_630.58.";
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"KRTV_630.5\xFF", "KRTV_630.5\\xFF"},                           // a byte that is no UTF-8
      {"\xC3\x84RTV", "\xC3\x84RTV"},                                  // a two-byte character stays
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                        // and a four-byte one
      {"A\xC3", "A\\xC3"},                                             // a character cut short
      {"\xC0\xAF", "\\xC0\\xAF"},                                      // an overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                             // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},                    // above U+10FFFF
      {std::string("K\0R\x01\x1B\x7F", 6), "K\\x00R\\x01\\x1B\\x7F"},  // control characters
      {"\xC2\x85", "\\xC2\\x85"},                                      // and the C1 ones
      {"GAME\\MAIN.ELF", "GAME\\MAIN.ELF"},                            // a backslash stays itself
      // Escapes count in the 64 bytes and are never split: 15 x 4 + "A" + "\xFF" would end at 65.
      {std::string(15, '\xFF') + "A\xFF",
       [] {
         std::string s;
         for (int i = 0; i < 15; ++i) s += "\\xFF";
         return s + "A...";
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(wrongDiscMessage(c.name), head + c.shown + tail) << c.shown;
}

}  // namespace
