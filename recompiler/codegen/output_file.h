#pragma once

#include <fstream>
#include <string>

// The one place where the recompiler writes its generated files. A file is
// written under a temporary name beside its final one and renamed into place
// only once every byte is on disk, so a failed run never leaves a truncated
// file that looks complete. Files are written in text mode: line ends follow
// the platform's convention for text files.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file of a write that was never committed.
  ~OutputFile();

  // Opens the temporary file for `path`. False (and error set) when it
  // cannot be created.
  bool open(const std::string& path, std::string* error);
  // Appends text. False once any write has failed.
  bool write(const std::string& text);
  // Flushes, closes and renames the file into place. False (and error set)
  // when any write, the close or the rename failed; the temporary file is
  // gone either way.
  bool commit(std::string* error);

 private:
  void discard();

  std::string path_;
  std::string temporaryPath_;
  std::ofstream stream_;
  bool open_ = false;
};

// Writes a whole file through OutputFile. False (and error set) on failure.
bool writeWholeFile(const std::string& path, const std::string& text, std::string* error);

// A path as a success line prints it: in double quotes, with every double
// quote and backslash inside preceded by a backslash.
std::string quotedPath(const std::string& path);
