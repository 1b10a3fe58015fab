#include "frontend/function_map.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "frontend/elf_parser.h"
#include "frontend/input_file.h"

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;

// One record of the map: name,start,end,<something>. The fields are split
// at every comma, without quoting or trimming; the fourth field only has to
// be present (at least one character after the third comma).
struct MapRecord {
  std::string name;
  std::string start;
  std::string end;
};

bool splitRecord(const std::string& line, MapRecord* out) {
  size_t commas[3];
  size_t from = 0;
  for (size_t& comma : commas) {
    comma = line.find(',', from);
    if (comma == std::string::npos) return false;
    from = comma + 1;
  }
  if (commas[2] + 1 >= line.size()) return false;
  out->name = line.substr(0, commas[0]);
  out->start = line.substr(commas[0] + 1, commas[1] - commas[0] - 1);
  out->end = line.substr(commas[1] + 1, commas[2] - commas[1] - 1);
  return true;
}

// A C-notation number (0x hex, leading 0 octal, else decimal; leading
// white space allowed, trailing characters ignored) that fits 32 bits.
// Read through the 64-bit conversion so that Windows (32-bit unsigned
// long) and Linux (64-bit) accept the same texts; a minus sign wraps to a
// value above 32 bits and is rejected too.
bool parseAddress(const std::string& text, uint32_t* out) {
  unsigned long long value = 0;
  try {
    value = std::stoull(text, nullptr, 0);
  } catch (const std::exception&) {
    return false;
  }
  if (value > kMax32) return false;
  *out = uint32_t(value);
  return true;
}

// The lines of a text, as getline gives them: the last one needs no line
// end, and an empty text has none.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool next(std::string& line) {
    if (at_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line.assign(text_.substr(at_, end - at_));
    at_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

FunctionMapFile readFunctionMap(const std::string& path, const ElfParser& image) {
  FunctionMapFile map;
  const InputFileBytes file = readInputFile(path, kMaxFunctionMapBytes);
  switch (file.result) {
    case InputRead::Read: break;
    case InputRead::NotRegular:
    case InputRead::Special: map.refused = refusalReason(file.result, file.special); return map;
    case InputRead::TooLarge:
      map.refused = "larger than " + std::to_string(kMaxFunctionMapBytes >> 20) + " MiB";
      return map;
    case InputRead::ReadError: map.refused = "read error"; return map;
    case InputRead::Unopenable: return map;
  }
  map.opened = true;
  Lines lines(file.bytes);
  std::string line;
  if (!lines.next(line)) return map;  // header line, whatever it holds

  while (lines.next(line)) {
    // A map written on Windows reads the same everywhere.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    MapRecord record;
    uint32_t start = 0, end = 0;
    if (!splitRecord(line, &record)) continue;
    if (!parseAddress(record.start, &start) || !parseAddress(record.end, &end)) continue;
    if (start % 4 != 0) {
      map.unaligned.push_back(Function{std::move(record.name), start, end});
      continue;
    }
    if (!image.findSection(start)) {
      ++map.outsideCode;
      continue;
    }
    end = image.clampEndToSection(start, end);
    if (end <= start) {
      ++map.badRange;
      continue;
    }
    Function f;
    f.name = std::move(record.name);
    f.start = start;
    f.end = end;
    map.functions.push_back(std::move(f));
    map.starts.insert(start);
  }
  return map;
}

void mergeFunctionMap(std::vector<Function>& functions, const FunctionMapFile& map) {
  functions.insert(functions.end(), map.functions.begin(), map.functions.end());
  functions.erase(std::remove_if(functions.begin(), functions.end(),
                                 [&](const Function& f) { return isPlaceholderName(f) && !map.starts.count(f.start); }),
                  functions.end());
  std::stable_sort(functions.begin(), functions.end(), compareFunctions);
  functions.erase(std::unique(functions.begin(), functions.end(),
                              [](const Function& a, const Function& b) { return a.start == b.start; }),
                  functions.end());
}
