// The VU1 state memo: for every micro memory image seen, which program each
// start slot of VU1 was using when the image was left, keyed by the image's
// digest. When an uploaded image comes back, VU1's quick slots are put back
// in one lookup instead of every start searching its programs again.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "common/types.h"
#include "vu/microvu/memo_digest.h"

struct mVUprogram;

class ZorvuStateMemo {
 public:
  struct SnapshotPair {
    u16 slot;
    mVUprogram* program;
  };
  struct Entry {
    std::vector<SnapshotPair> snapshot;  // ascending slots, one pair per slot
    u8* generation = nullptr;            // VU1's emitPosition when last written or found valid
  };
  struct KeyHash {
    size_t operator()(const MemoKey& key) const {
      return static_cast<size_t>(key.lo ^ (key.hi * 0x9E3779B97F4A7C15ull));
    }
  };

  ZorvuStateMemo(bool enabled, bool verify);

  // After the host wrote VU1 micro memory (address and size are not used:
  // all 16 KB count as possibly changed).
  void OnMicroWritten(u32 address, u32 size);
  void Reset() { Clear(); }
  void Clear();

  static MemoKey HashMicroMemory(const u8* memory);
  static bool ProgramMatches(const mVUprogram* program, const u8* micro);

  bool enabled;
  bool verify;
  std::unordered_map<MemoKey, std::unique_ptr<Entry>, KeyHash> entries;
  Entry* lastEntry = nullptr;
  u8* lastEmitPosition = nullptr;
  s32 lastSerial = 0;

  static constexpr size_t kMaxEntries = 65536;
};

// The process-wide memo, created with the switches read at load.
ZorvuStateMemo& zorvuStateMemo();
