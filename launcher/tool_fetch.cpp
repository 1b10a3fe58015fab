/*
 * Puts the tools of a table into place one after the other. fetchTool accepts a folder whose
 * marker holds the expected digest; otherwise it obtains a checked archive, unpacks it beside the
 * target, moves the result to its final name and then writes the marker, so the marker stands for
 * a finished unpack. fetchTools gives each tool an equal slice of the progress and deletes the
 * archive cache once all have succeeded. A failure ends the run and hands an error sentence up
 * through the error argument.
 */
#include "tool_fetch.h"

#include "build_pipeline.h"
#include "build_settings.h"
#include "build_steps.h"
#include "file_io.h"
#include "http_client.h"
#include "install_log.h"
#include "launcher_paths.h"
#include "process_runner.h"
#include "progress_state.h"
#include "prune_pattern.h"
#include "sha256.h"
#include "system_message.h"
#include "text_utf.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kMarkerName[] = L".vantor-sha256";
constexpr wchar_t kSharedFolderVariable[] = L"VANTOR_TOOLS_DOWNLOADS";
// Counts the terminating zero, so the longest usable value has 519 characters.
constexpr DWORD kSharedFolderChars = 520;

bool exists(const std::wstring& path) {
  std::error_code ignored;
  return fs::exists(fs::path(path), ignored);
}

// As a file or empty folder, and with all its contents when not empty.
// Errors are left to the caller's judgement.
void removeEntry(const std::wstring& path, std::error_code& ec) { fs::remove_all(fs::path(path), ec); }

void removeQuietly(const std::wstring& path) {
  std::error_code ignored;
  removeEntry(path, ignored);
}

// The shared folder of archives, or empty when the variable is not set.
std::wstring sharedFolder() {
  wchar_t value[kSharedFolderChars] = {};
  const DWORD length = GetEnvironmentVariableW(kSharedFolderVariable, value, kSharedFolderChars);
  if (length == 0) return {};
  // When the value fits, the call returns its length without the terminator; when it does not, the
  // size needed with it. So 519 characters return 519, while 520 return 521.
  if (length >= kSharedFolderChars) {
    logLine("VANTOR_TOOLS_DOWNLOADS is longer than 519 characters; it is not used.");
    return {};
  }
  return value;
}

