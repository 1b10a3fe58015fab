/*
 * Sends each log text first to the file stream and then to the ring in the progress record, and
 * ends with notifyWindow. The lock and the stream are function-local statics shared by the
 * functions here, and the stream is used only under that lock. openLog has to come before logLine
 * for a text to reach the file; the ring gets it either way.
 */
#include "install_log.h"

#include "launcher_paths.h"
#include "launcher_version.h"
#include "progress_state.h"
#include "text_utf.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// The log lock guards every open, write, flush and close of the stream.
std::mutex& logLock() {
  static std::mutex lock;
  return lock;
}
std::ofstream& logStream() {
  static std::ofstream stream;
  return stream;
}

}  // namespace

std::string runHeader(const char* version, const std::tm& local, const std::wstring& folder) {
  // Holds 127 characters. The fixed text, date and time take 51, so a version of up to 76 fits;
  // the folder is added outside the buffer because a path can be longer.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "\n##### Vantor Deveda launcher %s, %04d-%02d-%02d %02d:%02d:%02d", version,
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return std::string(buffer) + "\nFolder: " + toUtf8(folder) + "\n";
}

void appendToRing(std::deque<std::string>& ring, std::string text) {
  ring.push_back(std::move(text));
  while (ring.size() > kLogRingLines) ring.pop_front();
}

void openLog() {
  std::lock_guard<std::mutex> guard(logLock());
  std::ofstream& stream = logStream();
  if (stream.is_open()) return;
  stream.clear();
  // Other programs may read and write the file while the launcher runs.
  stream.open(std::filesystem::path(installLogPath()), std::ios::binary | std::ios::app);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  // A failed open leaves the stream failed: the writes are then ignored.
  stream << runHeader(kLauncherVersion, local, launcherDir);
}

void logLine(const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(logLock());
    std::ofstream& stream = logStream();
    if (stream.is_open() && stream.good()) stream << text << '\n';
  }
  {
    // The log lock is released by now: logLine never holds both locks at once, so their order
    // cannot cause a deadlock.
    ProgressState& state = progressState();
    std::lock_guard<std::mutex> guard(state.lock);
    appendToRing(state.logRing, text);
  }
  notifyWindow();
}

void flushLog() {
  std::lock_guard<std::mutex> guard(logLock());
  std::ofstream& stream = logStream();
  if (stream.is_open() && stream.good()) stream.flush();
}

void closeLog() {
  std::lock_guard<std::mutex> guard(logLock());
  std::ofstream& stream = logStream();
  if (stream.is_open()) stream.close();
  stream.clear();
}
