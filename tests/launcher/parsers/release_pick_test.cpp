/*
 * Checks how an installer is chosen from a JSON list of releases, and the version and size rules
 * used on the way. Small builders make the JSON from the inside out: an asset's members go into a
 * release object, and the cases join releases into a list, so a row changes just the part it is
 * about. A release counts when it is no draft, its tag holds a version and one of its assets
 * qualifies; the highest version then wins. An unusable size does not rule a release out but reads
 * as 0.
 */
#include "release_pick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Sixteen digits four times over make the 64 of a SHA-256, in the lower case that a chosen release
// reports.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// One release object with one asset; `asset` holds the asset's members.
std::string release(const std::string& tag, const std::string& asset, const std::string& extra = "") {
  // `extra` lands between two members, so it has to begin with its own comma, as in ,"draft":true.
  return R"({"tag_name":")" + tag + R"(","body":"notes of )" + tag + R"(")" + extra + R"(,"assets":[{)" + asset + "}]}";
}

// `size` goes in without quotes, so a case can pass a number, null or a quoted string. The name is
// not escaped either: a backslash in it must already be doubled as JSON needs.
std::string asset(const std::string& name, const std::string& digest = "sha256:" + kDigest,
                  const std::string& size = "123") {
  return R"("name":")" + name + R"(","digest":")" + digest + R"(","size":)" + size +
         R"(,"browser_download_url":"https://example.org/releases/download/)" + name + R"(")";
}

// The version is free text here, so rows with equal tags can use "first" and "second" to tell
// which asset was taken.
std::string setup(const std::string& version) { return asset("Vantor-Deveda-Setup-" + version + ".exe"); }

}  // namespace