// The system's copy: std::filesystem on mingw takes any two existing files
// for the same one and refuses to replace the target.
bool copyReplacing(const std::wstring& from, const std::wstring& to) {
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

struct ToolPaths {
  // The constructor relies on this order: members are initialised as declared, and marker needs
  // folder, archive needs cache, part needs archive.
  std::wstring folder, marker, unpack, cache, archive, part;
  explicit ToolPaths(const Tool& tool)
      : folder(joinPath(toolsDir(), tool.id)),
        marker(joinPath(folder, kMarkerName)),
        unpack(joinPath(toolsDir(), tool.id + L".unpack")),
        cache(joinPath(toolsDir(), L"downloads")),
        archive(joinPath(cache, tool.archiveName)),
        part(archive + L".part") {}
};

// The shared folder's copy: copied first, then the copy is hashed, so the
// bytes that are unpacked are the bytes that were checked.
bool takeFromSharedFolder(const Tool& tool, const ToolPaths& paths, const std::wstring& shared) {
  const std::wstring candidate = joinPath(shared, tool.archiveName);
  // False is no error here; fetchTool goes on to the download.
  if (!exists(candidate) || !copyReplacing(candidate, paths.archive)) return false;
  if (sha256OfFile(paths.archive) != tool.sha256) {
    // A copy with the wrong digest must not stay in the cache under the archive's name.
    removeQuietly(paths.archive);
    return false;
  }
  logLine(toUtf8(tool.id) + ": taken from " + toUtf8(candidate));
  return true;
}

bool download(const Tool& tool, const ToolPaths& paths, const std::wstring& shared, double base, double span,
              std::string& error) {
  setStatus(L"Downloading " + tool.displayName);
  logLine("Downloading " + toUtf8(tool.url));
  // The download takes the first 85 percent of the tool's slice: with base 0.25 and span 0.25, f =
  // 0.5 gives 0.25 + 0.10625 = 0.35625. The rest is left for unpacking.
  const auto progress = [base, span](double f) { setProgress(base + span * 0.85 * f); };
  std::string clientError;
  if (!httpDownload(tool.url, paths.part, progress, clientError, 0)) {
    removeQuietly(paths.part);
    // A stop is passed on as the bare word, without the failure sentence and the advice about the
    // connection.
    error = clientError == "stopped" ? clientError
                                     : "Downloading " + toUtf8(tool.displayName) + " failed: " + clientError +
                                           ". Check the internet connection.";
    return false;
  }
  const std::string digest = sha256OfFile(paths.part);
  if (digest != tool.sha256) {
    // Deleted, so that the rejected bytes are not left behind in the cache.
    removeQuietly(paths.part);
    error = "The download of " + toUtf8(tool.displayName) + " is not the expected file (SHA-256 " + digest +
            "). Try again; if it repeats, something on this network changes downloads.";
    return false;
  }
  // The archive gets its real name only after the digest matched. Replacing is needed because an
  // older archive that failed the cache check may still be there.
  if (!MoveFileExW(paths.part.c_str(), paths.archive.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = "Could not store the download in " + toUtf8(paths.archive);
    return false;
  }
  if (!shared.empty()) {
    std::error_code ignored;
    fs::create_directories(fs::path(shared), ignored);
    // Filling the shared folder is a courtesy to later runs; its result is ignored because this
    // run already has its archive.
    copyReplacing(paths.archive, joinPath(shared, tool.archiveName));
  }
  return true;
}

bool unpack(const Tool& tool, const ToolPaths& paths, const std::wstring& tarExe, double base, double span,
            std::string& error) {
  setStatus(L"Unpacking " + tool.displayName);
  // The old folder goes first, together with its marker, so an interrupted unpack cannot pass for
  // a finished one. The move below also needs the name to be free.
  removeQuietly(paths.folder);
  removeQuietly(paths.unpack);
  std::error_code ignored;
  fs::create_directories(fs::path(paths.unpack), ignored);

  if (!exists(tarExe)) {
    error = "This Windows has no tar.exe (Windows 10 version 1803 or later has it), needed to unpack the tools.";
    return false;
  }
  // tar's output carries no percentage, so the bar is set to the end of the download share, also
  // when nothing was downloaded.
  const auto progress = [base, span](const std::string&) { setProgress(base + span * 0.85); };
  std::string runError;
  if (!runProcess(tarExe, {L"-xf", paths.archive, L"-C", paths.unpack}, paths.unpack, progress, runError, false)) {
    error = runError == "stopped" ? runError : "Unpacking " + toUtf8(tool.displayName) + " failed: " + runError;
    return false;
  }

  std::wstring source;
  if (!unpackedSource(paths.unpack, source, error)) return false;
  // Both paths lie under the tools folder, so a rename is enough; with flags 0 it fails if the
  // target exists.
  if (!MoveFileExW(source.c_str(), paths.folder.c_str(), 0)) {
    error = "Could not move " + toUtf8(tool.id) + " into place: " + systemMessage(GetLastError());
    return false;
  }
  // Removes the emptied outer folder after a single top folder was moved out of it; when the
  // unpack folder itself was moved, nothing is left to remove.
  removeQuietly(paths.unpack);
  return true;
}

}  // namespace

bool unpackedSource(const std::wstring& unpack, std::wstring& source, std::string& error) {
  // Listed by the system itself, so that a failure comes with its code.
  struct Entry {
    std::wstring name;
    bool folder;
  };
  std::vector<Entry> entries;
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(joinPath(unpack, L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  DWORD code = search == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..")
        entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
    // FindNextFileW returns false both at the end and on a failure; only the code tells them
    // apart, and it is read before FindClose can change it.
    code = GetLastError();
    FindClose(search);
  }
  // The end of the listing (a folder without even "." and ".." reports
  // ERROR_FILE_NOT_FOUND at once).
  if (code != ERROR_SUCCESS && code != ERROR_NO_MORE_FILES && code != ERROR_FILE_NOT_FOUND) {
    error = "Could not read the unpacked files in " + toUtf8(unpack) + ": " + systemMessage(code);
    return false;
  }
  // A single folder is stepped into, which drops the archive's own top-level name; a single file,
  // such as a lone ninja.exe, leaves the unpack folder as the source.
  source = entries.size() == 1 && entries[0].folder ? joinPath(unpack, entries[0].name) : unpack;
  return true;
}

std::vector<Tool> toolTable(const BuildSettings& s) {
  return {
      {L"llvm-mingw", L"the compiler (llvm-mingw, 180 MB)", L"llvm-mingw-20260616-ucrt-x86_64.zip",
       fromUtf8(s.llvmMingw.url), s.llvmMingw.sha256, L"bin\\clang++.exe"},
      {L"cmake", L"CMake", L"cmake-3.31.12-windows-x86_64.zip", fromUtf8(s.cmake.url), s.cmake.sha256,
       L"bin\\cmake.exe"},
      {L"ninja", L"Ninja", L"ninja-win.zip", fromUtf8(s.ninja.url), s.ninja.sha256, L"ninja.exe"},
      {L"python", L"Python", L"cpython-3.12.13+20260807-x86_64-pc-windows-msvc-install_only.tar.gz",
       fromUtf8(s.python.url), s.python.sha256, L"python.exe"},
  };
}

std::wstring systemTarPath() {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return joinPath(folder, L"tar.exe");
}

bool fetchTool(const Tool& tool, double base, double span, const std::wstring& tarExe, std::string& error) {
  const ToolPaths paths(tool);
  // The marker alone is not enough: the program must still exist, so a tool whose executable was
  // deleted is unpacked again.
  if (trim(readFile(paths.marker)) == tool.sha256 && exists(joinPath(paths.folder, tool.exePath))) {
    logLine(toUtf8(tool.id) + ": already there");
    // Pruning also runs for a tool already in place, which catches up on a prune that was
    // interrupted or a pattern added since.
    pruneTool(tool.id);
    setProgress(base + span);
    return true;
  }
  std::error_code ignored;
  fs::create_directories(fs::path(paths.cache), ignored);

  const std::wstring shared = sharedFolder();
  const bool cached = exists(paths.archive) && sha256OfFile(paths.archive) == tool.sha256;
  // Evaluated left to right: a good cached archive skips both other sources, and the download runs
  // only when the shared folder is not set or did not deliver.
  if (!cached && !(!shared.empty() && takeFromSharedFolder(tool, paths, shared)) &&
      !download(tool, paths, shared, base, span, error))
    return false;

  if (!unpack(tool, paths, tarExe, base, span, error)) return false;
  // Checked before the marker is written, so an archive with an unexpected layout is not recorded
  // as ready.
  if (!exists(joinPath(paths.folder, tool.exePath))) {
    error = toUtf8(tool.displayName) + " unpacked without " + toUtf8(tool.exePath);
    return false;
  }
  writeFile(paths.marker, tool.sha256);
  pruneTool(tool.id);
  removeQuietly(paths.archive);
  logLine(toUtf8(tool.id) + ": ready");
  setProgress(base + span);
  return true;
}

void pruneTool(const std::wstring& id) {
  // The backslash keeps an id from matching a longer one: "python\" does not fit a pattern
  // starting with "python3\".
  const std::wstring prefix = id + L"\\";
  for (const wchar_t* pattern : prunePatterns()) {
    const std::wstring_view text(pattern);
    if (text.substr(0, prefix.size()) != prefix) continue;
    const std::wstring full = joinPath(toolsDir(), pattern);
    // Only the last component may hold a wildcard; the parent is taken literally and listed.
    const size_t cut = full.find_last_of(L'\\');
    const std::wstring parent = full.substr(0, cut), last = full.substr(cut + 1);
    if (last.find(L'*') == std::wstring::npos) {
      removeQuietly(full);
      continue;
    }
    // The listing is finished before anything in it is deleted.
    std::vector<std::wstring> matches;
    std::error_code ec;
    fs::directory_iterator it(fs::path(parent), ec), end;
    // A missing parent sets ec at once and gives no matches; an error part-way ends the listing,
    // and what was found up to then is still deleted.
    for (; !ec && it != end; it.increment(ec))
      if (matchesPruneComponent(it->path().filename().wstring(), last)) matches.push_back(it->path().wstring());
    for (const std::wstring& match : matches) removeQuietly(match);
  }
}

bool fetchTools(std::span<const Tool> tools, const std::wstring& tarExe, std::string& error) {
  // Four tools get 0.25 each, so the third starts at 0.5; the test avoids dividing by zero for an
  // empty table.
  const double span = tools.empty() ? 0 : 1.0 / tools.size();
  for (size_t i = 0; i < tools.size(); ++i)
    if (!fetchTool(tools[i], i * span, span, tarExe, error)) return false;
  std::error_code ec;
  // Reached only after all tools succeeded; after a failure the cache stays, so a checked archive
  // in it can be used by the next run. Failing to delete it does not fail the step.
  removeEntry(joinPath(toolsDir(), L"downloads"), ec);
  if (ec) logLine("Could not delete tools/downloads yet (" + systemMessage(ec) + "); it is deleted on a later start.");
  return true;
}

bool stepTools(std::string& error) {
  // Kept in a variable because fetchTools receives a span, which does not own the tools.
  const std::vector<Tool> tools = toolTable(buildSettings());
  return fetchTools(tools, systemTarPath(), error);
}
