// The 128-bit digest of a 16 KB micro memory image that keys the VU1 state
// memo. Eight lanes, each one AES round per 16-byte block, then a fixed fold
// of the lanes. The processor's AES round is used when CPUID reports it, the
// table-driven round otherwise; both give the same digest.
#pragma once

#include <cstddef>

#include "common/types.h"

struct MemoKey {
  u64 lo = 0;
  u64 hi = 0;
  bool operator==(const MemoKey&) const = default;
};

constexpr size_t kMemoImageBytes = 0x4000;

// Start values of the lanes: lane i is the 128-bit number made of the
// hexadecimal digits 32i+1 to 32i+32 of pi's fractional part, {hi, lo}.
struct MemoLaneSeed {
  u64 hi, lo;
};
extern const MemoLaneSeed kMemoLaneSeeds[8];

MemoKey memoDigestSoftware(const u8* image);
// Only on processors with AES-NI.
MemoKey memoDigestHardware(const u8* image);

// Which implementation memoDigest uses.
enum class MemoDigestPath { Automatic, Software };
void setMemoDigestPathForTesting(MemoDigestPath path);

MemoKey memoDigest(const u8* image);
