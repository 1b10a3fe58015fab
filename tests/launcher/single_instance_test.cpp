/*
 * Compares folder hashes and the mutex names built from them with a reference listing, whose lines
 * hold the decimal hash, a tab and the folder.
 */
#include "single_instance.h"

#include "test_folder.h"
#include "text_utf.h"

#include <gtest/gtest.h>

#include <fstream>

// Hashes from an independent FNV-1a-64 over the folders' UTF-16LE bytes.
TEST(SingleInstance, FolderHashMatchesReference) {
  std::ifstream in(fixturePath("fnv.txt"), std::ios::binary);
  ASSERT_TRUE(in);
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    const std::wstring folder = fromUtf8(line.substr(tab + 1));
    EXPECT_EQ(std::to_string(fnv1a64Utf16(folder)), line.substr(0, tab)) << line;
    EXPECT_EQ(instanceMutexName(folder), L"Local\\VantorDozoviLauncher-" + fromUtf8(line.substr(0, tab)));
    ++checked;
  }
  // Guards against a shortened listing, which would otherwise pass with fewer comparisons.
  EXPECT_EQ(checked, 6);
}

// The path is hashed without folding case, so two launchers meet at one mutex only if both spell
// the folder alike.
TEST(SingleInstance, FolderPathCaseMakesAnotherMutex) {
  EXPECT_NE(instanceMutexName(L"C:\\Games\\Vantor"), instanceMutexName(L"C:\\Games\\vantor"));
}
