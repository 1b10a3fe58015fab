/*
 * Carries VU1's quick slots across rewrites of its micro memory. OnMicroWritten works in a fixed
 * order: it empties the live slots into the entry of the image being left, digests the memory as
 * it now stands, then refills the slots from that digest's entry. The emit position is the
 * validity stamp: a snapshot is restored only while it equals the one recorded with it.
 */
#include "vu/microvu/state_memo.h"

#include <algorithm>
#include <cstring>

#include "vu/switches.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_unit.h"

namespace {

constexpr size_t kStartBuckets = 8;

// Drops VU1's last state and quick slots, as its ClearRange does.
void clearVu1QuickSlots() {
  microVU& unit = microVU1;
  // A unit already marked cleared is not walked again, so repeated writes cost little.
  if (unit.cleared != 0) return;
  unit.cleared = 1;
  unit.lastState = mVUpipeState{};
  for (u32 i = 0; i < kMicroPairsMax; ++i) unit.quickSlots[i] = {};
}

// Pairs of `from` replace those of `into` with the same slot; the result
// stays ordered by slot.
void mergeSnapshot(std::vector<ZorvuStateMemo::SnapshotPair>& into,
                   const std::vector<ZorvuStateMemo::SnapshotPair>& from) {
  // Both inputs must be ascending. Slots 2, 5 merged with 5, 7 give 2, 5, 7, with slot 5 taken
  // from `from`.
  std::vector<ZorvuStateMemo::SnapshotPair> merged;
  merged.reserve(into.size() + from.size());
  auto a = into.begin();
  auto b = from.begin();
  while (a != into.end() || b != from.end()) {
    if (b == from.end() || (a != into.end() && a->slot < b->slot)) {
      merged.push_back(*a++);
    } else {
      if (a != into.end() && a->slot == b->slot) ++a;
      merged.push_back(*b++);
    }
  }
  into.swap(merged);
}

bool sameSnapshotPairs(const std::vector<ZorvuStateMemo::SnapshotPair>& all,
                       const std::vector<ZorvuStateMemo::SnapshotPair>& some) {
  return std::all_of(some.begin(), some.end(), [&](const ZorvuStateMemo::SnapshotPair& p) {
    return std::any_of(all.begin(), all.end(), [&](const ZorvuStateMemo::SnapshotPair& q) {
      return q.slot == p.slot && q.program == p.program;
    });
  });
}

}  // namespace

ZorvuStateMemo::ZorvuStateMemo(bool enabledSwitch, bool verifySwitch)
    : enabled(enabledSwitch), verify(verifySwitch), entries(kStartBuckets) {
  entries.max_load_factor(1.0f);
}

void ZorvuStateMemo::Clear() {
  entries.clear();
  lastEntry = nullptr;
  lastEmitPosition = nullptr;
  lastSerial = 0;
}

MemoKey ZorvuStateMemo::HashMicroMemory(const u8* memory) { return memoDigest(memory); }

bool ZorvuStateMemo::ProgramMatches(const mVUprogram* program, const u8* micro) {
  return mVUprogramMatches(*program, micro, kMaxMicroBytes);
}

void ZorvuStateMemo::OnMicroWritten(u32 /*address*/, u32 /*size*/) {
  microVU& unit = microVU1;
  if (!enabled) {
    clearVu1QuickSlots();
    return;
  }

  // A restart of VU1 freed the programs the snapshots name. (The restart
  // clears the memo itself as well; this catches what it cannot see.)
  if (lastEntry && (unit.emitPosition < lastEmitPosition || static_cast<s32>(unit.programSerial) < lastSerial)) {
    // This also nulls lastEntry, so the slots gathered below are dropped instead of being filed
    // under an entry.
    Clear();
  }
  u8* const generation = unit.emitPosition;

  std::vector<SnapshotPair> stash;
  for (u32 i = 0; i < kMicroPairsMax; ++i) {
    mVUquickSlot& quick = unit.quickSlots[i];
    if (!quick.program) continue;
    stash.push_back({static_cast<u16>(i), quick.program});
    quick = {};
  }

  if (Entry* left = lastEntry) {
    // If the emit position has moved, the old snapshot is replaced whole; otherwise pairs for
    // slots not in the stash are kept.
    if (left->generation != generation) {
      left->snapshot = std::move(stash);
      left->generation = generation;
    } else if (!stash.empty() && !sameSnapshotPairs(left->snapshot, stash)) {
      mergeSnapshot(left->snapshot, stash);
    }
  }

  unit.lastState = mVUpipeState{};
  // Slots may be refilled below, so the next clearVu1QuickSlots must not return early.
  unit.cleared = 0;

  // A full table is dropped whole, including the entry just updated. Doing it before the lookup
  // keeps `entry` from dangling.
  if (entries.size() >= kMaxEntries) Clear();

  const MemoKey key = HashMicroMemory(mVUmicroMemory(unit));
  Entry* entry;
  auto found = entries.find(key);
  if (found == entries.end()) {
    entry = entries.emplace(key, std::make_unique<Entry>()).first->second.get();
    entry->generation = generation;
  } else {
    entry = found->second.get();
    if (entry->generation == generation) {
      for (const SnapshotPair& pair : entry->snapshot) {
        if (verify && !ProgramMatches(pair.program, mVUmicroMemory(unit))) continue;
        unit.quickSlots[pair.slot] = {pair.program->blockLists[pair.slot], pair.program};
      }
    } else {
      // The emit position moved since this snapshot was stamped, so nothing is restored and the
      // quick slots stay empty.
      entry->snapshot.clear();
      entry->generation = generation;
    }
  }

  lastEntry = entry;
  lastEmitPosition = generation;
  lastSerial = static_cast<s32>(unit.programSerial);
}

ZorvuStateMemo& zorvuStateMemo() {
  // Built on the first call with the switches as they are then; later changes to zorvuSwitches do
  // not reach it.
  static ZorvuStateMemo memo(zorvuSwitches.stateMemo, zorvuSwitches.stateMemoVerify);
  return memo;
}
