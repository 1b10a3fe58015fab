#include "iso9660.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <sstream>

#include "iso_image_fixture.h"

namespace {

// xorriso's list of every path in good.iso, normalised the way the reader
// keys its map (lower case, no version suffix).
std::set<std::string> xorrisoPaths() {
  std::istringstream lines(readBytes(fixturePath("iso/good.paths")));
  std::set<std::string> paths;
  for (std::string line; std::getline(lines, line);) {
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    paths.insert(line);
  }
  return paths;
}

std::set<std::string> keys(const IsoPathMap& map) {
  std::set<std::string> out;
  for (const auto& [key, entry] : map) out.insert(key);
  return out;
}

TEST(Iso9660, NormalisesPaths) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\SYSTEM.CNF;1", "system.cnf"},
      {"system.cnf", "system.cnf"},
      {"/System.Cnf.", "system.cnf"},
      {"cdrom0:\\KRTV_630.58;1", "krtv_630.58"},
      {"cdrom0:\\DATA\\\\SUB//DEEP.TXT;1", "data/sub/deep.txt"},
      {"DATA/SUB/", "data/sub"},
      {"a:b:C", "b:c"},  // only the first colon ends the device prefix
      {"NOEXT.", "noext"},
      {"NOEXT..", "noext."},
      {"\xC3\x84.TXT", "\xC3\x84.txt"},  // bytes above 127 keep their case
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normaliseIsoPath(c.in), c.out) << c.in;
}

TEST(Iso9660, ReadsTheBootNameFromSystemCnf) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {
      {"BOOT2 = cdrom0:\\KRTV_630.58;1\r\nVER = 1.00\r\n", "KRTV_630.58"},
      {"BOOT2 = cdrom0:\\KRTV_630.58", "KRTV_630.58"},  // ends at the end of the file
      {"BOOT2=cdrom0:/KRTV_630.58\nVMODE = NTSC\n", "KRTV_630.58"},
      {"BOOT2 = cdrom0:\\krtv_630.58;1", "krtv_630.58"},        // no case change
      {"BOOT2 = cdrom0:\\GAME\\MAIN.ELF;1", "GAME\\MAIN.ELF"},  // only the first separator goes
      {"BOOT = cdrom0:\\OLD.ELF;1\nBOOT2 = cdrom0:\\NEW.ELF;1", "NEW.ELF"},
      {"VER = 1.00\r\nVMODE = NTSC\r\n", ""},  // no BOOT2
      {"BOOT2 = cdrom0 KRTV_630.58\n", ""},    // no colon
      {"BOOT2 = cdrom0:KRTV_630.58\n", ""},    // no separator after the colon
      {"BOOT", ""},                            // at most 4 bytes
      {"BOOT2:\\", ""},                        // nothing after the separator
  };
  for (const Case& c : cases) EXPECT_EQ(bootNameFromSystemCnf(c.text), c.name) << c.text;
}

TEST(Iso9660, IndexesEveryPathThatXorrisoWrote) {
  const std::string image = isoFixture("good.iso");
  IsoPathMap map;
  std::string error, treeDamage = "not cleared";
  ASSERT_EQ(indexIsoImage(memorySource(image), map, &error, &treeDamage), IsoIndexResult::Indexed) << error;
  EXPECT_EQ(keys(map), xorrisoPaths());
  EXPECT_EQ(treeDamage, "");  // xorriso's layout breaks none of the walk's rules

  EXPECT_TRUE(map.at("data").directory);
  EXPECT_TRUE(map.at("data/sub").directory);
  const IsoEntry boot = map.at("krtv_630.58");
  EXPECT_FALSE(boot.directory);
  const std::string expected = readBytes(fixturePath("iso/boot.bin"));
  ASSERT_EQ(boot.size, expected.size());
  EXPECT_EQ(image.substr(std::size_t(boot.startSector) * 2048, boot.size), expected);
  // The DATA directory spans several blocks, so its later records sit
  // after the zero padding at the end of a block.
  EXPECT_GT(map.at("data").size, 2048u);
  EXPECT_EQ(map.at("data/f119.bin").size, 120u);
}

// A damaged copy of good.iso, the paths it loses (relative to xorriso's
// list) and the start of what the walk notes about it.
struct Damage {
  const char* name;
  std::function<void(std::string&, std::set<std::string>&, std::string&)> apply;
};