TEST(Versions, GroupsAndOrder) {
  struct Parsed {
    const char* text;
    std::vector<int> groups;
  } parsed[] = {
      {"v1.2.3", {1, 2, 3}},
      {"1.2.3-rc1", {1, 2, 3}},
      {"V7", {7}},
      {"1..2", {1}},
      {"1.2.", {1, 2}},
      {"beta", {}},
      {"", {}},
      {"v", {}},
      {"123456789.1", {99999999, 1}},
  };
  for (const Parsed& p : parsed) EXPECT_EQ(parseVersion(p.text), p.groups) << p.text;

  // Groups compare as numbers, so 1.10 is above 1.9, and missing groups count as 0: 1.2 equals
  // 1.2.0, and v1 is below 1.0.0.1. A text without groups therefore equals 0.
  struct Compared {
    const char* a;
    const char* b;
    int result;
  } compared[] = {
      {"1.10", "1.9", 1},    {"1.9", "1.10", -1},   {"1.2", "1.2.0", 0}, {"v1", "1.0.0.1", -1},
      {"0.1.1", "0.1.1", 0}, {"0.2.0", "0.1.1", 1}, {"latest", "0", 0},
  };
  for (const Compared& c : compared) EXPECT_EQ(compareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

// Fractions are cut off, and 0 stands for every value that does not fit. The upper limit must
// exclude 2^64 itself, since converting it to 64 bits is undefined; the next double below is 2^64
// - 2048, which still fits.
TEST(AssetSize, OnlyNumbersThatFitCount) {
  EXPECT_EQ(assetSize(123), 123u);
  EXPECT_EQ(assetSize(123.9), 123u);
  EXPECT_EQ(assetSize(0), 0u);
  EXPECT_EQ(assetSize(-5), 0u);
  EXPECT_EQ(assetSize(1e30), 0u);
  EXPECT_EQ(assetSize(18446744073709551616.0), 0u);                     // 2^64
  EXPECT_EQ(assetSize(18446744073709549568.0), 18446744073709549568u);  // the largest double below 2^64
  EXPECT_EQ(assetSize(std::numeric_limits<double>::infinity()), 0u);
  EXPECT_EQ(assetSize(std::nan("")), 0u);
}

// An asset qualifies when its name has the exact-case prefix, ends in .exe in either case and
// holds no slash, backslash or colon, and its digest is sha256: plus 64 hex digits, 71 characters
// in all. Only a higher version replaces the current choice, so v2.0 stays when 2.0.0 follows.
TEST(PickRelease, ChoosesTheNewestReleaseWithAnInstaller) {
  struct Case {
    const char* what;
    std::string json;
    bool found;
    std::string version;
    std::string assetName;
  } cases[] = {
      {"1.10 over 1.9", "[" + release("v1.9.0", setup("1.9.0")) + "," + release("v1.10.0", setup("1.10.0")) + "]", true,
       "1.10.0", "Vantor-Deveda-Setup-1.10.0.exe"},
      {"1.10 over 1.9, other order",
       "[" + release("v1.10.0", setup("1.10.0")) + "," + release("v1.9.0", setup("1.9.0")) + "]", true, "1.10.0",
       "Vantor-Deveda-Setup-1.10.0.exe"},
      {"equal versions: the earlier stays",
       "[" + release("v2.0", setup("first")) + "," + release("2.0.0", setup("second")) + "]", true, "2.0",
       "Vantor-Deveda-Setup-first.exe"},
      {"a draft is passed over",
       "[" + release("v1.0", setup("1.0")) + "," + release("v3.0", setup("3.0"), R"(,"draft":true)") + "]", true, "1.0",
       "Vantor-Deveda-Setup-1.0.exe"},
      {"a draft member that is a string is no draft", "[" + release("v3.0", setup("3.0"), R"(,"draft":"true")") + "]",
       true, "3.0", "Vantor-Deveda-Setup-3.0.exe"},
      {"a tag without a version is passed over",
       "[" + release("latest", setup("x")) + "," + release("v0.5", setup("0.5")) + "]", true, "0.5",
       "Vantor-Deveda-Setup-0.5.exe"},
      {"extension in capitals", "[" + release("v1", asset("Vantor-Deveda-Setup-1.EXE")) + "]", true, "1",
       "Vantor-Deveda-Setup-1.EXE"},
      {"first qualifying asset of the release",
       R"([{"tag_name":"v1","assets":[{"name":"notes.txt"},{)" + setup("a") + "},{" + setup("b") + "}]}]", true, "1",
       "Vantor-Deveda-Setup-a.exe"},
      {"prefix in lower case", "[" + release("v1", asset("vantor-deveda-setup-1.exe")) + "]", false, "", ""},
      {"not an .exe", "[" + release("v1", asset("Vantor-Deveda-Setup-1.exe.zip")) + "]", false, "", ""},
      {"slash in the name", "[" + release("v1", asset("Vantor-Deveda-Setup-1/x.exe")) + "]", false, "", ""},
      {"backslash in the name", "[" + release("v1", asset(R"(Vantor-Deveda-Setup-..\\x.exe)")) + "]", false, "", ""},
      {"colon in the name", "[" + release("v1", asset("Vantor-Deveda-Setup-C:x.exe")) + "]", false, "", ""},
      {"another digest", "[" + release("v1", asset("Vantor-Deveda-Setup-1.exe", "sha512:" + kDigest)) + "]", false, "",
       ""},
      {"digest of 70 characters",
       "[" + release("v1", asset("Vantor-Deveda-Setup-1.exe", "sha256:" + kDigest.substr(1))) + "]", false, "", ""},
      {"no digest", R"([{"tag_name":"v1","assets":[{"name":"Vantor-Deveda-Setup-1.exe"}]}])", false, "", ""},
      {"no assets", R"([{"tag_name":"v1"}])", false, "", ""},
      {"assets not an array", R"([{"tag_name":"v1","assets":{"name":"Vantor-Deveda-Setup-1.exe"}}])", false, "", ""},
      {"empty list", "[]", false, "", ""},
      {"not a list", "{" + release("v1", setup("1")).substr(1), false, "", ""},
      {"text after the list", "[" + release("v1", setup("1")) + "] x", false, "", ""},
      {"elements that are not objects", R"([1,"x",null,[]])", false, "", ""},
  };
  for (const Case& c : cases) {
    // A new object for each row, so that a row without a match is compared with empty fields and
    // not with the previous row's choice.
    update::Release chosen;
    EXPECT_EQ(pickRelease(c.json, chosen), c.found) << c.what;
    EXPECT_EQ(chosen.version, c.version) << c.what;
    EXPECT_EQ(chosen.assetName, c.assetName) << c.what;
  }
}

TEST(PickRelease, FillsEveryFieldOfTheChosenRelease) {
  update::Release chosen;
  // Both the prefix and the first 16 digits are in capitals, so the digest has to be matched
  // without regard to case and then lowered to equal kDigest.
  const std::string upper = "SHA256:" + std::string("0123456789ABCDEF") + kDigest.substr(16);
  ASSERT_TRUE(pickRelease(
      R"([{"tag_name":"V1.4.2","draft":false,"body":"## What's new\n- faster","assets":[{"name":"Vantor-Deveda-Setup-1.4.2.exe","digest":")" +
          upper +
          R"(","size":52428800,"browser_download_url":"https://example.org/releases/download/v1.4.2/Vantor-Deveda-Setup-1.4.2.exe"}]}])",
      chosen));
  EXPECT_EQ(chosen.version, "1.4.2");
  // The raw string holds a backslash and an n, which the JSON reader turns into the real line
  // break expected here.
  EXPECT_EQ(chosen.notes, "## What's new\n- faster");
  EXPECT_EQ(chosen.installerUrl, "https://example.org/releases/download/v1.4.2/Vantor-Deveda-Setup-1.4.2.exe");
  EXPECT_EQ(chosen.assetName, "Vantor-Deveda-Setup-1.4.2.exe");
  EXPECT_EQ(chosen.sha256, kDigest);  // lower case, without its prefix
  EXPECT_EQ(chosen.size, 52428800u);

  // A size that is a string, negative, null or beyond 64 bits gives 0 while the release is still
  // picked. 1e400 exceeds even the largest double, about 1.8e308.
  struct Size {
    const char* json;
    std::uint64_t size;
  } sizes[] = {{"\"52428800\"", 0}, {"1e30", 0}, {"1e400", 0}, {"-1", 0}, {"0", 0}, {"null", 0}, {"7.9", 7}};
  // `chosen` still holds 52428800 from above and is reused in each round, so a size left unwritten
  // would show up in the first row, which expects 0.
  for (const Size& s : sizes) {
    ASSERT_TRUE(
        pickRelease("[" + release("v1", asset("Vantor-Deveda-Setup-1.exe", "sha256:" + kDigest, s.json)) + "]", chosen))
        << s.json;
    EXPECT_EQ(chosen.size, s.size) << s.json;
  }
}
