// What one half of an instruction pair reads, writes and which pipeline it
// occupies; the stall model compares it with the work still in flight.
#pragma once

#include <cstdint>

enum PipeKind : uint8_t {
  kPipeNone = 0,
  kPipeFmac = 1,
  kPipeFdiv = 2,
  kPipeEfu = 3,
  kPipeIalu = 4,
  kPipeBranch = 5,
  kPipeXgkick = 6,
};

// Bits of viWriteSet / viReadSet beyond VI0-VI15.
constexpr uint32_t kUsageStatus = 1u << 16;
constexpr uint32_t kUsageMac = 1u << 17;
constexpr uint32_t kUsageClip = 1u << 18;
constexpr uint32_t kUsageR = 1u << 20;
constexpr uint32_t kUsageI = 1u << 21;
constexpr uint32_t kUsageQ = 1u << 22;
constexpr uint32_t kUsageP = 1u << 23;

// Component masks: x 8, y 4, z 2, w 1. Register number 0 means none (VF0
// never counts as source or destination).
struct VURegisterUsage {
  uint8_t pipe;
  uint8_t vfDest;
  uint8_t vfDestMask;
  uint8_t vfSrc0Mask;
  uint8_t vfSrc1Mask;
  uint8_t vfSrc0;
  uint8_t vfSrc1;
  uint32_t viWriteSet;
  uint32_t viReadSet;
  int32_t latency;
};
