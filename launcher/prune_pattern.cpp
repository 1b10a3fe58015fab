/*
 * Holds the table of tool files to delete and tests one name against a pattern's last component.
 * Nothing here splits a pattern at its backslashes or touches the disk, so the caller does both.
 */
#include "prune_pattern.h"

#include <iterator>

namespace {

constexpr const wchar_t* kPatterns[] = {
    L"llvm-mingw\\aarch64-w64-mingw32",
    L"llvm-mingw\\arm64ec-w64-mingw32",
    L"llvm-mingw\\armv7-w64-mingw32",
    L"llvm-mingw\\i686-w64-mingw32",
    L"llvm-mingw\\python",
    L"llvm-mingw\\busybox",
    L"llvm-mingw\\lib\\clang\\22\\lib\\linux",
    L"llvm-mingw\\bin\\aarch64-*",
    L"llvm-mingw\\bin\\arm64ec-*",
    L"llvm-mingw\\bin\\armv7-*",
    L"llvm-mingw\\bin\\i686-*",
    L"llvm-mingw\\bin\\*lldb*",
    L"llvm-mingw\\bin\\libpython*",
    L"llvm-mingw\\bin\\clangd.exe",
    L"llvm-mingw\\bin\\clang-tidy.exe",
    L"llvm-mingw\\bin\\libclang_rt.asan*",
    L"cmake\\doc",
    L"cmake\\man",
    L"cmake\\bin\\cmake-gui.exe",
    L"cmake\\share\\cmake-3.31\\Help",
    L"python\\*.pdb",
    L"python\\DLLs\\*.pdb",
    L"python\\DLLs\\t*86t.dll",
    L"python\\DLLs\\_tkinter.pyd",
    L"python\\tcl",
    L"python\\Lib\\idlelib",
    L"python\\Lib\\site-packages",
    L"python\\Lib\\ensurepip",
};
// Ties the table to the count in the header: adding or removing a pattern stops the build until
// this number changes too.
static_assert(std::size(kPatterns) == 28);

}  // namespace

std::span<const wchar_t* const> prunePatterns() { return kPatterns; }

bool matchesPruneComponent(std::wstring_view name, std::wstring_view component) {
  const std::size_t star = component.find(L'*');
  if (star == std::wstring_view::npos) return name == component;
  const std::wstring_view head = component.substr(0, star);
  std::wstring_view rest = component.substr(star + 1), middle, tail = rest;
  // With one asterisk the middle stays empty. "*lldb*" has an empty head and tail and the middle
  // "lldb", so it matches "liblldb.dll".
  if (const std::size_t second = rest.find(L'*'); second != std::wstring_view::npos) {
    middle = rest.substr(0, second);
    tail = rest.substr(second + 1);
  }
  // The length test must come first, or the subtraction for the tail could wrap below zero.
  // "t*86t.dll" needs 1 + 7 = 8 characters.
  return name.size() >= head.size() + middle.size() + tail.size() && name.substr(0, head.size()) == head &&
         name.substr(name.size() - tail.size()) == tail &&
         (middle.empty() || name.find(middle) != std::wstring_view::npos);
}
