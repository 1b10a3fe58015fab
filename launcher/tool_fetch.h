// The build step "tools": the four build tools (llvm-mingw, CMake, Ninja,
// Python) unpacked under tools\, each from an archive whose SHA-256 is known
// in advance, taken from the download cache, from the folder named by
// VANTOR_TOOLS_DOWNLOADS or from a fresh download, unpacked with the
// system's tar.exe, marked with its digest and pruned of what the build
// never uses.
#pragma once

#include <span>
#include <string>
#include <vector>

struct BuildSettings;

struct Tool {
  std::wstring id;           // folder under tools\, log and prune prefix
  std::wstring displayName;  // in the status line and error sentences
  std::wstring archiveName;  // in the cache folders and on the server
  std::wstring url;          // download address of the archive
  std::string sha256;        // of the archive, 64 lower-case hex digits
  std::wstring exePath;      // must exist in the unpacked tool, relative to its folder
};

// The four tools in the order the step takes them, with the addresses and
// digests of these settings.
std::vector<Tool> toolTable(const BuildSettings& settings);

// The system folder's tar.exe.
std::wstring systemTarPath();

// Puts one tool in place; progress runs from base to base + span of the step.
bool fetchTool(const Tool& tool, double base, double span, const std::wstring& tarExe, std::string& error);

// What tar left in `unpack` becomes the tool's folder: its one top folder
// when that is all there is, else `unpack` itself. False, with the system's
// reason, when the folder cannot be listed.
bool unpackedSource(const std::wstring& unpack, std::wstring& source, std::string& error);

// Deletes the prune list's entries of the tool with this id.
void pruneTool(const std::wstring& id);

// The step over any tool table: every tool in order, then the download
// cache is deleted.
bool fetchTools(std::span<const Tool> tools, const std::wstring& tarExe, std::string& error);
