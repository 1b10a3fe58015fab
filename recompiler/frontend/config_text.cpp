#include "frontend/config_text.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frontend/input_file.h"

namespace {

std::size_t lineAt(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

// Length of the UTF-8 sequence at `at`, 0 when it is not a valid one
// (overlong forms, surrogates and values above U+10FFFF are not).
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

// The offset just after the string that starts at `at` (a quote): basic
// strings know backslash escapes, literal ones do not; a one-line string
// ends at the line end at the latest, a multi-line one at the last three
// quotes of a run of three to five.
std::size_t stringEnd(std::string_view text, std::size_t at) {
  const char quote = text[at];
  const bool basic = quote == '"';
  const bool multiLine = text.substr(at, 3) == std::string_view(quote == '"' ? "\"\"\"" : "'''");
  std::size_t i = at + (multiLine ? 3 : 1);
  while (i < text.size()) {
    const char c = text[i];
    if (basic && c == '\\') {
      i += 2;
    } else if (c == quote) {
      std::size_t run = 0;
      while (i + run < text.size() && text[i + run] == quote) ++run;
      if (!multiLine) return i + 1;
      if (run >= 3) return i + run;
      i += run;
    } else if (c == '\n' && !multiLine) {
      return i;
    } else {
      ++i;
    }
  }
  return text.size();
}

}  // namespace

std::string readConfigFile(const std::string& path) {
  InputFileBytes file = readInputFile(path, kMaxConfigBytes);
  switch (file.result) {
    case InputRead::Read: return std::move(file.bytes);
    case InputRead::NotRegular:
    case InputRead::Special:
      throw std::runtime_error(fmt::format("{}: {}", path, refusalReason(file.result, file.special)));
    case InputRead::TooLarge:
      if (file.size != 0)
        throw std::runtime_error(fmt::format("{}: {} bytes is more than a configuration file may hold ({} bytes)", path,
                                             file.size, kMaxConfigBytes));
      throw std::runtime_error(
          fmt::format("{}: more than a configuration file may hold ({} bytes)", path, kMaxConfigBytes));
    case InputRead::ReadError: throw std::runtime_error(fmt::format("{}: read error", path));
    case InputRead::Unopenable: break;
  }
  throw std::runtime_error("toml::parse: file open error -> " + path);
}

void checkConfigText(std::string_view text, const std::string& path) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8Length(text, i);
    if (length == 0)
      throw std::runtime_error(fmt::format("{}: invalid UTF-8 at line {} (byte {})", path, lineAt(text, i), i));
    i += length;
  }
  // The library nests one level per open bracket or brace and one per
  // part of a dotted key, the table header's parts included.
  std::string open;                    // the brackets and braces open now
  std::vector<std::size_t> outerKeys;  // per open brace: the parts of the key it is the value of
  std::size_t outerParts = 0;          // their sum
  bool inKey = true, inHeader = false;
  std::size_t headerParts = 0, keyParts = 1;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '#') {
      const std::size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
      continue;
    }
    if (c == '"' || c == '\'') {
      i = stringEnd(text, i);
      continue;
    }
    if (c == '\n' && open.empty()) {
      inKey = true;
      keyParts = 1;
    } else if (c == '[') {
      if (open.empty() && inKey) {  // a table header: "[a.b]" or "[[a.b]]"
        inHeader = true;
        headerParts = 1;
      } else if (!(inHeader && open == "[" && i > 0 && text[i - 1] == '[')) {
        inKey = false;
      }
      open.push_back(c);
    } else if (c == '{') {
      open.push_back(c);
      outerKeys.push_back(keyParts);
      outerParts += keyParts;
      inKey = true;
      keyParts = 1;
    } else if (c == ']' || c == '}') {
      if (!open.empty() && open.back() == '{' && c == '}') {
        outerParts -= outerKeys.back();
        outerKeys.pop_back();
      }
      if (!open.empty() && (open.back() == '{') == (c == '}')) open.pop_back();
      if (open.empty() && inHeader) {
        inHeader = false;
        inKey = false;
      }
    } else if (c == ',' && !open.empty() && open.back() == '{') {
      inKey = true;
      keyParts = 1;
    } else if (c == '=' && inKey) {
      inKey = false;
    } else if (c == '.' && inHeader) {
      ++headerParts;
    } else if (c == '.' && inKey) {
      ++keyParts;
    }
    if (open.size() + headerParts + outerParts + (inHeader ? 0 : keyParts) > kMaxConfigNesting)
      throw std::runtime_error(
          fmt::format("{}: arrays, tables and dotted keys nested deeper than {} levels "
                      "at line {}",
                      path, kMaxConfigNesting, lineAt(text, i)));
    ++i;
  }
  // Last, so that the checks above name what they find on a long line.
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i != text.size() && text[i] != '\n') continue;
    if (i - lineStart > kMaxConfigLineBytes)
      throw std::runtime_error(
          fmt::format("{}: line {} is {} bytes long, more than a configuration line may "
                      "hold ({} bytes); put long arrays one value a line",
                      path, line, i - lineStart, kMaxConfigLineBytes));
    ++line;
    lineStart = i + 1;
  }
}
