// The launcher keeps everything it owns inside the folder of its own
// executable. Every path is UTF-16, absolute, and built from launcherDir
// with fixed relative names.
#pragma once

#include <string>

// Set once at start from the module path; read everywhere.
extern std::wstring launcherDir;

// left + '\' + right; the backslash is left out when left is empty, a bare
// drive ("C:"), or already ends in a backslash or slash.
std::wstring joinPath(const std::wstring& left, const std::wstring& right);

// The folder of a full module path (everything before the last backslash
// or slash; the path itself when it has none).
std::wstring parentFolder(const std::wstring& path);

std::wstring settingsPath();    // settings.ini
std::wstring installLogPath();  // install.log
std::wstring buildDir();        // build
std::wstring srcDir();          // src
std::wstring buildLogsDir();    // build-logs
std::wstring toolsDir();        // tools
std::wstring cmakePath();       // tools\cmake\bin\cmake.exe
std::wstring pythonPath();      // tools\python\python.exe
std::wstring recompilerPath();  // prebuilt\bin\trnsp.exe
std::wstring updatesDir();      // updates
std::wstring lastCheckPath();   // updates\last-check.txt
// updates\ + the installer's asset name (UTF-8) of the chosen release.
std::wstring installerPath(const std::string& assetName);
