/*
 * Runs checkDiscImage on ISO fixtures and on patched copies of them, then compares the result, the
 * exact error sentence, the log and the copied boot program with what should come out. The patches
 * find their bytes through the image's own directory records, so they don't depend on fixed
 * offsets. SetUp points launcherDir at the test's own folder, and the copy lands in src\game below
 * it. The log ring, the stop flag, discImagePath and the mounted image belong to the process, not
 * to one test, so a test that changes them affects those that run after it.
 */
#include "disc_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "build_settings.h"
#include "build_steps.h"
#include "iso_image_fixture.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_state.h"
#include "text_utf.h"

namespace {

// A SHA-256 in hexadecimal has 64 characters; anything after them, such as a line end or a file
// name, is cut off.
std::string digestFile(const std::string& name) {
  std::string text = readBytes(fixturePath("iso/" + name));
  return text.substr(0, 64);
}

// Returns a copy made under the lock, so the caller can search it without holding up the threads
// that log.
std::deque<std::string> logRing() {
  ProgressState& state = progressState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.logRing;
}

// The whole line must match, not just a part of it.
bool logged(const std::string& line) {
  const auto ring = logRing();
  return std::find(ring.begin(), ring.end(), line) != ring.end();
}

// Writes a patched copy of a fixture into the test folder.
std::wstring patched(const TestFolder& folder, const std::string& fixture,
                     const std::function<void(std::string&)>& patch) {
  // The patch works on the whole image in memory and may also change its length. All copies are
  // written to the same name, so a test can use only one at a time.
  std::string image = isoFixture(fixture);
  patch(image);
  std::filesystem::path path = folder.path() / "patched.iso";
  writeBytes(path, image);
  return path.wstring();
}

// Gives the byte offset of the record in the image. The patches below add the ISO 9660 field
// offsets to it: 2 for the first sector, 10 for the size in bytes, 32 for the length of the name
// and 33 for the name.
std::size_t rootRecord(const std::string& image, const char* name) {
  return findRecord(image, rootExtent(image), name);
}

class DiscCheck : public testing::Test {
 protected:
  void SetUp() override { launcherDir = folder.wide(); }
  // Worked out at each call, because launcherDir is set in SetUp, after the fields have been made.
  std::wstring bootCopy() const { return joinPath(srcDir(), L"game\\KRTV_630.58"); }
  TestFolder folder{"disc"};
};

TEST_F(DiscCheck, CopiesTheBootProgramOfTheRightDisc) {
  // An older copy is replaced.
  std::filesystem::create_directories(folder.path() / "src" / "game");
  // Longer than the real boot program (300000 against 228894 bytes): if the old file were
  // overwritten without being cut, a tail of x would remain and the comparison below would fail.
  writeBytes(folder.path() / "src" / "game" / "KRTV_630.58", std::string(300000, 'x'));

  const std::wstring image = fixturePath("iso/good.iso").wstring();
  const std::string digest = digestFile("boot.sha256");
  std::string error;
  ASSERT_TRUE(checkDiscImage(image, digest, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(readBytes(bootCopy()), readBytes(fixturePath("iso/boot.bin")));
  EXPECT_TRUE(logged("Disc image: " + toUtf8(image)));
  EXPECT_TRUE(logged("KRTV_630.58: 228894 bytes, SHA-256 " + digest));

  // The image stays mounted for later readers.
  IsoEntry entry;
  // The lookup takes a full disc path with device, backslashes and version number, and works after
  // checkDiscImage has returned.
  ASSERT_TRUE(findIsoEntry("cdrom0:\\DATA\\SUB\\DEEP.TXT;1", entry));
  std::string bytes;
  ASSERT_TRUE(readIsoFile(entry, bytes));
  EXPECT_EQ(bytes, "deep\n");
  EXPECT_EQ(readBootName(), "KRTV_630.58");
}

TEST_F(DiscCheck, RefusesWrongOrDamagedImagesWithTheirSentence) {
  const std::string notReadable = "This file is not a readable disc image (an uncompressed .iso is needed): ";
  const std::string anotherDisc = "This is not the US disc of Kestrune (KRTV-63058): its boot program is ";
  const std::string damaged = "This disc image is damaged or incomplete: ";
  struct Case {
    const char* name;
    std::function<std::wstring()> image;
    std::function<std::string(const std::wstring&)> error;  // from the image path
  };
  // Each case makes its image only when the loop reaches it, since the patched copies share one
  // name. The sentence is a function of the path for the same reason: the test folder is known
  // only at run time. The size 34815 is one byte less than 17 sectors of 2048 bytes (34816), so
  // the descriptor in sector 16 is just incomplete.
  const Case cases[] = {
      {"no such file", [&] { return folder.file(L"nothing.iso"); },
       [](const std::wstring& p) { return "The disc image is not there: " + toUtf8(p); }},
      {"a folder", [&] { return folder.wide(); },
       [](const std::wstring& p) { return "The disc image is not there: " + toUtf8(p); }},
      {"shorter than the volume descriptor",
       [&] { return patched(folder, "good.iso", [](std::string& i) { i.resize(34815); }); },
       [&](const std::wstring& p) { return notReadable + toUtf8(p); }},
      {"type 0 at sector 16", [&] { return patched(folder, "good.iso", [](std::string& i) { i[kPvd] = 0; }); },
       [&](const std::wstring& p) { return notReadable + toUtf8(p); }},
      {"boot name in lower case", [] { return fixturePath("iso/lowerboot.iso").wstring(); },
       [&](const std::wstring&) { return anotherDisc + "krtv_630.58, not KRTV_630.58."; }},
      {"no BOOT2 line", [] { return fixturePath("iso/noboot.iso").wstring(); },
       [&](const std::wstring&) { return anotherDisc + "missing, not KRTV_630.58."; }},
      // A damaged image is not called another disc.
      {"SYSTEM.CNF that claims 2 GB",
       [&] {
         // Only the size in the record changes, to 2147483647; the start stays valid, so it is the
         // end of the file's range that lies outside the image.
         return patched(folder, "good.iso",
                        [](std::string& i) { putLe32(i, rootRecord(i, "SYSTEM.CNF;1") + 10, 0x7FFFFFFF); });
       },
       [&](const std::wstring& p) {
         // The patch leaves the sector alone, so the expected position can be read from the
         // untouched fixture.
         const std::string image = isoFixture("good.iso");
         return damaged + "its SYSTEM.CNF (2147483647 bytes at byte " +
                std::to_string(std::size_t(extentOf(image, rootRecord(image, "SYSTEM.CNF;1")).sector) * 2048) +
                ") lies beyond the end of the file (" + std::to_string(image.size()) + " bytes): " + toUtf8(p);
       }},
      {"cut before SYSTEM.CNF's sector",
       [&] {
         // The image now ends exactly where SYSTEM.CNF would begin, the boundary case: in the
         // expected sentence the start of the file and the size of the image are the same number.
         return patched(folder, "good.iso", [](std::string& i) {
           i.resize(std::size_t(extentOf(i, rootRecord(i, "SYSTEM.CNF;1")).sector) * 2048);
         });
       },
       [&](const std::wstring& p) {
         const std::string image = isoFixture("good.iso");
         const std::size_t at = std::size_t(extentOf(image, rootRecord(image, "SYSTEM.CNF;1")).sector) * 2048;
         return damaged + "its SYSTEM.CNF (57 bytes at byte " + std::to_string(at) +
                ") lies beyond the end of the file (" + std::to_string(at) + " bytes): " + toUtf8(p);
       }},
      {"directories that claim more than any disc holds",
       [&] {
         std::filesystem::path path = folder.path() / "crafted.iso";
         writeBytes(path, overlappingDirectoriesImage(64, kIsoMaxDirectoryBytes));
         return path.wstring();
       },
       [&](const std::wstring& p) {
         // The limits are written out as 32 MiB, 2^20 records and 16 MiB, so a change to any of
         // them in the sentence shows up here.
         return damaged +
                "its directories claim more than any disc holds (over 33554432 bytes, 1048576 records or 16777216 "
                "bytes of paths): " +
                toUtf8(p);
       }},
      {"a record before SYSTEM.CNF whose length byte is 255",
       [&] {
         // The first byte of a record is its length. ISO 9660 pads records to an even length, so
         // 255 can't be right.
         return patched(folder, "good.iso", [](std::string& i) { i[rootRecord(i, "KRTV_630.58;1")] = char(255); });
       },
       [&](const std::wstring& p) {
         return damaged + "its directory record at byte " +
                std::to_string(rootRecord(isoFixture("good.iso"), "KRTV_630.58;1")) +
                " has an odd length (255 bytes): " + toUtf8(p);
       }},
      {"a root directory whose first record is too short",
       [&] {
         // 20 is even, so this reaches the check for short records, not the one for odd lengths:
         // the fixed fields before the name alone take 33 bytes.
         return patched(folder, "good.iso", [](std::string& i) { i[std::size_t(rootExtent(i).sector) * 2048] = 20; });
       },
       [&](const std::wstring& p) {
         return damaged + "its directory record at byte " +
                std::to_string(std::size_t(rootExtent(isoFixture("good.iso")).sector) * 2048) +
                " is only 20 bytes long: " + toUtf8(p);
       }},
      {"SYSTEM.CNF of size 0",
       [&] {
         // The start is still inside the image, so no range check refuses this; an empty file
         // needs a sentence of its own.
         return patched(folder, "good.iso", [](std::string& i) { putLe32(i, rootRecord(i, "SYSTEM.CNF;1") + 10, 0); });
       },
       [&](const std::wstring& p) {
         const std::string image = isoFixture("good.iso");
         return damaged + "its SYSTEM.CNF (0 bytes at byte " +
                std::to_string(std::size_t(extentOf(image, rootRecord(image, "SYSTEM.CNF;1")).sector) * 2048) +
                ") is empty: " + toUtf8(p);
       }},
      {"raw bytes in the boot name",
       [&] {
         return patched(folder, "good.iso", [](std::string& i) {
           const std::size_t record = rootRecord(i, "SYSTEM.CNF;1");
           // Bytes that aren't printable ASCII must come out as \xNN in the sentence, while K, R,
           // T and V stay as they are.
           const std::string text = "BOOT2 = cdrom0:\\\xFF\xFEK\x01RTV\xC3;1\r\n";
           std::memcpy(&i[std::size_t(extentOf(i, record).sector) * 2048], text.data(), text.size());
           // The new text has 28 bytes and the old file 57. The record must shrink with it, or the
           // rest of the old text would be read as well.
           putLe32(i, record + 10, static_cast<std::uint32_t>(text.size()));
         });
       },
       [&](const std::wstring&) { return anotherDisc + "\\xFF\\xFEK\\x01RTV\\xC3, not KRTV_630.58."; }},
      {"a boot name of 2,000 characters", [] { return fixturePath("iso/longboot.iso").wstring(); },
       [&](const std::wstring&) { return anotherDisc + std::string(64, 'L') + "..., not KRTV_630.58."; }},
      {"boot program beyond the end of the image",
       [&] {
         // Sector 16777215 times 2048 is about 34 GB, far behind the end of the fixture.
         return patched(folder, "good.iso",
                        [](std::string& i) { putLe32(i, rootRecord(i, "KRTV_630.58;1") + 2, 0x00FFFFFF); });
       },
       [](const std::wstring&) { return std::string("Could not read KRTV_630.58 from the disc image."); }},
      {"boot program that claims more than the image",
       [&] {
         // With a size this close to 2^32, start plus size would wrap to a small number in 32
         // bits: 2048 + 0xFFFFFF00 gives 1792, which would seem to fit.
         return patched(folder, "good.iso",
                        [](std::string& i) { putLe32(i, rootRecord(i, "KRTV_630.58;1") + 10, 0xFFFFFF00u); });
       },
       [](const std::wstring&) { return std::string("Could not read KRTV_630.58 from the disc image."); }},
      {"boot program with one changed byte", [] { return fixturePath("iso/changed.iso").wstring(); },
       [](const std::wstring&) {
         return std::string(
             "The disc's KRTV_630.58 is not the one the port is made for (SHA-256 differs): a different release, "
             "or a modified or damaged image.");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring image = c.image();
    std::string error;
    EXPECT_FALSE(checkDiscImage(image, digestFile("boot.sha256"), error));
    EXPECT_EQ(error, c.error(image));
    // The cases share one folder, so a copy left behind by one would also fail those after it.
    EXPECT_FALSE(std::filesystem::exists(bootCopy()));
  }
  // The digest was logged before the changed boot program was refused.
  EXPECT_TRUE(logged("KRTV_630.58: 228894 bytes, SHA-256 " + digestFile("changed.sha256")));
}

TEST_F(DiscCheck, FindsSystemCnfInAnyLetterCase) {
  // The last spelling has no version number, so the lookup must do without ";1" too.
  for (const char* stored : {"system.cnf;1", "System.Cnf;1", "SYSTEM.CNF"}) {
    SCOPED_TRACE(stored);
    const std::wstring image = patched(folder, "good.iso", [stored](std::string& i) {
      std::size_t record = rootRecord(i, "SYSTEM.CNF;1");
      std::memcpy(&i[record + 33], stored, std::strlen(stored));
      // The name is overwritten in place and is never longer than the original 12 characters. For
      // the 10 characters of SYSTEM.CNF the length must drop as well, or the old ";1" would still
      // count as part of the name.
      i[record + 32] = static_cast<char>(std::strlen(stored));
    });
    std::string error;
    EXPECT_TRUE(checkDiscImage(image, digestFile("boot.sha256"), error)) << error;
  }
}

TEST_F(DiscCheck, TheUsersStopEndsTheIndexing) {
  progressState().stop = true;
  std::string error;
  // EXPECT and not ASSERT: the test must go on to the next line, or the stop flag would stay set
  // for the tests that follow.
  EXPECT_FALSE(checkDiscImage(fixturePath("iso/good.iso").wstring(), digestFile("boot.sha256"), error));
  progressState().stop = false;
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(bootCopy()));
  EXPECT_EQ(readBootName(), "");  // nothing stays mounted
}

TEST_F(DiscCheck, ReportsACopyThatCannotBeWritten) {
  // create_directories makes the last part of the path a folder too, so no file of that name can
  // be opened for writing.
  std::filesystem::create_directories(std::filesystem::path(bootCopy()));  // a folder in the way
  std::string error;
  EXPECT_FALSE(checkDiscImage(fixturePath("iso/good.iso").wstring(), digestFile("boot.sha256"), error));
  EXPECT_EQ(error, "Could not write src\\game\\KRTV_630.58.");
}

TEST_F(DiscCheck, TheStepUsesTheChosenImageAndTheBuildsDigest) {
  // Ties the digest in the build settings to the fixture; if they differed, the step below would
  // refuse even the good image.
  EXPECT_EQ(std::string(buildSettings().bootProgramSha256), digestFile("boot.sha256"));
  discImagePath = fixturePath("iso/good.iso").wstring();
  std::string error;
  EXPECT_TRUE(stepDisc(error)) << error;
  EXPECT_TRUE(std::filesystem::exists(bootCopy()));
  // The good copy from the first call is still in place, and the changed image must be refused all
  // the same.
  discImagePath = fixturePath("iso/changed.iso").wstring();
  EXPECT_FALSE(stepDisc(error));
}

}  // namespace
