#include "settings.h"

#include "text_utf.h"

#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The file without a leading UTF-8 byte order mark (Notepad writes one).
std::string_view withoutBom(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  return bytes;
}

// Lines end at a line feed, a carriage return followed by a line feed, or a
// carriage return alone (old Mac line ends). A last line without an end
// still counts, but the empty rest after a final line end does not.
std::vector<std::string> splitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace

std::string settingValue(const std::string& fileBytes, const std::string& key, bool* found) {
  for (const std::string& line : splitLines(withoutBom(fileBytes))) {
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
  const std::string_view body = withoutBom(fileBytes);
  // A byte order mark stays where it was: the file keeps its encoding.
  std::string out(fileBytes, 0, fileBytes.size() - body.size());
  bool replaced = false;
  for (std::string line : splitLines(body)) {
    const std::string trimmed = trim(line);
    if (trimmed.size() >= 4 && trimmed.compare(0, 4, kIsoSettingKey) == 0) {
      if (replaced) continue;  // only one "iso=" line survives
      line = kIsoSettingKey + pathUtf8;
      replaced = true;
    }
    out += line;
    out += "\r\n";
  }
  if (!replaced) out += kIsoSettingKey + pathUtf8 + "\r\n";
  return out;
}
