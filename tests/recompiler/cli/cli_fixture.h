#pragma once

#include <filesystem>
#include <string>

#include "frontend/trnspiler.h"

// What the recompiler's tests share: the files the build puts beside their
// working folder (ctest starts them there), a fresh folder per test case,
// and configuration files written the way a user writes them.

// The trnsp program of this build.
std::filesystem::path trnspProgram();
// A guest program built by the MIPS cross compiler, by name ("hello").
std::string guest(const std::string& name);
// The cross binutils' listing of a guest program, written at build time:
// kind "nm" (nm) or "sections" (readelf -SW).
std::string guestListing(const std::string& name, const std::string& kind);
// A file of the source tree, by its path relative to the top.
std::filesystem::path sourceFile(const std::string& relative);

// "runs/<suite>.<test>" below the working folder, emptied.
std::filesystem::path workDir();

std::string readWholeFile(const std::filesystem::path& path);
// Writes `text` as a text file, creating the missing folders.
void writeTextFile(const std::filesystem::path& path, const std::string& text);

// `text` as a TOML basic string: in double quotes, with backslashes and
// double quotes escaped (a Windows path keeps its separators).
std::string tomlString(const std::string& text);
// Writes dir/config.toml naming `input` and `output`, followed by the
// [general] lines in `extra`; returns the configuration's path.
std::string writeConfig(const std::filesystem::path& dir, const std::string& input, const std::filesystem::path& output,
                        const std::string& extra = "");

// The report as the run prints it.
std::string printed(const Trnspiler& run);

// The path as the program prints it in quoted form: in double quotes, each
// double quote and backslash preceded by a backslash.
std::string quotedPath(const std::filesystem::path& path);
