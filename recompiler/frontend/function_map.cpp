#include "frontend/elf_parser.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "records/diagnostics_report.h"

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

} // namespace

uint32_t ElfParser::clampEndToSection(uint32_t start, uint32_t end) const {
    const Section* s = findSection(start);
    if (!s) return end;
    const uint64_t sectionEnd = uint64_t(s->address) + s->size;
    const uint32_t limit = uint32_t(std::min(sectionEnd, kMax32));
    if (end == 0 || end > limit) end = limit;
    if (end <= start) end = uint64_t(start) + 4 <= sectionEnd ? start + 4 : limit;
    return end;
}

bool ElfParser::loadGhidraFunctionMap(const std::string& path) {
    if (path.empty()) return false;
    ghidraMapLoaded_ = false;
    ghidraStarts_.clear();

    std::ifstream in(path);
    if (!in) {
        warning("ghidra-map", "Could not open Ghidra function map: " + path);
        return false;
    }
    std::string line;
    if (!std::getline(in, line)) return false; // header line, whatever it holds

    size_t loaded = 0, outsideCode = 0, badRange = 0;
    std::unordered_set<uint32_t> mapStarts;
    while (std::getline(in, line)) {
        // A map written on Windows reads the same everywhere.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        MapRecord record;
        uint32_t start = 0, end = 0;
        if (!splitRecord(line, &record)) continue;
        if (!parseAddress(record.start, &start) || !parseAddress(record.end, &end)) continue;
        if (!findSection(start)) {
            ++outsideCode;
            continue;
        }
        end = clampEndToSection(start, end);
        if (end <= start) {
            ++badRange;
            continue;
        }
        Function f;
        f.name = std::move(record.name);
        f.start = start;
        f.end = end;
        functions_.push_back(std::move(f));
        mapStarts.insert(start);
        ++loaded;
    }

    if (loaded == 0) {
        if (outsideCode > 0 || badRange > 0) {
            warning("ghidra-map", "Loaded 0 functions from Ghidra map after filtering (" +
                                      std::to_string(outsideCode) + " non-executable, " +
                                      std::to_string(badRange) + " invalid range).");
        }
        return false;
    }
    ghidraMapLoaded_ = true;
    ghidraStarts_ = mapStarts;
    info("ghidra-map", "Loaded " + std::to_string(loaded) + " functions from Ghidra map");
    if (outsideCode > 0) {
        warning("ghidra-map", "Ignored " + std::to_string(outsideCode) +
                                  " Ghidra function(s) outside executable sections.");
    }
    if (badRange > 0) {
        warning("ghidra-map", "Ignored " + std::to_string(badRange) +
                                  " Ghidra function(s) with invalid ranges after section clamping.");
    }

    // The map is the better source: heuristic placeholders it does not
    // confirm go, and at each start the best entry in map order stays.
    functions_.erase(std::remove_if(functions_.begin(), functions_.end(),
                                    [&](const Function& f) {
                                        return isPlaceholderName(f) && !mapStarts.count(f.start);
                                    }),
                     functions_.end());
    std::stable_sort(functions_.begin(), functions_.end(), compareFunctions);
    functions_.erase(std::unique(functions_.begin(), functions_.end(),
                                 [](const Function& a, const Function& b) { return a.start == b.start; }),
                     functions_.end());
    return true;
}
