#include "settings.h"

#include "file_io.h"
#include "launcher_paths.h"
#include "test_folder.h"

#include <gtest/gtest.h>

TEST(Settings, ReadIsoValue) {
  struct Case {
    std::string file, value;
  } cases[] = {
      {"", ""},
      {"iso=C:\\a.iso\r\n", "C:\\a.iso"},
      {"  \tiso=  C:\\Games\\my disc.iso \t\r\n", "C:\\Games\\my disc.iso"},
      {"iso=\r\n", ""},
      {"ISO=C:\\a.iso\r\n", ""},         // the key is lower case only
      {"iso =C:\\a.iso\n", ""},          // no blank before the equals sign
      {"iso=first\niso=second\n", "first"},
      {"update_check=0\niso=D:\\x.iso", "D:\\x.iso"},  // last line without LF
      {"isotope=1\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(settingValue(c.file, "iso="), c.value) << c.file;
}

TEST(Settings, RewriteKeepsOtherLines) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "iso=P\r\n"},
      {"ISO=old\r\niso =old\r\n", "ISO=old\r\niso =old\r\niso=P\r\n"},
      {"  iso=  old  \r\n", "iso=P\r\n"},
      {"a=1\niso=one\nb=2\niso=two\nc=3\n", "a=1\r\niso=P\r\nb=2\r\nc=3\r\n"},
      {"a=1\n\n  b=2\n", "a=1\r\n\r\n  b=2\r\niso=P\r\n"},  // LF files get CRLF, empty lines too
      {"update_check=0", "update_check=0\r\niso=P\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(withIsoSetting(c.before, "P"), c.after) << c.before;
}

TEST(Settings, SaveThenReadThroughTheFile) {
  TestFolder folder("settings");
  launcherDir = folder.wide();
  EXPECT_EQ(readIsoSetting(), L"");  // no settings.ini
  const std::wstring disc = L"C:\\Spiele\\\u00DCbung \u6E38\\disc.iso";
  saveIsoSetting(disc);
  EXPECT_EQ(readFile(settingsPath()), "iso=C:\\Spiele\\\xC3\x9C" "bung \xE6\xB8\xB8\\disc.iso\r\n");
  EXPECT_EQ(readIsoSetting(), disc);
  saveIsoSetting(L"D:\\b.iso");
  EXPECT_EQ(readIsoSetting(), L"D:\\b.iso");
  EXPECT_EQ(readFile(settingsPath()), "iso=D:\\b.iso\r\n");
  launcherDir.clear();
}
