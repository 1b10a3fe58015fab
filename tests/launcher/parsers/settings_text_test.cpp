#include "settings.h"

#include <gtest/gtest.h>

TEST(SettingsText, ReadIsoValue) {
  struct Case {
    std::string file, value;
  } cases[] = {
      {"", ""},
      {"iso=C:\\a.iso\r\n", "C:\\a.iso"},
      {"  \tiso=  C:\\Games\\my disc.iso \t\r\n", "C:\\Games\\my disc.iso"},
      {"iso=\r\n", ""},
      {"ISO=C:\\a.iso\r\n", ""},  // the key is lower case only
      {"iso =C:\\a.iso\n", ""},   // no blank before the equals sign
      {"iso=first\niso=second\n", "first"},
      {"update_check=0\niso=D:\\x.iso", "D:\\x.iso"},  // last line without LF
      {"isotope=1\n", ""},
      // As Notepad may save it: a byte order mark, or old Mac line ends.
      {"\xEF\xBB\xBFiso=C:\\a.iso\r\n", "C:\\a.iso"},
      {"update_check=0\riso=C:\\a.iso\r", "C:\\a.iso"},
      {"\xEF\xBB\xBF"
       "a=1\riso=C:\\b.iso",
       "C:\\b.iso"},
      {"a=1\xEF\xBB\xBFiso=C:\\a.iso\n", ""},  // a mark inside the file is no mark
  };
  for (const Case& c : cases) EXPECT_EQ(settingValue(c.file, "iso="), c.value) << c.file;
}

TEST(SettingsText, RewriteKeepsOtherLines) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "iso=P\r\n"},
      {"ISO=old\r\niso =old\r\n", "ISO=old\r\niso =old\r\niso=P\r\n"},
      {"  iso=  old  \r\n", "iso=P\r\n"},
      {"a=1\niso=one\nb=2\niso=two\nc=3\n", "a=1\r\niso=P\r\nb=2\r\nc=3\r\n"},
      {"a=1\n\n  b=2\n", "a=1\r\n\r\n  b=2\r\niso=P\r\n"},  // LF files get CRLF, empty lines too
      {"update_check=0", "update_check=0\r\niso=P\r\n"},
      // The entry is replaced, not added again; the byte order mark stays.
      {"\xEF\xBB\xBFiso=old\r\nupdate_check=1\r\n", "\xEF\xBB\xBFiso=P\r\nupdate_check=1\r\n"},
      {"update_check=0\riso=old\r\ra=1\r", "update_check=0\r\niso=P\r\n\r\na=1\r\n"},
      {"\xEF\xBB\xBF", "\xEF\xBB\xBFiso=P\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(withIsoSetting(c.before, "P"), c.after) << c.before;
}
