/*
 * Writes text to a temporary file beside the target and renames it into place on commit. The calls
 * run open, write as often as needed, then commit; open_ tells discard whether a temporary file is
 * left to remove. A failed write is remembered by the stream and surfaces at commit.
 */
#include "codegen/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Meaningful only when errno was set to 0 before the calls that may fail, as commit does.
std::string systemReason() { return errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string(); }

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string* error) {
  discard();
  path_ = path;
  // One recompiler run writes a folder at a time; the suffix only keeps
  // the half-written file from carrying the final name.
  temporaryPath_ = path + ".partial";
  errno = 0;
  stream_.open(temporaryPath_, std::ios::out | std::ios::trunc);
  if (!stream_.is_open()) {
    if (error) *error = "Failed to open file for writing: " + path;
    stream_.clear();
    return false;
  }
  open_ = true;
  return true;
}

bool OutputFile::write(const std::string& text) {
  if (!open_ || !stream_) return false;
  stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(stream_);
}

bool OutputFile::commit(std::string* error) {
  if (!open_) {
    if (error) *error = "Failed to write file: " + path_ + " (not open)";
    return false;
  }
  errno = 0;
  stream_.flush();
  // Read after flush has pushed out the buffered text, so a full disk can show here.
  const bool written = static_cast<bool>(stream_);
  stream_.close();
  if (!written || stream_.fail()) {
    if (error) *error = "Failed to write file: " + path_ + systemReason();
    discard();
    return false;
  }
  open_ = false;
  std::error_code failure;
  std::filesystem::rename(temporaryPath_, path_, failure);
  if (failure) {
    if (error) *error = "Failed to write file: " + path_ + " (" + failure.message() + ")";
    // This call overwrites failure, so the message has to be built first.
    std::filesystem::remove(temporaryPath_, failure);
    return false;
  }
  return true;
}

void OutputFile::discard() {
  // Closed first because Windows does not normally remove an open file.
  if (stream_.is_open()) stream_.close();
  stream_.clear();
  if (!temporaryPath_.empty() && open_) {
    std::error_code ignored;
    std::filesystem::remove(temporaryPath_, ignored);
  }
  open_ = false;
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string* error) {
  OutputFile file;
  if (!file.open(path, error)) return false;
  // The result can be ignored: the failed stream makes commit report it.
  file.write(text);
  return file.commit(error);
}

std::string quotedPath(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}
