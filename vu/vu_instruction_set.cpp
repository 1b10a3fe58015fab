// The instruction rows checked once, at compile time.
#include "vu/vu_instruction_set.h"

namespace vutable {
namespace {

constexpr bool keysOverlap(VuKey a, VuKey b) { return ((a.match ^ b.match) & a.mask & b.mask) == 0; }

constexpr bool oneRowPerMnemonic() {
  if (std::size(kRows) != kVuOpCount) return false;
  for (size_t op = 0; op < kVuOpCount; ++op) {
    int rows = 0;
    for (const VuInstruction& r : kRows) rows += vuIndex(r.op) == op;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(oneRowPerMnemonic(), "every mnemonic needs exactly one row");

constexpr bool slotsInRange() {
  for (const VuInstruction& r : kRows) {
    if (r.slot.index >= kVuTableSize[static_cast<int>(r.slot.table)]) return false;
  }
  return true;
}
static_assert(slotsInRange(), "a row's index lies outside its table");

// Rows of one half: keys pairwise disjoint, and none on a dispatcher's key
// (a row in a second-level table lies under its dispatcher's key, so the
// test is whether a row's key overlaps a dispatcher's key without being
// inside the table that dispatcher leads to).
constexpr bool keysDisjoint() {
  for (size_t a = 0; a < std::size(kRows); ++a) {
    for (size_t b = a + 1; b < std::size(kRows); ++b) {
      if (vuIsUpper(kRows[a].slot.table) != vuIsUpper(kRows[b].slot.table)) continue;
      if (keysOverlap(vuKey(kRows[a].slot), vuKey(kRows[b].slot))) return false;
    }
    for (const VuDispatch& d : kVuDispatches) {
      if (vuIsUpper(d.at.table) != vuIsUpper(kRows[a].slot.table)) continue;
      if (d.at.table == kRows[a].slot.table && d.at.index == kRows[a].slot.index) return false;
    }
  }
  return true;
}
static_assert(keysDisjoint(), "two rows, or a row and a dispatcher, share a key");

// Every slot holds exactly one of: a row, a dispatcher, nothing; every
// second-level table hangs under exactly one dispatcher; and the counts of
// the opcode map: 95 upper and 69 lower instructions, 9 dispatchers, 339
// unassigned slots.
struct SlotCount {
  int upperRows = 0, lowerRows = 0, dispatchers = 0, unassigned = 0;
  bool eachOnce = true;
};
constexpr SlotCount countSlots() {
  SlotCount n;
  for (int t = 0; t < kVuTableCount; ++t) {
    int reachedBy = 0;
    for (const VuDispatch& d : kVuDispatches) reachedBy += static_cast<int>(d.to) == t;
    const auto table = static_cast<VuTable>(t);
    const bool main = table == VuTable::Upper || table == VuTable::Lower;
    if (reachedBy != (main ? 0 : 1)) n.eachOnce = false;
    for (u32 i = 0; i < kVuTableSize[t]; ++i) {
      int claims = 0;
      for (const VuInstruction& r : kRows) {
        if (static_cast<int>(r.slot.table) != t || r.slot.index != i) continue;
        ++claims;
        (vuIsUpper(r.slot.table) ? n.upperRows : n.lowerRows) += 1;
      }
      for (const VuDispatch& d : kVuDispatches) {
        if (static_cast<int>(d.at.table) != t || d.at.index != i) continue;
        ++claims;
        ++n.dispatchers;
      }
      if (claims == 0) ++n.unassigned;
      if (claims > 1) n.eachOnce = false;
    }
  }
  return n;
}
static_assert(countSlots().eachOnce, "a slot claimed twice, or a table not reached once");
static_assert(countSlots().upperRows == 95 && countSlots().lowerRows == 69);
static_assert(countSlots().dispatchers == 9 && countSlots().unassigned == 339);
static_assert(95 + 69 + 9 + 339 == kVuSlotCount);

// One decoder per register-usage class: its instructions issue alike.
constexpr bool classesIssueAlike() {
  for (const VuInstruction& a : kRows) {
    for (const VuInstruction& b : kRows) {
      if (a.regs == b.regs && (a.pipe != b.pipe || a.latency != b.latency)) return false;
    }
  }
  return true;
}
static_assert(classesIssueAlike(), "a register-usage class mixes pipes or latencies");

// Upper rows issue to the FMAC pipe (NOP to none); lower rows never write
// the MAC and status instances.
constexpr bool halvesConsistent() {
  for (const VuInstruction& r : kRows) {
    if (vuIsUpper(r.slot.table)) {
      if (r.pipe != ((r.flags & kVuIdle) ? None : Fmac) || r.units != kVuOnBoth) return false;
    } else if (r.flags & kVuWritesMacStatus) {
      return false;
    }
  }
  return true;
}
static_assert(halvesConsistent());

}  // namespace
}  // namespace vutable
