/*
 * Saves and reads the disc image path through a real file, comparing the path as wide text and the
 * file as UTF-8 bytes.
 */
#include "settings.h"

#include "file_io.h"
#include "launcher_paths.h"
#include "test_folder.h"

#include <gtest/gtest.h>

TEST(Settings, SaveThenReadThroughTheFile) {
  TestFolder folder("settings");
  launcherDir = folder.wide();
  EXPECT_EQ(readIsoSetting(), L"");  // no settings.ini
  const std::wstring disc = L"C:\\Spiele\\\u00DCbung \u6E38\\disc.iso";
  saveIsoSetting(disc);
  EXPECT_EQ(readFile(settingsPath()),
            "iso=C:\\Spiele\\\xC3\x9C"
            "bung \xE6\xB8\xB8\\disc.iso\r\n");
  EXPECT_EQ(readIsoSetting(), disc);
  saveIsoSetting(L"D:\\b.iso");
  EXPECT_EQ(readIsoSetting(), L"D:\\b.iso");
  EXPECT_EQ(readFile(settingsPath()), "iso=D:\\b.iso\r\n");
  // launcherDir is shared by the whole program, so later tests must not inherit this folder.
  launcherDir.clear();
}