TEST(Iso9660, ReadsDamagedDirectoriesSafely) {
  const Damage damages[] = {
      {"a directory that lists itself",
       [](std::string& image, std::set<std::string>& lost, std::string&) {
         std::size_t data = findRecord(image, rootExtent(image), "DATA");
         std::size_t f000 = findRecord(image, extentOf(image, data), "F000.BIN;1");
         putLe32(image, f000 + 2, extentOf(image, data).sector);
         putLe32(image, f000 + 10, extentOf(image, data).size);
         image[f000 + 25] = 0x02;  // now a directory whose extent is DATA's own
         (void)lost;
       }},
      {"a directory that shares its parent's extent",
       [](std::string& image, std::set<std::string>& lost, std::string&) {
         std::size_t data = findRecord(image, rootExtent(image), "DATA");
         std::size_t sub = findRecord(image, extentOf(image, data), "SUB");
         putLe32(image, sub + 2, rootExtent(image).sector);
         putLe32(image, sub + 10, rootExtent(image).size);
         lost.insert("data/sub/deep.txt");  // SUB now reads as the root, read once already
       }},
      {"a zero length byte in the middle of a block",
       [](std::string& image, std::set<std::string>& lost, std::string& noted) {
         std::size_t data = findRecord(image, rootExtent(image), "DATA");
         Extent dir = extentOf(image, data);
         std::size_t at = findRecord(image, dir, "F010.BIN;1");
         std::size_t blockEnd = (at / 2048 + 1) * 2048;
         ASSERT_LT(blockEnd, std::size_t(dir.sector) * 2048 + dir.size) << "DATA must span blocks";
         // Every record from here to the end of the block is skipped.
         for (std::size_t p = at; p < blockEnd && image[p] != 0; p += static_cast<unsigned char>(image[p])) {
           std::string name(image.data() + p + 33, static_cast<unsigned char>(image[p + 32]));
           lost.insert("data/" + normaliseIsoPath(name));
         }
         image[at] = 0;
         ASSERT_FALSE(lost.count("data/f119.bin")) << "the last file must lie in a later block";
         noted = "its directory has more bytes after the end mark at byte " + std::to_string(at);
       }},
      {"a record whose name runs past its length",
       [](std::string& image, std::set<std::string>& lost, std::string& noted) {
         std::size_t data = findRecord(image, rootExtent(image), "DATA");
         std::size_t f005 = findRecord(image, extentOf(image, data), "F005.BIN;1");
         const int nameLength = static_cast<unsigned char>(image[f005]) - 32;
         image[f005 + 32] = static_cast<char>(nameLength);
         lost.insert("data/f005.bin");
         noted = "its directory record at byte " + std::to_string(f005) + " has a name of " +
                 std::to_string(nameLength) + " bytes that does not fit in it";
       }},
      {"a subdirectory extent beyond the image",
       [](std::string& image, std::set<std::string>& lost, std::string& noted) {
         std::size_t data = findRecord(image, rootExtent(image), "DATA");
         putLe32(image, data + 2, 0x7FFFFFFF);
         noted = "one of its directories (16384 bytes at byte 4398046509056) lies beyond the end of the image (" +
                 std::to_string(image.size()) + " bytes)";
         for (const std::string& p : xorrisoPaths())
           if (p.rfind("data/", 0) == 0) lost.insert(p);
       }},
      {"a subdirectory that claims 4 GB",
       [](std::string& image, std::set<std::string>& lost, std::string& noted) {
         std::size_t data = findRecord(image, rootExtent(image), "DATA");
         putLe32(image, data + 10, 0xFFFFFFF0u);
         noted = "one of its directories (4294967280 bytes at byte " +
                 std::to_string(std::size_t(extentOf(image, data).sector) * 2048) + ") lies beyond the end";
         for (const std::string& p : xorrisoPaths())
           if (p.rfind("data/", 0) == 0) lost.insert(p);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::string image = isoFixture("good.iso");
    std::set<std::string> lost;
    std::string noted;
    damage.apply(image, lost, noted);
    if (testing::Test::HasFatalFailure()) return;
    IsoPathMap map;
    std::string error, treeDamage;
    ASSERT_EQ(indexIsoImage(memorySource(image), map, &error, &treeDamage), IsoIndexResult::Indexed) << error;
    std::set<std::string> expected;
    for (const std::string& p : xorrisoPaths())
      if (!lost.count(p)) expected.insert(p);
    EXPECT_EQ(keys(map), expected);
    EXPECT_EQ(treeDamage.rfind(noted, 0), 0u) << treeDamage;
    EXPECT_EQ(treeDamage.empty(), noted.empty()) << treeDamage;
  }
}

TEST(Iso9660, RefusesImagesWithoutAUsableVolumeDescriptorOrRoot) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> apply;
    IsoIndexResult result;
    const char* error;
  } cases[] = {
      {"type 0 (a boot record) at sector 16", [](std::string& image) { image[kPvd] = 0; }, IsoIndexResult::NotIso9660,
       "no primary volume descriptor at sector 16"},
      {"another standard identifier", [](std::string& image) { image[kPvd + 3] = 'X'; }, IsoIndexResult::NotIso9660,
       "no primary volume descriptor at sector 16"},
      {"shorter than the volume descriptor", [](std::string& image) { image.resize(kPvd + 2047); },
       IsoIndexResult::NotIso9660, "no primary volume descriptor at sector 16"},
      {"a root directory beyond the image", [](std::string& image) { putLe32(image, kPvd + 158, 0x00FFFFFF); },
       IsoIndexResult::Damaged, "its root directory (2048 bytes at byte 34359736320) lies beyond the end of the image"},
      {"a root directory that claims 4 GB", [](std::string& image) { putLe32(image, kPvd + 166, 0xFFFFFFFFu); },
       IsoIndexResult::Damaged, "its root directory (4294967295 bytes at byte "},
      {"an image cut inside its root directory",
       [](std::string& image) { image.resize(std::size_t(rootExtent(image).sector) * 2048 + 100); },
       IsoIndexResult::Damaged, "its root directory (2048 bytes at byte "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = isoFixture("good.iso");
    c.apply(image);
    IsoPathMap map;
    std::string error;
    EXPECT_EQ(indexIsoImage(memorySource(image), map, &error), c.result);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_TRUE(map.empty());
  }
}

TEST(Iso9660, BoundsTheWorkOfOverlappingDirectories) {
  // 64 subdirectories of 16 MiB each, all overlapping: read once each they
  // would still cost 1 GiB. The walk stops at its budget and calls the
  // image damaged instead.
  const std::string image = overlappingDirectoriesImage(64, kIsoMaxDirectoryBytes);
  std::uint64_t bytesRead = 0;
  IsoPathMap map;
  std::string error;
  EXPECT_EQ(indexIsoImage(memorySource(image, &bytesRead), map, &error), IsoIndexResult::Damaged);
  EXPECT_LE(bytesRead, kIsoSectorSize + kIsoMaxTreeBytes);
  EXPECT_EQ(error,
            "its directories claim more than any disc holds (over 33554432 bytes, 1048576 records or 16777216 bytes of "
            "paths)");
  EXPECT_TRUE(map.empty());

  // The same tree with small extents is read whole: the budget is far above
  // what a real tree needs.
  const std::string small = overlappingDirectoriesImage(64, 2048);
  ASSERT_EQ(indexIsoImage(memorySource(small), map, &error), IsoIndexResult::Indexed) << error;
  EXPECT_TRUE(map.at("d0").directory);
  EXPECT_TRUE(map.at("d63").directory);
}

TEST(Iso9660, BoundsThePathsThatDeepLongFoldersMake) {
  // 32 folders of 200-letter names: each of the deepest folder's files has
  // a 6.4 kB path. 3,000 of them (a tenth of a megabyte of directory) would
  // be 19 MB of paths; the same shape with a 16 MiB folder, gigabytes.
  const std::string image = deepFolderImage(kIsoMaxDepth, 200, 3000);
  IsoPathMap map;
  std::string error;
  EXPECT_EQ(indexIsoImage(memorySource(image), map, &error), IsoIndexResult::Damaged) << error;
  EXPECT_TRUE(map.empty());

  // Five hundred of them are read whole.
  const std::string fewer = deepFolderImage(kIsoMaxDepth, 200, 500);
  ASSERT_EQ(indexIsoImage(memorySource(fewer), map, &error), IsoIndexResult::Indexed) << error;
  EXPECT_EQ(map.size(), std::size_t(kIsoMaxDepth) + 500);
}

TEST(Iso9660, StopsWhenAskedTo) {
  const std::string image = overlappingDirectoriesImage(64, 1u << 20);
  std::atomic<bool> stop{false};
  int directoryReads = 0;
  IsoSource source = memorySource(image);
  auto read = source.read;
  // The stop comes while the first subdirectory is being read.
  source.read = [&](std::uint64_t offset, char* buffer, std::size_t count) {
    if (offset != std::uint64_t(kIsoVolumeDescriptorSector) * kIsoSectorSize && ++directoryReads == 2) stop = true;
    return read(offset, buffer, count);
  };
  source.stop = &stop;
  IsoPathMap map;
  std::string error;
  EXPECT_EQ(indexIsoImage(source, map, &error), IsoIndexResult::Stopped);
  EXPECT_EQ(error, "stopped");
  EXPECT_EQ(directoryReads, 2);
  EXPECT_TRUE(map.empty());
}

}  // namespace
