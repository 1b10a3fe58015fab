/*
 * Copies the build's output into the launcher folder and later deletes the work folders.
 * stepInstall first insists on the executable, then copies the top-level files and merges the
 * resource folders through installFolder; both routes use copyIntoGameFolder for each file. The
 * first failure ends the step with `error` set, and files copied before it stay in place.
 * tidyWorkFiles is separate, and a folder it cannot delete is only logged.
 */
#include "install_step.h"

#include "build_pipeline.h"
#include "build_steps.h"
#include "install_log.h"
#include "launcher_paths.h"
#include "progress_state.h"
#include "system_message.h"
#include "text_utf.h"

#include <windows.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kInstallFolders[] = {L"resources", L"shadercache_lumex"};
// The work folders of a build, relative to the launcher folder.
constexpr const wchar_t* kWorkFolders[] = {L"build", L"src\\generated", L"src\\generated_overlays", L"src\\out",
                                           L"src\\game"};

std::string lastComponent(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return toUtf8(cut == std::wstring::npos ? path : path.substr(cut + 1));
}

// The two game files must match in exact case, while the DLL test lowers the extension first, so
// "Zlib.DLL" passes.
bool isInstalledTopLevelFile(const fs::path& name) {
  const std::wstring text = name.wstring();
  if (text == L"vantor_dozovi.exe" || text == L"vantor_dozovi.pdb") return true;
  return toLower(toUtf8(name.extension().wstring())) == ".dll";
}

// On false the Windows error code is still set, and copyIntoGameFolder reads it at once for its
// message.
bool lastWriteTime(const std::wstring& path, FILETIME& time) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  time = data.ftLastWriteTime;
  return true;
}

std::string walkError(const std::wstring& folder, const std::error_code& ec) {
  return "Could not read the build folder " + toUtf8(folder) + ": " + trim(ec.message());
}

// One folder of the build merged into the launcher folder under the same
// name; files already there and not in the build stay.
bool installFolder(const wchar_t* name, int& count, std::string& error) {
  std::error_code ec;
  fs::create_directories(fs::path(joinPath(launcherDir, name)), ec);
  const fs::path root(buildDir());
  const fs::path from = root / name;
  if (!fs::exists(from, ec)) return true;  // a missing folder has no entries
  fs::recursive_directory_iterator walk(from, ec);
  if (ec) {
    error = walkError(from.wstring(), ec);
    return false;
  }
  for (; walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    // Taken relative to the build folder, not to `from`, so the folder's own name stays in the
    // path: "resources\a\b.bin" under the build folder goes to "resources\a\b.bin" under the
    // launcher folder.
    const fs::path relative = walk->path().lexically_relative(root);
    const std::wstring target = joinPath(launcherDir, relative.wstring());
    std::error_code kind;
    if (walk->is_directory(kind)) {
      // The walk gives a folder before its contents, so it exists when its files are copied;
      // CopyFileW creates no folders. A failure can be ignored here because the copy of a file
      // into the folder then fails and is reported.
      std::error_code ignored;
      fs::create_directories(fs::path(target), ignored);
    } else if (walk->is_regular_file(kind)) {
      if (!copyIntoGameFolder(walk->path().wstring(), target, error)) return false;
      ++count;
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop ends as if complete;
  // only `ec` tells the two apart.
  if (ec) {
    error = walkError(from.wstring(), ec);
    return false;
  }
  return true;
}

}  // namespace

// GetLastError is read directly after the call that failed, before another call can replace the
// code. CopyFileW keeps the source's write time, so a repeated install finds equal times and skips
// the file.
bool copyIntoGameFolder(const std::wstring& source, const std::wstring& destination, std::string& error) {
  FILETIME sourceTime{}, destinationTime{};
  DWORD code = 0;
  if (!lastWriteTime(source, sourceTime)) {
    code = GetLastError();
  } else if (lastWriteTime(destination, destinationTime) && CompareFileTime(&destinationTime, &sourceTime) >= 0) {
    return true;  // already current
  } else if (CopyFileW(source.c_str(), destination.c_str(), FALSE)) {
    return true;
  } else {
    code = GetLastError();
  }
  error = "Could not copy " + lastComponent(source) + " into the game's folder: " + systemMessage(code);
  if (code == ERROR_SHARING_VIOLATION) error += " (is the game still running?)";
  return false;
}

bool stepInstall(std::string& error) {
  const std::wstring build = buildDir();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(fs::path(joinPath(build, L"vantor_dozovi.exe")), ec))) {
    error = "The build made no vantor_dozovi.exe.";
    return false;
  }

  // Counts files that were already current too, since copyIntoGameFolder returns true for them.
  int count = 0;
  fs::directory_iterator walk(fs::path(build), ec);
  if (ec) {
    error = walkError(build, ec);
    return false;
  }
  for (; walk != fs::directory_iterator(); walk.increment(ec)) {
    std::error_code kind;
    if (!walk->is_regular_file(kind) || !isInstalledTopLevelFile(walk->path().filename())) continue;
    const std::wstring name = walk->path().filename().wstring();
    if (!copyIntoGameFolder(walk->path().wstring(), joinPath(launcherDir, name), error)) return false;
    ++count;
  }
  if (ec) {
    error = walkError(build, ec);
    return false;
  }

  for (const wchar_t* folder : kInstallFolders)
    if (!installFolder(folder, count, error)) return false;

  logLine("Copied " + std::to_string(count) + " files into " + toUtf8(launcherDir));
  return true;
}

void tidyWorkFiles() {
  setStatus(L"Tidying up");
  for (const wchar_t* folder : kWorkFolders) {
    const std::wstring path = joinPath(launcherDir, folder);
    // remove_all reports no error for a folder that does not exist, so only a real failure is
    // logged.
    std::error_code ec;
    fs::remove_all(fs::path(path), ec);
    if (ec) logLine("Could not delete " + toUtf8(path) + " (" + trim(ec.message()) + "); it is not needed any more.");
  }
  logLine("Deleted the work files of the build.");
  flushLog();
}
