#include "settings.h"

#include "file_io.h"
#include "launcher_paths.h"
#include "text_utf.h"

#include <vector>

namespace {

// Lines split at line feeds; a last line without one still counts, but the
// empty rest after a final line feed does not.
std::vector<std::string> splitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

constexpr char kIsoKey[] = "iso=";

}  // namespace

std::string settingValue(const std::string& fileBytes, const std::string& key, bool* found) {
  for (const std::string& line : splitLines(fileBytes)) {
    const std::string trimmed = trim(line);
    if (trimmed.size() >= key.size() && trimmed.compare(0, key.size(), key) == 0) {
      if (found) *found = true;
      return trim(trimmed.substr(key.size()));
    }
  }
  if (found) *found = false;
  return {};
}

std::string withIsoSetting(const std::string& fileBytes, const std::string& pathUtf8) {
  std::string out;
  bool replaced = false;
  for (std::string line : splitLines(fileBytes)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = trim(line);
    if (trimmed.size() >= 4 && trimmed.compare(0, 4, kIsoKey) == 0) {
      if (replaced) continue;  // only one "iso=" line survives
      line = kIsoKey + pathUtf8;
      replaced = true;
    }
    out += line;
    out += "\r\n";
  }
  if (!replaced) out += kIsoKey + pathUtf8 + "\r\n";
  return out;
}

std::wstring readIsoSetting() {
  return fromUtf8(settingValue(readFile(settingsPath()), kIsoKey));
}

void saveIsoSetting(const std::wstring& path) {
  writeFile(settingsPath(), withIsoSetting(readFile(settingsPath()), toUtf8(path)));
}
