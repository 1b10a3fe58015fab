#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Output file names as file systems see them. Windows (and macOS by
// default) compare names without regard to letter case, so two names that
// differ only in case are one file there; and Windows keeps the device
// names (CON, NUL, COM1, ...) in every folder, with any extension. The
// output folder must hold the same files on every platform.

// True when a file name (no folder) names a Windows device: its part
// before the first dot, without blanks at its end, is CON, PRN, AUX, NUL,
// COM1 to COM9 or LPT1 to LPT9, in any letter case.
bool isWindowsDeviceName(std::string_view fileName);

// A file name as file systems that ignore letter case compare it (ASCII
// letters in lower case).
std::string foldedFileName(std::string_view fileName);

// A name that makeFileNamesDistinct changed: its position, the name it
// would have had and the one it got, and the earlier name it clashed with
// (empty when it was a device name).
struct RenamedFile {
  std::size_t index = 0;
  std::string wanted, given, clashesWith;
};

// Makes the names (file names without folder) distinct without regard to
// letter case and keeps them off the device names. In list order, a name
// whose folded form an earlier name or one of `taken` (the folder's other
// files) already has, or a device name, gets "_2" (or "_3", ...) before its
// extension, shortened to `limit` characters as fitFileName does. Names
// without a clash stay as they are.
std::vector<RenamedFile> makeFileNamesDistinct(std::vector<std::string>& names, const std::vector<std::string>& taken,
                                               std::size_t limit);
