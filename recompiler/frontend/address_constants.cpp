/*
 * Finds code addresses built from a LUI and adds those that look like function starts to the
 * candidate set. scanAddressConstants picks the code sections, and scanSection starts one walk per
 * LUI, a depth-first search over (offset, register mask) items held to one region. Where an
 * address is completed or a code pointer loaded, a second walk asks whether that value is used as
 * code, and the answer loosens the shape test. Region bounds are a snapshot of the candidates
 * taken when a section's scan begins, so addresses found during that scan do not move them.
 */
#include "frontend/address_constants.h"

#include <algorithm>
#include <vector>

#include "frontend/code_shape.h"

using namespace mips;

namespace {

// The (offset, mask) pairs of one register scan: a hash set that forgets
// only what it was given, so one instance serves every LUI of a section
// without clearing its whole table each time.
class VisitedPairs {
 public:
  bool insert(uint32_t offset, uint32_t mask) {
    // Offset 0x10 with mask 0x4 gives 0x0000001000000004. A nonzero mask keeps the key nonzero,
    // which matters because 0 marks an empty slot.
    const uint64_t key = (uint64_t(offset) << 32) | mask;  // mask is never 0
    // Grows before the slot is computed, since the slot depends on the table size. Staying at most
    // half full guarantees that the probe below meets an empty slot.
    if (used_.size() * 2 >= table_.size()) grow();
    size_t i = slot(key);
    while (table_[i] != 0) {
      if (table_[i] == key) return false;
      i = (i + 1) & (table_.size() - 1);
    }
    table_[i] = key;
    used_.push_back(uint32_t(i));
    return true;
  }
  void clear() {
    for (uint32_t i : used_) table_[i] = 0;
    used_.clear();
  }

 private:
  // The mask works as a modulo because the size is a power of two: 256, then doubled.
  size_t slot(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & (table_.size() - 1); }
  void grow() {
    std::vector<uint64_t> old;
    old.swap(table_);
    table_.assign(old.empty() ? 256 : old.size() * 2, 0);
    // The recorded indices belong to the old table, so they are rebuilt as the keys move.
    used_.clear();
    for (uint64_t key : old) {
      if (key == 0) continue;
      size_t i = slot(key);
      while (table_[i] != 0) i = (i + 1) & (table_.size() - 1);
      table_[i] = key;
      used_.push_back(uint32_t(i));
    }
  }
  std::vector<uint64_t> table_;
  std::vector<uint32_t> used_;
};

struct Pending {
  int64_t offset;
  uint32_t mask;
};

// Pending items of one walk, bounded to the region [start, end).
struct Walk {
  uint32_t start, end;
  std::vector<Pending> stack;
  VisitedPairs visited;

