/*
 * Builds the environment block handed to the build's child processes. buildEnvironment copies the
 * launcher's own block and passes it with the tool and system folders to cleanEnvironmentBlock,
 * which splits it into entries, filters, adds and sorts them, and joins them again. The result is
 * kept in one variable of this file, which cleanEnvironment returns by reference, so
 * buildEnvironment has to run first and a later call changes what that reference shows.
 */
#include "clean_environment.h"

#include "launcher_paths.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

std::wstring environmentBlock;

constexpr std::array<const wchar_t*, 15> kDropped = {L"PATH",
                                                     L"CC",
                                                     L"CXX",
                                                     L"CFLAGS",
                                                     L"CXXFLAGS",
                                                     L"LDFLAGS",
                                                     L"CMAKE_GENERATOR",
                                                     L"CMAKE_PREFIX_PATH",
                                                     L"PYTHONHOME",
                                                     L"PYTHONPATH",
                                                     L"INCLUDE",
                                                     L"LIB",
                                                     L"LIBPATH",
                                                     L"VCINSTALLDIR",
                                                     L"VSINSTALLDIR"};

wchar_t fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Windows treats variable names without regard to case, so an inherited "Path" has to match "PATH"
// here. Otherwise the child would get two PATH entries.
bool equalFolded(const std::wstring& a, const wchar_t* b) {
  const std::wstring other = b;
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(other[i])) return false;
  return true;
}

// Compares whole entries, value included; only A to Z are folded, so the order does not depend on
// the locale.
bool lessFolded(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return fold(x) < fold(y); });
}

// The name of an entry: the text before the first "=" from the second unit
// on, so the hidden "=C:=C:\dir" entries are named "=C:".
std::wstring entryName(const std::wstring& entry) {
  // The search starts at the second unit because "=C:=C:\dir" begins with an equals sign; a search
  // from 0 would give it an empty name.
  const size_t equals = entry.find(L'=', 1);
  return equals == std::wstring::npos ? entry : entry.substr(0, equals);
}

}  // namespace

std::wstring cleanEnvironmentBlock(const std::wstring& inherited, const std::wstring& toolsFolder,
                                   const std::wstring& systemFolder, const std::wstring& windowsFolder) {
  std::vector<std::wstring> entries;
  for (size_t at = 0; at < inherited.size();) {
    // Without a further NUL, find returns npos and the minimum turns that into the end of the
    // text, so an unterminated last entry is still taken. For "A=1", NUL, "B=2", NUL, the entries
    // start at 0 and 4, and the loop ends at 8.
    const size_t end = std::min(inherited.find(L'\0', at), inherited.size());
    if (end == at) break;  // the empty entry that ends the block
    std::wstring entry = inherited.substr(at, end - at);
    at = end + 1;
    const std::wstring name = entryName(entry);
    const bool dropped =
        std::any_of(kDropped.begin(), kDropped.end(), [&name](const wchar_t* d) { return equalFolded(name, d); });
    if (!dropped) entries.push_back(std::move(entry));
  }
  // The fetched tools come before the system folders, so a program present in both is found among
  // the tools first.
  entries.push_back(L"PATH=" + joinPath(toolsFolder, L"llvm-mingw\\bin") + L";" + joinPath(toolsFolder, L"cmake\\bin") +
                    L";" + joinPath(toolsFolder, L"ninja") + L";" + joinPath(toolsFolder, L"python") + L";" +
                    systemFolder + L";" + windowsFolder);
  entries.push_back(L"PYTHONUTF8=1");
  // Windows expects the entries of a block in case-insensitive order by name, and the additions
  // above were simply appended.
  std::stable_sort(entries.begin(), entries.end(), lessFolded);

  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  // Each entry already brought its own NUL; this extra one forms the empty entry that ends the
  // block.
  block += L'\0';
  return block;
}

void buildEnvironment() {
  wchar_t systemFolder[MAX_PATH] = {};
  wchar_t windowsFolder[MAX_PATH] = {};
  GetSystemDirectoryW(systemFolder, MAX_PATH);
  GetWindowsDirectoryW(windowsFolder, MAX_PATH);

  std::wstring inherited;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    // Steps from entry to entry until it meets the empty one. The copy keeps every entry's NUL but
    // leaves out the final one, which cleanEnvironmentBlock does not need to find the end.
    const wchar_t* end = strings;
    while (*end) end += wcslen(end) + 1;
    inherited.assign(strings, end - strings);
    FreeEnvironmentStringsW(strings);
  }
  environmentBlock = cleanEnvironmentBlock(inherited, toolsDir(), systemFolder, windowsFolder);
}

const std::wstring& cleanEnvironment() { return environmentBlock; }
