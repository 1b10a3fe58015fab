#include "prune_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The patterns and names here are ASCII: enough for the failure messages.
std::string narrow(std::wstring_view text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST(PrunePattern, NamesMatchingALastComponent) {
  struct Case {
    const wchar_t* component;
    const wchar_t* name;
    bool match;
  } cases[] = {
      {L"aarch64-*", L"aarch64-w64-mingw32-clang.exe", true},
      {L"aarch64-*", L"aarch64-", true},
      {L"aarch64-*", L"x-aarch64-", false},
      {L"*lldb*", L"lldb.exe", true},
      {L"*lldb*", L"liblldb.dll", true},
      {L"*lldb*", L"LLDB.exe", false},  // letter case counts
      {L"*.pdb", L"python312.pdb", true},
      {L"*.pdb", L"python312.pdb.txt", false},
      {L"t*86t.dll", L"tcl86t.dll", true},
      {L"t*86t.dll", L"tx86t.dll", true},
      // The rule needs at least 1 + 7 characters: t86t.dll has eight and
      // matches (head "t" and tail "86t.dll" share no character), while
      // 86t.dll with seven does not.
      {L"t*86t.dll", L"t86t.dll", true},
      {L"t*86t.dll", L"86t.dll", false},
      {L"libclang_rt.asan*", L"libclang_rt.asan_dynamic-x86_64.dll", true},
      {L"libclang_rt.asan*", L"libclang_rt.builtins.a", false},
      // The middle may stand anywhere in the name, even inside head or tail.
      {L"ab*b*c", L"abxc", true},
      {L"a*zz*b", L"azzb", true},
      {L"a*zz*b", L"ab", false},
      {L"clangd.exe", L"clangd.exe", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesPruneComponent(c.name, c.component), c.match) << narrow(c.component) << " " << narrow(c.name);
}

TEST(PrunePattern, EveryPatternBelongsToATool) {
  int ninja = 0;
  for (const wchar_t* pattern : prunePatterns()) {
    const std::wstring text = pattern;
    const bool known =
        text.rfind(L"llvm-mingw\\", 0) == 0 || text.rfind(L"cmake\\", 0) == 0 || text.rfind(L"python\\", 0) == 0;
    EXPECT_TRUE(known) << narrow(text);
    ninja += text.rfind(L"ninja\\", 0) == 0;
    const size_t last = text.find_last_of(L'\\');
    EXPECT_EQ(text.find(L'*'), text.find(L'*', last)) << "an asterisk before the last component: " << narrow(text);
  }
  EXPECT_EQ(prunePatterns().size(), 28u);
  EXPECT_EQ(ninja, 0);
}