  void push(int64_t offset, uint32_t mask) {
    // The whole word must fit: in region [0x40, 0x60) offset 0x5C is taken and 0x60 dropped.
    // Signed 64-bit offsets let a branch to before the section compare as negative instead of
    // wrapping.
    if (mask == 0 || offset < int64_t(start) || offset + 4 > int64_t(end)) return;
    stack.push_back({offset, mask});
  }
  void reset(uint32_t s, uint32_t e) {
    start = s;
    end = e;
    stack.clear();
    visited.clear();
  }
};

// Jumps, calls, conditional branches, and every REGIMM word (its traps and
// SA moves included).
bool isControlTransfer(uint32_t w) {
  return op(w) == r5900::kRegimm || isJ(w) || isJal(w) || isBranch(w) || isJr(w) || isJalr(w);
}

// Returns true at the first use found and false once the stack runs dry. Loops end because each
// (offset, mask) pair is expanded once. The caller must hand over a walk with an empty stack and
// visited set.
bool valueReachesIndirectUseWith(Walk& walk, const Section& section, uint32_t offset, uint32_t mask) {
  walk.push(offset, mask);
  while (!walk.stack.empty()) {
    const Pending item = walk.stack.back();
    walk.stack.pop_back();
    uint32_t w;
    if (!readSectionWord(section, item.offset, &w)) continue;
    if (!walk.visited.insert(uint32_t(item.offset), item.mask)) continue;
    const uint32_t m = item.mask;
    const int64_t at = item.offset;
    uint32_t slot = 0;
    const bool haveSlot = readSectionWord(section, at + 4, &slot);
    const uint32_t afterSlot = haveSlot ? carryMask(slot, m) : m;

    // Tests rt, the register being stored; a value that only serves as the store's base address
    // does not count.
    if (isRegisterStore(w) && (m & bit(rt(w)))) return true;
    // Uses the mask from before the delay slot, because the jump reads its register before the
    // slot runs.
    if ((isJalr(w) || isJr(w)) && (m & bit(rs(w)))) return true;
    if (isJr(w)) continue;
    if (isJal(w) || isJalr(w)) {
      // The slot may be what fills the argument: with the value in s0, a slot of "addu a0, s0,
      // $zero" turns mask 0x10000 into 0x10010, and bit 4 lies in kArguments.
      if (afterSlot & kArguments) return true;
      walk.push(at + 8, afterSlot & kCallPreserved);
    } else if (isJ(w)) {
      const uint32_t target = jumpTarget(uint32_t(section.address + at + 4), w);
      if (!sectionHolds(section, target)) {
        // A jump that leaves the section is treated like a call, so a value in an argument
        // register counts as passed on.
        if (afterSlot & kArguments) return true;
        continue;
      }
      walk.push(int64_t(target) - section.address, afterSlot);
    } else if (isBranch(w)) {
      walk.push(at + 4 + int64_t(simm(w)) * 4, afterSlot);
      // A likely branch that is not taken skips its slot, so the slot's register changes must not
      // be applied on that path.
      walk.push(at + 8, isLikelyBranch(w) ? m : afterSlot);
    } else if (op(w) == r5900::kRegimm) {
      continue;
    } else {
      walk.push(at + 4, carryMask(w, m));
    }
  }
  return false;
}

void scanSection(const SectionIndex& sections, const Section& section, std::unordered_set<uint32_t>& candidates) {
  std::vector<uint32_t> starts;
  for (uint32_t c : candidates) {
    if (sectionHolds(section, c)) starts.push_back(c - section.address);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

  Walk walk{0, 0, {}, {}};
  Walk use{0, 0, {}, {}};
  // Uses its own Walk, so the outer walk keeps its stack and visited pairs while sharing the same
  // region.
  auto reachesUse = [&](uint32_t offset, uint32_t mask) {
    use.reset(walk.start, walk.end);
    return valueReachesIndirectUseWith(use, section, offset, mask);
  };
  auto consider = [&](uint32_t address, bool used) {
    if (isPlausibleFunctionStart(sections, address, used, used, used)) candidates.insert(address);
  };

  // The sum is widened to 64 bits so that it cannot wrap for a section near 4 GiB.
  for (uint32_t m = 0; uint64_t(m) + 4 <= section.size; m += 4) {
    uint32_t lui;
    readSectionWord(section, m, &lui);
    if (!isLui(lui) || rt(lui) == 0) continue;
    const uint32_t hi = lui << 16;
    const uint32_t mask = bit(rt(lui));
    // With starts {0x100, 0x180}, a LUI at 0x140 gets region [0x100, 0x180), and one at 0x180
    // opens the next region itself.
    auto next = std::upper_bound(starts.begin(), starts.end(), m);
    const uint32_t regionStart = next == starts.begin() ? 0 : *std::prev(next);
    const uint32_t regionEnd = next == starts.end() ? section.size : *next;
    walk.reset(regionStart, regionEnd);

    // The LUI may sit in a delay slot: then the value lives on where the
    // transfer goes, and not at all behind a call or a register jump.
    uint32_t p;
    if (m < 4 || !readSectionWord(section, int64_t(m) - 4, &p)) {
      walk.push(m + 4, mask);
    } else if (isBranch(p)) {
      // The branch sits at m - 4 and counts from its slot, so the target is m plus the scaled
      // immediate.
      walk.push(int64_t(m) + int64_t(simm(p)) * 4, mask);
      if (!isLikelyBranch(p)) walk.push(m + 4, mask);
    } else if (isJ(p)) {
      const uint32_t target = jumpTarget(section.address + m, p);
      if (sectionHolds(section, target)) walk.push(int64_t(target) - section.address, mask);
    } else if (isJal(p) || isJalr(p) || isJr(p)) {
      // not followed
    } else {
      walk.push(m + 4, mask);
    }

    while (!walk.stack.empty()) {
      const Pending item = walk.stack.back();
      walk.stack.pop_back();
      uint32_t w;
      if (!readSectionWord(section, item.offset, &w)) continue;
      if (!walk.visited.insert(uint32_t(item.offset), item.mask)) continue;
      const uint32_t mk = item.mask;
      const int64_t at = item.offset;

      const LoadedPointer loaded = loadedCodePointer(sections, w, hi, mk);
      if (loaded.ok) {
        consider(loaded.pointer, reachesUse(uint32_t(at + 4), bit(loaded.destination)));
        // The upper half may serve further loads, so it is followed on, unless this load overwrote
        // its register.
        walk.push(at + 4, carryMask(w, mk));
      } else if (isAddressLow(w) && (mk & bit(rs(w)))) {
        // Nothing is pushed here: the path ends at the instruction that completes the address.
        consider(addressLow(w, hi), reachesUse(uint32_t(at + 4), bit(rt(w))));
      } else if (isControlTransfer(w)) {
        uint32_t slot = 0;
        const bool haveSlot = readSectionWord(section, at + 4, &slot);
        if (haveSlot && isAddressLow(slot) && (mk & bit(rs(slot)))) {
          const bool passedToCall = (isJal(w) || isJalr(w)) && (kCallArguments & bit(rt(slot)));
          consider(addressLow(slot, hi), passedToCall || reachesUse(uint32_t(at + 8), bit(rt(slot))));
          continue;
        }
        const uint32_t afterSlot = haveSlot ? carryMask(slot, mk) : mk;
        if (isBranch(w)) {
          walk.push(at + 4 + int64_t(simm(w)) * 4, afterSlot);
          walk.push(at + 8, isLikelyBranch(w) ? mk : afterSlot);
        } else if (isJ(w)) {
          const uint32_t target = jumpTarget(uint32_t(section.address + at + 4), w);
          if (sectionHolds(section, target)) walk.push(int64_t(target) - section.address, afterSlot);
        } else if (isJal(w) || isJalr(w)) {
          walk.push(at + 8, afterSlot & kCallPreserved);
        }
      } else {
        walk.push(at + 4, carryMask(w, mk));
      }
    }
  }
}

}  // namespace

LoadedPointer loadedCodePointer(const SectionIndex& sections, uint32_t word, uint32_t hi, uint32_t mask) {
  LoadedPointer out;
  if (!isWordLoad(word) || !(mask & bit(rs(word))) || rt(word) == 0) return out;
  // The immediate is signed: hi 0x00130000 with 0xFFF0 reads the word at 0x0012FFF0.
  const uint32_t address = hi + uint32_t(simm(word));
  uint32_t v;
  if (!sections.readDataWord(address, &v) || v % 4 != 0) return out;
  const Section* code = sections.codeSectionAt(v);
  if (!code) return out;
  uint32_t before;
  // A pointer to the first word of a section has no word before it and skips this test.
  if (v - code->address >= 4 && readSectionWord(*code, int64_t(v) - code->address - 4, &before)) {
    // A pointer to a delay slot is no function start.
    if (isControlTransfer(before)) return out;
  }
  out.ok = true;
  out.pointer = v;
  out.destination = rt(word);
  return out;
}

bool valueReachesIndirectUse(const Section& section, uint32_t offset, uint32_t mask, uint32_t regionStart,
                             uint32_t regionEnd) {
  Walk walk{regionStart, regionEnd, {}, {}};
  return valueReachesIndirectUseWith(walk, section, offset, mask);
}

void scanAddressConstants(const SectionIndex& sections, std::unordered_set<uint32_t>& candidates) {
  for (const Section& s : sections.sections()) {
    // Eight bytes are the least that hold a LUI and one instruction after it.
    if (!s.isCode || !s.data || s.size < 8) continue;
    scanSection(sections, s, candidates);
  }
}
