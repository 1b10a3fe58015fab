/*
 * Loads Steam's shortcut list into a tree and writes a changed tree back. A caller reads with
 * readShortcuts, edits the children of shortcutsMap and passes the same list to saveShortcuts.
 * Reading refuses anything it cannot take in completely, because a partial tree saved later would
 * drop entries. Saving goes backup, temporary file, move, and stops at the first of these that
 * fails.
 */
#include "shortcuts_file.h"

#include "file_io.h"
#include "text_utf.h"

#include <windows.h>

#include <filesystem>

const wchar_t kShortcutsBackupSuffix[] = L".vantor-dozovi.bak";
const wchar_t kShortcutsTemporarySuffix[] = L".vantor-dozovi.tmp";

namespace {

// Returns false every time, so a caller can record the reason and leave in one statement; a null
// `error` just drops the text.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

std::string windowsError(DWORD code) { return " (Windows error " + std::to_string(code) + ")"; }

// Writes and flushes the bytes to a new file, so that what is moved into
// place is complete on disk.
bool writeDurably(const std::wstring& path, const std::string& bytes, std::string* error) {
  // CREATE_ALWAYS empties a temporary file left by an interrupted save, and share mode 0 keeps
  // others from opening it while it is half written.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(error, "cannot create " + toUtf8(path) + windowsError(GetLastError()));
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && FlushFileBuffers(file);
  // Taken before CloseHandle and DeleteFileW, since either may replace the thread's last error.
  const DWORD code = GetLastError();
  CloseHandle(file);
  if (!ok) {
    DeleteFileW(path.c_str());
    return fail(error, "cannot write " + toUtf8(path) + windowsError(code));
  }
  return true;
}

}  // namespace

bool readShortcuts(const std::wstring& path, VdfList& list, std::string* error) {
  list.clear();
  std::error_code statusError;
  const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(path), statusError);
  // Tested before statusError, because a missing path may set the error code as well and would
  // then be reported as a failure.
  if (status.type() == std::filesystem::file_type::not_found) {
    list.push_back(vdfMap("shortcuts"));
    return true;
  }
  // Any other failure to look at it may hide a real list: never treat
  // that as empty, or the next save would replace it.
  if (statusError) return fail(error, "cannot look at " + toUtf8(path) + ": " + statusError.message());
  if (status.type() != std::filesystem::file_type::regular) return fail(error, toUtf8(path) + " is not a file");

  std::error_code sizeError;
  const auto size = std::filesystem::file_size(std::filesystem::path(path), sizeError);
  if (!sizeError && size > kVdfMaxFileSize)
    return fail(error, toUtf8(path) + " is larger than " + std::to_string(kVdfMaxFileSize >> 20) + " MiB");
  const std::string bytes = readFile(path);
  // Catches a short read. If file_size failed, size is the largest uintmax_t, so that case, which
  // the limit check lets through, ends here too.
  if (bytes.size() != size) return fail(error, "cannot read " + toUtf8(path));

  size_t position = 0;
  std::string parseError;
  if (!parseVdf(bytes, position, list, &parseError)) {
    list.clear();
    return fail(error, toUtf8(path) + " is damaged: " + parseError);
  }
  const VdfNode* shortcuts = findVdfChild(list, "shortcuts");
  // shortcutsMap dereferences its lookup without a test and relies on this check having passed.
  if (!shortcuts || shortcuts->type != kVdfMap) {
    list.clear();
    return fail(error, toUtf8(path) + " holds no list of shortcuts");
  }
  return true;
}

bool saveShortcuts(const std::wstring& path, const VdfList& list, std::string* error) {
  const std::filesystem::path file(path);
  std::error_code ignored;
  // The result can be ignored: if the folder is still missing, creating the temporary file below
  // fails and reports it.
  std::filesystem::create_directories(file.parent_path(), ignored);

  // The backup comes first: without it the old list would survive nowhere
  // if the new one turned out wrong, so a failed copy stops the save.
  const std::wstring backup = path + kShortcutsBackupSuffix;
  const bool exists = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  // Must directly follow the attribute query, before another call changes the last error. Either
  // not-found code means a first save, with nothing to back up.
  const DWORD lookError = exists ? 0 : GetLastError();
  if (!exists && lookError != ERROR_FILE_NOT_FOUND && lookError != ERROR_PATH_NOT_FOUND)
    return fail(error, "cannot look at " + toUtf8(path) + windowsError(lookError));
  // FALSE lets the copy overwrite an earlier backup, so the backup holds the list as it was before
  // the latest save.
  if (exists && !CopyFileW(path.c_str(), backup.c_str(), FALSE))
    return fail(error, "cannot back up " + toUtf8(path) + " to " + toUtf8(backup) + windowsError(GetLastError()));

  std::string bytes;
  writeVdf(list, bytes);
  const std::wstring temporary = path + kShortcutsTemporarySuffix;
  if (!writeDurably(temporary, bytes, error)) return false;
  // The temporary file sits in the same folder, so this is a rename within one volume;
  // write-through makes the call wait until the move is on disk.
  if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    DeleteFileW(temporary.c_str());
    return fail(error, "cannot move " + toUtf8(temporary) + " over " + toUtf8(path) + windowsError(code));
  }
  return true;
}

VdfNode& shortcutsMap(VdfList& list) { return *findVdfChild(list, "shortcuts"); }
