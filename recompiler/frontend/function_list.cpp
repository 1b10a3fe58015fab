#include "frontend/function_list.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "frontend/elf_parser.h"

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;

bool isRealName(const std::string& name) { return !name.empty() && !isPlaceholderName(name); }

// Working state of one finalisation.
struct FunctionListBuilder {
  const ElfParser& parser;
  std::unordered_map<uint32_t, uint32_t> knownEnds;        // start -> trusted exclusive end
  std::vector<std::pair<uint32_t, uint32_t>> knownRanges;  // knownEnds sorted by start
  std::unordered_map<uint32_t, size_t> indexByStart;       // one result entry per start
  std::vector<Function> result;

  void addKnownEnd(uint32_t start, uint32_t end) {
    if (start % 4 != 0 || !parser.findSection(start)) return;
    const uint32_t e = parser.clampEndToSection(start, end);
    if (e <= start) return;
    auto [it, inserted] = knownEnds.emplace(start, e);
    if (!inserted && e > it->second) it->second = e;
  }

  // Strictly inside the last known range that starts at or before `start`.
  bool insideKnownRange(uint32_t start) const {
    auto it = std::upper_bound(knownRanges.begin(), knownRanges.end(), start,
                               [](uint32_t a, const std::pair<uint32_t, uint32_t>& r) { return a < r.first; });
    if (it == knownRanges.begin()) return false;
    --it;
    return it->first < start && start < it->second;
  }

  void merge(const Function& f) {
    // A function starts on a word: the loader reports the others.
    if (f.start == 0 || f.start % 4 != 0 || !parser.findSection(f.start)) return;
    const auto known = knownEnds.find(f.start);
    const bool weak = !isRealName(f.name);
    // Heuristic starts inside a function whose extent is trusted are
    // branch targets, not functions.
    if (insideKnownRange(f.start) && (known == knownEnds.end() || weak)) return;

    const auto existing = indexByStart.find(f.start);
    if (existing == indexByStart.end()) {
      indexByStart.emplace(f.start, result.size());
      result.push_back(f);
      if (known != knownEnds.end()) result.back().end = parser.clampEndToSection(f.start, known->second);
      return;
    }
    Function& c = result[existing->second];
    // A real name beats a placeholder; an empty name is no better than one.
    if ((!f.name.empty() && c.name.empty()) || (isPlaceholderName(c.name) && isRealName(f.name))) {
      c.name = f.name;
    }
    if (known != knownEnds.end()) {
      c.end = parser.clampEndToSection(c.start, known->second);
    } else {
      c.end = std::max(c.end, f.end);
    }
    c.isStub = c.isStub || f.isStub;
    c.isSkipped = c.isSkipped || f.isSkipped;
  }
};

uint32_t symbolEnd(const Symbol& sym) { return uint32_t(std::min(uint64_t(sym.address) + sym.size, kMax32)); }

}  // namespace

std::vector<Function> finalizeFunctionList(const ElfParser& parser) {
  const std::vector<Symbol>& symbols = parser.symbols();
  const std::vector<Function>& discovered = parser.functions();
  FunctionListBuilder b{parser, {}, {}, {}, {}};
  const size_t capacity = discovered.size() + symbols.size();
  b.result.reserve(capacity);
  b.indexByStart.reserve(capacity);
  b.knownEnds.reserve(symbols.size());

  // Trusted ends: sized function symbols (after a map load only those the
  // map confirms or that carry a real name) and really named functions.
  for (const Symbol& sym : symbols) {
    if (!sym.isFunction || sym.isUndefined || sym.size == 0) continue;
    if (parser.ghidraMapLoaded() && isPlaceholderName(sym.name) && !parser.ghidraStarts().count(sym.address)) continue;
    b.addKnownEnd(sym.address, symbolEnd(sym));
  }
  for (const Function& f : discovered) {
    if (f.start != 0 && f.start < f.end && isRealName(f.name)) b.addKnownEnd(f.start, f.end);
  }
  b.knownRanges.assign(b.knownEnds.begin(), b.knownEnds.end());
  std::sort(b.knownRanges.begin(), b.knownRanges.end());

  for (const Symbol& sym : symbols) {
    if (!sym.isFunction || sym.isUndefined || !parser.findSection(sym.address)) continue;
    Function f;
    f.name = sym.name;
    f.start = sym.address;
    f.end = sym.size != 0 ? symbolEnd(sym) : 0;
    b.merge(f);
  }
  for (const Function& f : discovered) b.merge(f);

  std::vector<Function>& result = b.result;
  std::sort(result.begin(), result.end(), [](const Function& x, const Function& y) { return x.start < y.start; });

  // Open ends run to the next function or the end of the section.
  for (size_t i = 0; i < result.size(); ++i) {
    Function& f = result[i];
    const auto known = b.knownEnds.find(f.start);
    if (known != b.knownEnds.end()) {
      f.end = known->second;
      continue;
    }
    if (f.end > f.start) continue;
    const Section* s = parser.findSection(f.start);
    const uint32_t sectionEnd = s ? s->address + s->size : f.start + 4;
    if (i + 1 < result.size() && result[i + 1].start > f.start && s && result[i + 1].start < sectionEnd) {
      f.end = result[i + 1].start;
    } else {
      f.end = sectionEnd > f.start ? sectionEnd : f.start + 4;
    }
  }
  return result;
}
