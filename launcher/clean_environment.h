// The environment of the build's children: the launcher's own, without the
// variables that would steer compilers, CMake or Python elsewhere, with a
// PATH of the fetched tools and the system folders only.
#pragma once

#include <string>

// Environment blocks are UTF-16 entries "name=value", each followed by a
// NUL unit, the whole followed by one more NUL unit.
//
// The clean block made from the `inherited` block: entries named PATH, CC,
// CXX, CFLAGS, CXXFLAGS, LDFLAGS, CMAKE_GENERATOR, CMAKE_PREFIX_PATH,
// PYTHONHOME, PYTHONPATH, INCLUDE, LIB, LIBPATH, VCINSTALLDIR or
// VSINSTALLDIR (any case) are dropped, PATH and "PYTHONUTF8=1" added, and
// all entries sorted without regard to ASCII letter case.
std::wstring cleanEnvironmentBlock(const std::wstring& inherited, const std::wstring& toolsFolder,
                                   const std::wstring& systemFolder, const std::wstring& windowsFolder);

// Builds the block from the launcher's environment once, before the build.
void buildEnvironment();
// The block built last; empty before the first buildEnvironment.
const std::wstring& cleanEnvironment();
