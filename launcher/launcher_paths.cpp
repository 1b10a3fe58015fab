/*
 * Builds the launcher's paths by joining fixed names to launcherDir, which has to be set first.
 * Nothing is cached, so each call uses the folder as it is then, and nothing here checks that a
 * path exists.
 */
#include "launcher_paths.h"

#include "text_utf.h"

std::wstring launcherDir;

std::wstring joinPath(const std::wstring& left, const std::wstring& right) {
  const bool bareDrive = left.size() == 2 && left[1] == L':' &&
                         ((left[0] >= L'A' && left[0] <= L'Z') || (left[0] >= L'a' && left[0] <= L'z'));
  // A separator that is already there is not doubled: "C:\Games\" and "build" give
  // "C:\Games\build".
  if (left.empty() || bareDrive || left.back() == L'\\' || left.back() == L'/') return left + right;
  return left + L'\\' + right;
}

std::wstring parentFolder(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  // "C:\Games\V\run.exe" is cut at the last separator to "C:\Games\V", without a trailing one.
  return cut == std::wstring::npos ? path : path.substr(0, cut);
}

std::wstring settingsPath() { return joinPath(launcherDir, L"settings.ini"); }
std::wstring installLogPath() { return joinPath(launcherDir, L"install.log"); }
std::wstring buildDir() { return joinPath(launcherDir, L"build"); }
std::wstring srcDir() { return joinPath(launcherDir, L"src"); }
std::wstring buildLogsDir() { return joinPath(launcherDir, L"build-logs"); }
std::wstring toolsDir() { return joinPath(launcherDir, L"tools"); }
std::wstring cmakePath() { return joinPath(toolsDir(), L"cmake\\bin\\cmake.exe"); }
std::wstring pythonPath() { return joinPath(toolsDir(), L"python\\python.exe"); }
std::wstring recompilerPath() { return joinPath(launcherDir, L"prebuilt\\bin\\trnsp.exe"); }
std::wstring updatesDir() { return joinPath(launcherDir, L"updates"); }
std::wstring lastCheckPath() { return joinPath(updatesDir(), L"last-check.txt"); }
// The asset name arrives as UTF-8 and is widened before the join.
std::wstring installerPath(const std::string& assetName) { return joinPath(updatesDir(), fromUtf8(assetName)); }
