#include "frontend/function_map.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "frontend/elf_parser.h"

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

}  // namespace

FunctionMapFile readFunctionMap(const std::string& path, const ElfParser& image) {
    FunctionMapFile map;
    std::error_code failure;
    const auto status = std::filesystem::status(path, failure);
    if (!failure && std::filesystem::exists(status)) {
        if (!std::filesystem::is_regular_file(status)) {
            map.refused = "not a regular file";
        } else if (std::filesystem::file_size(path, failure) > kMaxFunctionMapBytes && !failure) {
            map.refused = "larger than " + std::to_string(kMaxFunctionMapBytes >> 20) + " MiB";
        }
        if (!map.refused.empty()) return map;
    }
    std::ifstream in(path);
    if (!in) return map;
    map.opened = true;
    std::string line;
    if (!std::getline(in, line)) return map;  // header line, whatever it holds

    while (std::getline(in, line)) {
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
    functions.erase(
        std::remove_if(functions.begin(), functions.end(),
                       [&](const Function& f) { return isPlaceholderName(f) && !map.starts.count(f.start); }),
        functions.end());
    std::stable_sort(functions.begin(), functions.end(), compareFunctions);
    functions.erase(std::unique(functions.begin(), functions.end(),
                                [](const Function& a, const Function& b) { return a.start == b.start; }),
                    functions.end());
}
