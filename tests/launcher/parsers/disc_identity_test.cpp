#include "disc_identity.h"

#include <gtest/gtest.h>

#include <functional>

#include "iso_image_fixture.h"

namespace {

std::size_t systemCnfRecord(const std::string& image) { return findRecord(image, rootExtent(image), "SYSTEM.CNF;1"); }

TEST(DiscIdentity, TellsAMissingBootNameFromADamagedSystemCnf) {
  struct Case {
    const char* name;
    const char* fixture;
    std::function<void(std::string&)> damage;
    const char* bootName;
    const char* problem;  // start of the damage text; empty: none
  } cases[] = {
      {"the usual disc", "good.iso", [](std::string&) {}, "KRTV_630.58", ""},
      {"no BOOT2 line", "noboot.iso", [](std::string&) {}, "", ""},
      {"no SYSTEM.CNF",
       "good.iso", [](std::string& i) { i[systemCnfRecord(i) + 33] = 'X'; }, "", ""},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = isoFixture(c.fixture);
    c.damage(image);
    IsoPathMap map;
    std::string error;
    ASSERT_EQ(indexIsoImage(memorySource(image), map, &error), IsoIndexResult::Indexed) << error;
    const DiscBootName boot = readDiscBootName(memorySource(image), map);
    EXPECT_EQ(boot.name, c.bootName);
    EXPECT_EQ(boot.damage.rfind(c.problem, 0), 0u) << boot.damage;
    EXPECT_EQ(boot.damage.empty(), std::string(c.problem).empty()) << boot.damage;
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

}  // namespace
