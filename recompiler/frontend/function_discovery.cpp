/*
 * Gathers candidate start addresses in one set shared by several scans, then turns them into named
 * functions. The entry point and jump targets go in first, followed by address constants and
 * pointers found in data. The return stub scan has to come last, because it only extends from
 * starts already in the set. The set drops duplicates, and sorting at the end gives a stable
 * order.
 */
#include "frontend/function_discovery.h"

#include <algorithm>
#include <cstdio>

#include "frontend/address_constants.h"
#include "frontend/code_shape.h"

using namespace mips;

namespace {

bool isInitializerTable(const std::string& name) {
  return name == ".ctors" || name == ".dtors" || name == ".init_array" || name == ".fini_array";
}

struct DataPointer {
  uint32_t offset;
  uint32_t value;
  bool strong;
};

void scanDataSection(const SectionIndex& sections, const Section& s, std::unordered_set<uint32_t>& candidates) {
  std::vector<DataPointer> entries;
  for (uint32_t o = 0; uint64_t(o) + 4 <= s.size; o += 4) {
    uint32_t v;
    readSectionWord(s, o, &v);
    if (v % 4 != 0 || !sections.inCode(v)) continue;
    entries.push_back({o, v, isPlausibleFunctionStart(sections, v, true, false, false)});
  }
  const bool initializers = isInitializerTable(s.name);
  auto word = [&](int64_t offset, uint32_t* v) { return readSectionWord(s, offset, v); };
  auto small = [&](int64_t offset) {
    uint32_t v;
    return word(offset, &v) && v <= 0xFFFF;
  };

  for (size_t k = 0; k < entries.size(); ++k) {
    const DataPointer& e = entries[k];
    if (e.strong) {
      bool neighbour = initializers;
      // Offsets ascend, so the difference cannot wrap. Strong pointers at 0x10 and 0x30 are 32
      // bytes apart and confirm each other; 0x10 and 0x34 do not.
      for (size_t j = k; !neighbour && j-- > 0 && e.offset - entries[j].offset <= 32;) {
        neighbour = entries[j].strong;
      }
      for (size_t j = k + 1; !neighbour && j < entries.size() && entries[j].offset - e.offset <= 32; ++j) {
        neighbour = entries[j].strong;
      }
      if (neighbour) candidates.insert(e.value);
      continue;
    }
    bool shaped = initializers;
    if (!shaped && e.offset >= 16) {
      // { data pointer, code pointer, 0, 0, code pointer, ... }
      uint32_t d, f, z1, z2;
      // For an entry at 0x20 this reads d at 0x10, f at 0x14 and the zeros at 0x18 and 0x1C.
      if (word(e.offset - 16, &d) && word(e.offset - 12, &f) && word(e.offset - 8, &z1) && word(e.offset - 4, &z2) &&
          z1 == 0 && z2 == 0) {
        const Section* target = sections.sectionAt(d);
        shaped =
            target && target->isData && !target->isCode && isPlausibleFunctionStart(sections, f, true, false, false);
      }
    }
    // An entry at 0x48 with a small number at 0x4C qualifies through a strong pointer at 0x40 and
    // a small number at 0x44, or through the same pair at 0x50 and 0x54.
    if (!shaped && small(int64_t(e.offset) + 4)) {
      // Pairs of code pointer and small number, next to a strong pair.
      const bool before =
          k > 0 && entries[k - 1].strong && entries[k - 1].offset + 8 == e.offset && small(int64_t(e.offset) - 4);
      const bool after = k + 1 < entries.size() && entries[k + 1].strong && entries[k + 1].offset == e.offset + 8 &&
                         small(int64_t(e.offset) + 12);
      shaped = before || after;
    }
    // Shape alone does not admit a weak pointer, not even in an initializer table: it must still
    // pass this second check, made with a different fourth argument.
    if (shaped && isPlausibleFunctionStart(sections, e.value, true, true, false)) candidates.insert(e.value);
  }
}

}  // namespace

void scanDataPointerTables(const SectionIndex& sections, std::unordered_set<uint32_t>& candidates) {
  for (const Section& s : sections.sections()) {
    if (!s.isData || s.isCode || s.isBss || !s.data || s.size < 4) continue;
    scanDataSection(sections, s, candidates);
  }
}

void scanReturnStubChains(const SectionIndex& sections, std::unordered_set<uint32_t>& candidates) {
  for (const Section& s : sections.sections()) {
    if (!s.isCode || !s.data || s.size < 16) continue;
    // Walking upward lets a new start be found two steps later: from a stub at offset 0, offset 8
    // is added and then leads to 16.
    for (uint32_t o = 8; uint64_t(o) + 8 <= s.size; o += 4) {
      uint32_t first, second;
      if (!candidates.count(s.address + o - 8)) continue;
      if (readSectionWord(s, o - 8, &first) && isReturn(first) && readSectionWord(s, o, &second) && isReturn(second)) {
        candidates.insert(s.address + o);
      }
    }
  }
}

void discoverFunctionsHeuristically(const SectionIndex& sections, uint32_t entryPoint,
                                    std::vector<Function>& functions) {
  std::unordered_set<uint32_t> candidates;
  candidates.reserve(4096);
  if (sections.inCode(entryPoint)) candidates.insert(entryPoint);

  for (const Section& s : sections.sections()) {
    if (!s.isCode || !s.data) continue;
    for (uint32_t o = 0; uint64_t(o) + 4 <= s.size; o += 4) {
      uint32_t w;
      readSectionWord(s, o, &w);
      if (!isJal(w)) continue;
      // MIPS takes the upper four bits of a jump target from the address of the delay slot, hence
      // the + 4.
      const uint32_t target = jumpTarget(s.address + o + 4, w);
      if (sections.inCode(target)) candidates.insert(target);
    }
  }

  scanAddressConstants(sections, candidates);
  scanDataPointerTables(sections, candidates);
  scanReturnStubChains(sections, candidates);

  std::vector<uint32_t> starts(candidates.begin(), candidates.end());
  std::sort(starts.begin(), starts.end());
  functions.reserve(functions.size() + starts.size());
  for (uint32_t start : starts) {
    if (!sections.inCode(start)) continue;
    char name[16];
    std::snprintf(name, sizeof name, "sub_%08X", start);
    Function f;
    f.name = name;
    f.start = start;
    // Appended without comparing against functions already in the list, so a start may then occur
    // twice.
    functions.push_back(std::move(f));
  }
}
