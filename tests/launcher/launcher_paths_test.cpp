/*
 * Checks how launcher paths are put together: which separator joinPath picks, and the fixed
 * locations below the global launcherDir, which the second test sets before calling the path
 * functions and clears when done.
 */
#include "launcher_paths.h"

#include <gtest/gtest.h>

// A backslash goes between the parts unless the left one is empty, already ends in either kind of
// slash, or is a bare drive: "C:" and "a" give the drive-relative "C:a".
TEST(LauncherPaths, Join) {
  struct Case {
    const wchar_t *left, *right, *joined;
  } cases[] = {
      {L"", L"a", L"a"},
      {L"C:", L"a", L"C:a"},
      {L"C:\\", L"a", L"C:\\a"},
      {L"C:\\x/", L"a", L"C:\\x/a"},
      {L"C:\\Games\\Vantor", L"settings.ini", L"C:\\Games\\Vantor\\settings.ini"},
      {L"1:", L"a", L"1:\\a"},  // not a drive letter
      {L"\\\\server\\share", L"a", L"\\\\server\\share\\a"},
  };
  for (const Case& c : cases) EXPECT_EQ(joinPath(c.left, c.right), c.joined) << c.left;
}

TEST(LauncherPaths, FixedNamesUnderTheFolder) {
  launcherDir = L"C:\\Games\\Vantor Deveda";
  EXPECT_EQ(settingsPath(), L"C:\\Games\\Vantor Deveda\\settings.ini");
  EXPECT_EQ(cmakePath(), L"C:\\Games\\Vantor Deveda\\tools\\cmake\\bin\\cmake.exe");
  EXPECT_EQ(pythonPath(), L"C:\\Games\\Vantor Deveda\\tools\\python\\python.exe");
  EXPECT_EQ(recompilerPath(), L"C:\\Games\\Vantor Deveda\\prebuilt\\bin\\trnsp.exe");
  EXPECT_EQ(lastCheckPath(), L"C:\\Games\\Vantor Deveda\\updates\\last-check.txt");
  EXPECT_EQ(installerPath("Vantor-Deveda-Setup-0.2.0.exe"),
            L"C:\\Games\\Vantor Deveda\\updates\\Vantor-Deveda-Setup-0.2.0.exe");
  EXPECT_EQ(parentFolder(L"C:\\Games\\Vantor Deveda\\Vantor Deveda.exe"), L"C:\\Games\\Vantor Deveda");
  launcherDir.clear();
}
