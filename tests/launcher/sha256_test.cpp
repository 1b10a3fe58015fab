/*
 * Checks the digests of byte strings and files against published values and a listing made by
 * another tool, then the reading and writing of whole files. Failures show as plain values: an
 * empty text for a missing file, false for a failed write.
 */
#include "sha256.h"

#include "file_io.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

// "digest  name" lines written by sha256sum when the fixtures were made.
std::map<std::string, std::string> sha256sumListing() {
  // Reading with >> skips the blanks between digest and name, so fixture names must not contain
  // any.
  std::ifstream in(fixturePath("digests.txt"));
  std::map<std::string, std::string> digests;
  std::string digest, name;
  while (in >> digest >> name) digests[name] = digest;
  return digests;
}

}  // namespace

TEST(Sha256, PublishedVectors) {
  // FIPS 180-4 examples: empty, "abc", the two-block message, a million 'a'.
  EXPECT_EQ(sha256OfBytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256OfBytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256OfBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256OfBytes(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, FilesAgreeWithSha256sum) {
  const auto expected = sha256sumListing();
  // Without this count a missing listing would give an empty map, and the loop below would pass
  // without checking a file.
  ASSERT_EQ(expected.size(), 7u) << "fixture listing missing";
  for (const auto& [name, digest] : expected) EXPECT_EQ(sha256OfFile(fixturePath(name).wstring()), digest) << name;
}

TEST(Sha256, MissingFileGivesEmptyText) {
  TestFolder folder("sha");
  EXPECT_EQ(sha256OfFile(folder.file(L"absent.bin")), "");
}

TEST(Sha256, DigestIsLowerCaseHex) {
  const std::string d = sha256OfBytes("abc");
  ASSERT_EQ(d.size(), 64u);
  EXPECT_EQ(d.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Bytes below 0x10 must keep their leading zero, or the text would be shorter than two digits
  // per byte.
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(hexOfBytes(bytes, 4), "000fa0ff");
}

TEST(FileIo, WriteReplacesAndReadReturnsBytes) {
  TestFolder folder("io");
  const std::wstring path = folder.file(L"data.bin");
  EXPECT_EQ(readFile(path), "");  // missing reads as empty
  // The length of 6 is needed because the text holds a zero byte. The CR LF and 0xFF must come
  // back unchanged, which rules out text mode.
  const std::string binary("a\0b\r\n\xff", 6);
  ASSERT_TRUE(writeFile(path, binary));
  EXPECT_EQ(readFile(path), binary);
  ASSERT_TRUE(writeFile(path, "x"));  // truncates
  EXPECT_EQ(readFile(path), "x");
  // Writing does not create missing folders.
  EXPECT_FALSE(writeFile(folder.file(L"no-such-folder\\f.bin"), "x"));
}
