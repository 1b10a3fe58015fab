// Register and state record of one vector unit. Hand-written code (the
// interpreter) and generated code (the recompiler) both address these fields,
// so their places are pinned below and must not move.
#pragma once

#include <cstddef>

#include "common/types.h"

// One 128-bit register: four lanes x, y, z, w in memory order.
union alignas(16) VuVector {
  float F[4];
  u32 UL[4];
  s32 SL[4];
  u16 US[8];
  s16 SS[8];
  u64 UD[2];
  u8 UC[16];
};
static_assert(sizeof(VuVector) == 16);

// A 16-byte register slot whose value is its first 32-bit word; VI0-VI15
// use only the low 16 bits of that word.
struct alignas(16) VuIntSlot {
  union {
    u32 UL;
    s32 SL;
    float F;
    u16 US[2];
    s16 SS[2];
  };
  u32 reserved[3];
};
static_assert(sizeof(VuIntSlot) == 16);

// Indices of the control registers among the 32 VI slots.
enum VuControlRegister : int {
  REG_STATUS_FLAG = 16,
  REG_MAC_FLAG = 17,
  REG_CLIP_FLAG = 18,
  REG_R = 20,
  REG_I = 21,
  REG_Q = 22,
  REG_P = 23,
  REG_TPC = 26,
  REG_FBRST = 28,     // kept in VU0's record only, for both units
  REG_VPU_STAT = 29,  // kept in VU0's record only, for both units
};

// VPU_STAT bits (VU0's VI[29]).
constexpr u32 kVpuStatVu0Running = 0x1;
constexpr u32 kVpuStatVu0DStop = 0x2;
constexpr u32 kVpuStatVu0TStop = 0x4;
constexpr u32 kVpuStatVu1Running = 0x100;
constexpr u32 kVpuStatVu1DStop = 0x200;
constexpr u32 kVpuStatVu1TStop = 0x400;
constexpr u32 kVpuStatVu1Xgkick = 0x1000;

// FBRST bits the bridge keeps (VU0's VI[28]): D and T break enables.
constexpr u32 kFbrstVu0DEnable = 0x4;
constexpr u32 kFbrstVu0TEnable = 0x8;
constexpr u32 kFbrstVu1DEnable = 0x400;
constexpr u32 kFbrstVu1TEnable = 0x800;
constexpr u32 kFbrstKeptBits = 0xC0C;

// `flags` bits.
constexpr u32 kVuFlagMBitStop = 0x2;      // VU0 ran a pair with the M bit
constexpr u32 kVuFlagEndInterrupt = 0x4;  // compiled code asks for the end interrupt

// Interpreter FMAC pipeline entry.
struct VuFmacEntry {
  u32 regUpper;    // VF written by the upper instruction
  u32 regLower;    // VF written by the lower instruction
  u32 viWriteSet;  // bit n: VI n written; bits 16-18: status, MAC, clip flag
  u32 maskUpper;   // xyzw write masks
  u32 maskLower;
  u64 startCycle;
  u32 latency;
  u32 mac;  // flags captured when the entry was made
  u32 status;
  u32 clip;
};

// FDIV unit (DIV, SQRT, RSQRT).
struct VuFdivSlot {
  u32 busy;
  VuIntSlot value;  // captured Q
  u64 startCycle;
  u32 latency;
  u32 status;  // captured divide flags
};

// Elementary-function unit.
struct VuEfuSlot {
  u32 busy;
  VuIntSlot value;  // captured P
  u64 startCycle;
  u32 latency;
};

// Interpreter integer pipeline entry.
struct VuIaluEntry {
  u32 viWriteSet;
  u64 startCycle;
  u32 latency;
};

struct alignas(16) VUContext {
  // Architectural registers.
  VuVector VF[32];
  VuIntSlot VI[32];
  VuVector ACC;
  VuIntSlot pendingQ;  // interpreter: FDIV result in flight
  VuIntSlot pendingP;  // interpreter: EFU result in flight

  // Run state.
  u32 index;  // 0 for VU0, 1 for VU1
  u64 cycle;
  u32 flags;
  u32 code;  // interpreter: instruction word being executed
  u32 startPC;

  // Interpreter branch and end-of-program delay.
  u32 branch;
  u32 branchTarget;
  u32 delayBranchTarget;
  u8 takeDelayBranch;
  u32 endCountdown;

  // Recompiler: values in flight and the four flag instances.
  u32 recPendingQ;
  u32 recPendingP;
  alignas(16) u32 microMacFlags[4];
  alignas(16) u32 microClipFlags[4];
  alignas(16) u32 microStatusFlags[4];

  // Interpreter working flags of the pair in progress.
  u32 macFlag;
  u32 statusFlag;
  u32 clipFlag;

  // Memories of this unit.
  u8* mem;
  u8* micro;

  // VU1 XGKICK transfer.
  u32 xgkickAddr;
  u32 xgkickBytesToEnd;
  u32 xgkickPacketLeft;
  u64 xgkickLastCycle;
  u32 xgkickCycles;
  u32 xgkickActive;
  u32 xgkickEop;

  // Interpreter VI backup for branches reading a just-written register.
  u8 viBackupCycles;
  u32 viOldValue;
  u32 viRegNumber;

  // Interpreter pipeline.
  VuFmacEntry fmacRing[4];
  s32 fmacReadPos;
  s32 fmacWritePos;
  s32 fmacCount;
  VuFdivSlot fdivSlot;
  VuEfuSlot efuSlot;
  VuIaluEntry ialuRing[4];
  s32 ialuReadPos;
  s32 ialuWritePos;
  s32 ialuCount;

  // Interpreter: the cycles its program ends and stops spent waiting for the
  // pipeline, a running total. `cycle` includes them; generated code counts
  // no such wait, so this is what tells the two engines' counts apart.
  u64 endWaitCycles;
};

// Field places that generated code depends on.
static_assert(offsetof(VUContext, VF) == 0x000);
static_assert(offsetof(VUContext, VI) == 0x200);
static_assert(offsetof(VUContext, ACC) == 0x400);
static_assert(offsetof(VUContext, pendingQ) == 0x410);
static_assert(offsetof(VUContext, pendingP) == 0x420);
static_assert(offsetof(VUContext, index) == 0x430);
static_assert(offsetof(VUContext, cycle) == 0x438);
static_assert(offsetof(VUContext, microMacFlags) % 16 == 0);
static_assert(offsetof(VUContext, microClipFlags) % 16 == 0);
static_assert(offsetof(VUContext, microStatusFlags) % 16 == 0);
static_assert(alignof(VUContext) == 16);

// The two unit records, static and zeroed at load. VU0's record is reached
// through the calling thread's VuThreadState::vu0 (it designates this one
// record); VU1's directly.
extern VUContext vu0Regs;
extern VUContext vu1Regs;

// FBRST and VPU_STAT of both units live in VU0's record.
inline u32& vpuStat() { return vu0Regs.VI[REG_VPU_STAT].UL; }
inline u32& fbrstRegister() { return vu0Regs.VI[REG_FBRST].UL; }

// Puts both records, the EE-side mirror and the GS packet buffer into their
// start state (first successful initialisation only). The memories are left
// as they are so that microcode uploaded earlier survives.
void resetVuState();
