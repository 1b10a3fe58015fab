/*
 * Runs a table of settings.ini texts through updateCheckEnabled, which finds the file through the
 * global launcherDir, here set to one test folder shared by all cases. Without a recognised off
 * value the check stays on.
 */
#include "update_check.h"

#include <gtest/gtest.h>

#include <fstream>

#include "launcher_paths.h"
#include "test_folder.h"

TEST(UpdateSetting, OnlyExactOffValuesSwitchTheCheckOff) {
  TestFolder folder("update setting");
  launcherDir = folder.wide();
  struct Case {
    const char* settings;
    // Blanks around the value are ignored but its letter case is not, so "OFF" leaves the check
    // on. A blank before the equals sign keeps the line from counting.
    bool enabled;
  } cases[] = {
      {nullptr, true},
      {"iso=C:\\disc.iso\r\n", true},
      {"update_check= off \r\n", false},
      {"update_check=OFF\r\n", true},
      {"  \tupdate_check=0\n", false},
      {"update_check=false", false},
      {"update_check=no\r\nupdate_check=yes\r\n", false},  // the first line decides
      {"update_check=yes\r\nupdate_check=no\r\n", true},
      {"update_check =no\r\n", true},
  };
  for (const Case& c : cases) {
    // Keeps a case without a file (nullptr) from reading the text of the case before it.
    std::filesystem::remove(folder.path() / "settings.ini");
    if (c.settings) std::ofstream(folder.path() / "settings.ini", std::ios::binary) << c.settings;
    EXPECT_EQ(updateCheckEnabled(), c.enabled) << (c.settings ? c.settings : "no file");
  }
}
