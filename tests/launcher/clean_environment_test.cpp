// The environment of the build's children, as a function of the launcher's
// own and as a real child receives it.
#include "clean_environment.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "fake_child_fixture.h"
#include "launcher_paths.h"
#include "process_runner.h"
#include "test_folder.h"
#include "text_utf.h"

namespace {

// Builds a Windows environment block: each entry ends in a NUL, and one more NUL closes the list.
// {"A=1", "B=2"} becomes A=1, NUL, B=2, NUL, NUL.
std::wstring block(const std::vector<std::wstring>& entries) {
  std::wstring text;
  for (const std::wstring& entry : entries) text += entry + L'\0';
  return text + L'\0';
}

// Splits a block at its NULs and stops at the first empty entry, which is the closing NUL. It
// relies on every entry having its own NUL.
std::vector<std::string> entriesOf(const std::wstring& block) {
  std::vector<std::string> entries;
  for (size_t at = 0; at < block.size() && block[at];) {
    const size_t end = block.find(L'\0', at);
    entries.push_back(toUtf8(block.substr(at, end - at)));
    at = end + 1;
  }
  return entries;
}

// Includes the equals sign in the comparison, so LIB does not match LIBRARY=. Letter case is
// ignored, as Windows does for variable names.
bool hasName(const std::vector<std::string>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
    return toLower(e.substr(0, name.size() + 1)) == toLower(name + "=");
  });
}

}  // namespace

// The entries come unsorted and in mixed letter case, so that cc, cxxflags and PythonPath show
// that names are matched without regard to case. The inherited Path is replaced, not extended:
// none of its folders reaches the new PATH.
TEST(CleanEnvironment, DropsTheSteeringVariablesSetsPathAndSorts) {
  const std::wstring inherited = block({
      L"=C:=C:\\games",  // hidden entries keep their "=" name
      L"=ExitCode=00000000",
      L"Path=C:\\evil;C:\\Windows",
      L"zeta=last",
      L"INCLUDE=C:\\sdk\\include",
      L"cc=gcc",
      L"CFLAGS=-O0",
      L"cxxflags=-g",
      L"LDFLAGS=-s",
      L"Cmake_Generator=Unix Makefiles",
      L"CMAKE_PREFIX_PATH=C:\\qt",
      L"PYTHONHOME=C:\\py",
      L"PythonPath=C:\\lib",
      L"LIB=C:\\sdk\\lib",
      L"LIBPATH=C:\\sdk\\ref",
      L"VCInstallDir=C:\\vc",
      L"VSINSTALLDIR=C:\\vs",
      L"CXX=g++",
      L"LIBRARY=kept, only the name LIB is dropped",
      L"Alpha=first",
      L"PATHEXT=.COM;.EXE",
      L"NOVALUE",
  });
  // The tool folders come first in PATH, so the build's own programs are found before those of the
  // same name in the system folders.
  const std::wstring clean =
      cleanEnvironmentBlock(inherited, L"D:\\My Games\\VD\\tools", L"C:\\windows\\system32", L"C:\\windows");
  const std::wstring expected = block({
      L"=C:=C:\\games",
      L"=ExitCode=00000000",
      L"Alpha=first",
      L"LIBRARY=kept, only the name LIB is dropped",
      L"NOVALUE",
      L"PATH=D:\\My Games\\VD\\tools\\llvm-mingw\\bin;D:\\My Games\\VD\\tools\\cmake\\bin;"
      L"D:\\My Games\\VD\\tools\\ninja;D:\\My Games\\VD\\tools\\python;C:\\windows\\system32;C:\\windows",
      L"PATHEXT=.COM;.EXE",
      L"PYTHONUTF8=1",
      L"zeta=last",
  });
  // Comparing the split entries first gives a readable failure; the comparison of whole blocks
  // then covers the terminators too.
  EXPECT_EQ(entriesOf(clean), entriesOf(expected));
  EXPECT_EQ(clean, expected);  // including the closing NUL units

  // An empty launcher environment still gives PATH and PYTHONUTF8.
  EXPECT_EQ(entriesOf(cleanEnvironmentBlock(std::wstring(2, L'\0'), L"T", L"S", L"W")),
            (std::vector<std::string>{"PATH=T\\llvm-mingw\\bin;T\\cmake\\bin;T\\ninja;T\\python;S;W", "PYTHONUTF8=1"}));
}

TEST(CleanEnvironment, IsWhatTheBuildsChildrenReceive) {
  TestFolder folder("environment");
  FakeChild child(folder.path() / "python.exe");
  launcherDir = folder.wide();
  // Set in this process before buildEnvironment, so that the clean block has two variables to drop
  // and one to keep.
  SetEnvironmentVariableW(L"INCLUDE", L"C:\\sdk\\include");
  SetEnvironmentVariableW(L"PYTHONPATH", L"C:\\lib");
  SetEnvironmentVariableW(L"VD_TEST_KEPT", L"kept value");
  buildEnvironment();

  std::string error;
  // The two calls differ only in the last argument: true gives the child the clean block, false
  // lets it inherit this process's environment.
  ASSERT_TRUE(runProcess(child.path().wstring(), {}, folder.wide(), nullptr, error, true)) << error;
  ASSERT_TRUE(runProcess(child.path().wstring(), {}, folder.wide(), nullptr, error, false)) << error;
  const std::vector<FakeCall> calls = child.calls();
  ASSERT_EQ(calls.size(), 2u);

  // Clean: exactly the block's entries (the system may move some of its
  // own variables, so the order is the pure function's business).
  std::vector<std::string> clean = calls[0].env;
  std::vector<std::string> sent = entriesOf(cleanEnvironment());
  std::sort(clean.begin(), clean.end());
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(clean, sent);
  // Checked by name as well, since the equality above would also hold if the block itself still
  // carried them.
  EXPECT_FALSE(hasName(clean, "INCLUDE"));
  EXPECT_FALSE(hasName(clean, "PYTHONPATH"));
  EXPECT_TRUE(std::count(clean.begin(), clean.end(), "VD_TEST_KEPT=kept value"));
  EXPECT_TRUE(std::count(clean.begin(), clean.end(), "PYTHONUTF8=1"));
  const auto path =
      std::find_if(clean.begin(), clean.end(), [](const std::string& e) { return e.rfind("PATH=", 0) == 0; });
  ASSERT_NE(path, clean.end());
  EXPECT_EQ(path->rfind("PATH=" + toUtf8(folder.wide()) + "\\tools\\llvm-mingw\\bin;", 0), 0u) << *path;

  // Inherited: the launcher's own, steering variables included.
  EXPECT_TRUE(hasName(calls[1].env, "INCLUDE"));
  EXPECT_TRUE(hasName(calls[1].env, "PYTHONPATH"));

  // A null value deletes the variable, so later tests in this process don't inherit it.
  for (const wchar_t* name : {L"INCLUDE", L"PYTHONPATH", L"VD_TEST_KEPT"}) SetEnvironmentVariableW(name, nullptr);
}
