// One vocabulary for the VU recompiler: the records that the block compiler,
// the opcode emitters, the register allocator and generated code share, and
// the host entry points that generated code calls, each under one name.
//
// Many of these things also go by a second name in older code and notes (the
// mark of an unknown opcode, the exact-match byte of a pipeline state, the
// VI backup word ...). docs/vu-recompiler-names.md maps every second name
// onto the one used here, by meaning. Two second names must not be followed
// by their letter:
//
//  - "releaseGpr" is also used for "this instruction is done with the
//    register; the VI value stays cached, maybe dirty". Here that is
//    mVUregAlloc::clearNeededGpr(register), while mVUregAlloc::releaseGpr
//    (index) drops the binding without writing it back: wiring the first
//    meaning to the second function would lose VI writes. The two take
//    different parameter types (a register, an index), so a call written
//    with a register argument cannot reach the dropping one.
//  - The VUContext already has a field viOldValue (the interpreter's copy of
//    a VI register for branches). The recompiler's own backup word is
//    microVU::viBackup, so the two are never confused.
//
// The x86 emitter's names (operands, encoders, instruction forms, jumps and
// calls, the AVX switch x86Emitter::UseAvx) come with common/emitter/, and
// the recompiler's messages with vu/microvu/mvu_diagnostics.h; both are
// included here so that this one header brings the whole vocabulary.
#pragma once

#include <cstddef>
#include <deque>

#include "common/emitter/x86_emitter.h"
#include "common/host_call.h"
#include "common/types.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_pass.h"

// Number of instruction pairs in the larger (VU1) micro memory; VU0 uses the
// first 512 entries of every table sized by it.
constexpr u32 kMicroPairsMax = 2048;

// ---------------------------------------------------------------------------
// What a block compiled for a pipeline state is (one byte of the state).
enum class mVUblockKind : u8 {
  Normal = 0,
  // One pair at a branch target whose branch had an E bit in its delay slot:
  // the last pair the program runs.
  LastPair = 1,
  // One pair at the target of a branch whose delay slot held another branch:
  // the pair runs as that second branch's delay slot.
  SlotBranch = 2,
};
static_assert(sizeof(mVUblockKind) == 1);

// ---------------------------------------------------------------------------
// Pipeline state at a block boundary: the key under which blocks are
// compiled and found, the state a block's analysis starts from and ends with,
// and the unit's last state between runs. Blocks are matched on its bytes,
// and its first 8 bytes (one little-endian u64) are the quick key, so the
// layout is fixed to the byte. 32-byte aligned: compares and copies of it use
// 256-bit loads and legacy-SSE memory operands.
struct alignas(32) mVUpipeState {
  // The kExact* bits below: which flag instances must match exactly, and
  // the flag-read scan's scratch mark.
  u8 exactFlagMask;
  // Write slot 0-3 of the next status (bits 2-3), MAC (4-5) and clip (6-7)
  // instance; bits 0-1 are 0.
  u8 flagSlots;
  u8 qStall;     // cycles until the pending Q (divide unit) result is ready
  u8 pStall;     // cycles until the pending P (elementary functions) is ready
  u8 kickStall;  // cycles until a delayed XGKICK takes effect
  // VI register whose value from before the previous block's last pair was
  // saved in microVU::viBackup (0 = none).
  u8 viSaved;
  mVUblockKind blockKind;
  u8 rStall;    // cycles until R is ready
  u32 kickRun;  // cycles since the last XGKICK or VU-memory store
  u8 reserved12;
  u8 reserved13;
  u16 reserved14;
  u8 viStall[16];  // per VI register, cycles until its new value is ready
  // Per VF register two bytes of 4-bit component countdowns: first byte x in
  // bits 0-3 and y in bits 4-7, second byte z and w the same way.
  u8 vfStall[32][2];
};
static_assert(sizeof(mVUpipeState) == 96);
static_assert(offsetof(mVUpipeState, exactFlagMask) == 0);
static_assert(offsetof(mVUpipeState, flagSlots) == 1);
static_assert(offsetof(mVUpipeState, qStall) == 2);
static_assert(offsetof(mVUpipeState, pStall) == 3);
static_assert(offsetof(mVUpipeState, kickStall) == 4);
static_assert(offsetof(mVUpipeState, viSaved) == 5);
static_assert(offsetof(mVUpipeState, blockKind) == 6);
static_assert(offsetof(mVUpipeState, rStall) == 7);
static_assert(offsetof(mVUpipeState, kickRun) == 8);
static_assert(offsetof(mVUpipeState, viStall) == 16);
static_assert(offsetof(mVUpipeState, vfStall) == 32);

// The bits of mVUpipeState::exactFlagMask:
//   bit 0 status, bit 1 MAC, bit 2 clip: that flag's instances must match
//   exactly (all three for one-pair blocks and where a block's flags are read
//   beyond what the compiler can follow); bit 3: the flag-read scan's mark
//   "an upper instruction writes the flags here", cleared before the scan
//   returns; bits 4-7 are 0.
constexpr u8 kExactStatus = 1;
constexpr u8 kExactMac = 2;
constexpr u8 kExactClip = 4;
constexpr u8 kExactAllFlags = kExactStatus | kExactMac | kExactClip;
constexpr u8 kFlagScanWriteMark = 8;

// ---------------------------------------------------------------------------
// Per-pair analysis records: filled by the analysis pass, read by emission,
// the flag passes, the branch, program-end and XGKICK code and the allocator.

// A VF register read or written; a component field is nonzero when that
// component is used (a write stores its latency, 4, there).
struct mVUvfUse {
  u8 reg;
  u8 x, y, z, w;
};

struct mVUviUse {
  u8 reg;
  u8 used;
};

// One flag's instance use by a pair (one each for status, MAC and clip).
struct mVUflagUse {
  bool update;      // the pair's upper instruction writes a new instance
  bool fullUpdate;  // status only: also rewrite the non-sticky bits
  u8 writeSlot;     // slot 0-3 this pair's update writes
  u8 lastSlot;      // slot written last before this pair
  u8 readSlot;      // slot a flag-reading lower instruction of the pair reads
};

// What the pair being analysed makes its successors wait for; merged into
// the working state when the pair is settled.
struct mVUpairHazard {
  u8 vfNibbles[2][2];  // new component latencies, packed as in vfStall
  u8 vfTarget[2];      // VF written by the upper [0] and lower [1] op (0 none)
  u8 viCycles;         // latency of the VI register the lower op writes
  u8 viTarget;         // that VI register (0 none)
  u8 q;
  u8 p;
  u8 r;
  u8 kick;
};

// Branch kinds of a pair's lower instruction.
enum mVUbranchKind : u32 {
  kBranchNone = 0,
  kBranchB = 1,
  kBranchBAL = 2,
  kBranchIBEQ = 3,
  kBranchIBGEZ = 4,
  kBranchIBGTZ = 5,
  kBranchIBLEZ = 6,
  kBranchIBLTZ = 7,
  kBranchIBNE = 8,
  kBranchJR = 9,
  kBranchJALR = 10,
};

// One per instruction pair, zeroed before the pair's analysis.
struct mVUinstrInfo {
  u8 stallCycles;    // cycles the pair waits before it issues
  bool illegalOp;    // an opcode of the pair is not a valid instruction
  bool endsBlock;    // the pair is the last one of its block
  bool inDelaySlot;  // the pair sits in the delay slot of the final branch
  bool lowerFirst;   // emit the lower instruction before the upper one
  bool saveLowerVf;  // with lowerFirst: hold the lower VF result back
  bool kickHere;     // a pending XGKICK transfer is performed at this pair
  u32 kickDueAt;     // byte address of the pair where that kick became due
  bool divToStatus;  // the divide unit's flags move into the status flag here
  u32 qReadSlot;     // Q instance (0/1) the pair reads
  u32 qWriteSlot;    // Q instance a new Q result goes to
  u32 pReadSlot;     // the same for P; always 0 on VU0
  u32 pWriteSlot;
  mVUflagUse statusInst;
  mVUflagUse macInst;
  mVUflagUse clipInst;
  bool hasEbit;        // upper bit 30: the program ends after the next pair
  bool hasIbit;        // upper bit 31: the lower word is an immediate for I
  bool hasMbit;        // VU0 only: the M bit (29) takes effect here
  bool hasTbit;        // bit 27
  bool hasDbit;        // bit 28
  mVUvfUse upVfOut;    // VF written by the upper instruction
  mVUvfUse upVfIn[2];  // VF read by the upper instruction (fs, ft)
  mVUvfUse lowVfOut;
  mVUvfUse lowVfIn[2];
  mVUviUse lowViOut;
  mVUviUse lowViIn[2];
  u32 branchKind;      // mVUbranchKind of the lower instruction
  u32 kickCredit;      // cycles since the previous kick or store (timed XGKICK)
  bool slotHasBranch;  // this branch has another branch in its delay slot
  bool branchInSlot;   // this branch sits in another branch's delay slot
  bool lowerIsNop;     // the lower slot emits nothing
  bool fssetOp;        // the lower instruction is FSSET
  // The lower instruction's VF result is not written back: the upper op
  // writes the same register in the same pair, or the lower op (LQD, LQI,
  // RNEXT) names VF0; only its address or R update is emitted.
  bool dropLowerVf;
  bool saveVi;  // save the old value of the VI this pair writes first
  // The lower instruction's VI write is one that a conditional branch in the
  // next pair does not see yet (the integer ALU forms, MTIR and the pointer
  // updates of LQI, LQD, SQI, SQD; not loads, links, flag reads or XTOP).
  bool viDelayWrite;
  bool viFromMemS;    // the branch reads its first VI operand from viBackup
  bool viFromMemT;    // ... its second
  bool flagReader;    // the lower instruction reads a status/MAC/clip flag
  bool writesMemory;  // the lower instruction stores to VU data memory
  bool kickOp;        // the lower instruction is XGKICK
};

// Cycle from which each flag-instance slot holds its value in the block being
// compiled (-1: nothing this block knows), handed to the block-end emitters.
struct mVUflagTimeline {
  s32 statusAt[4];
  s32 macAt[4];
  s32 clipAt[4];
  s32 cycles;
};

// A VI register known to hold a constant while a block is analysed.
struct mVUconstVI {
  u8 valid;
  s32 value;
};

// ---------------------------------------------------------------------------
// Program cache and blocks. Programs, block lists and jump caches are built
// with the program cache; only their names are needed here.
struct mVUprogram;
struct mVUblockList;
struct mVUjumpCache;
class mVUregAlloc;

// Per start slot: the program last run from that start and its block list.
struct mVUquickSlot {
  mVUblockList* blockList;
  mVUprogram* program;
};

// A compiled block; allocated 32-byte aligned and never moved. Its first
// kBlockImageBytes are the image that the compiler builds in its scratch and
// copies whole when it registers the block.
struct alignas(32) mVUblock {
  mVUpipeState entryState;    // the state the block was compiled for (its key)
  mVUpipeState endState;      // the state at its end (jump resolution)
  u8* codeStart;              // its first host instruction
  mVUjumpCache* targetCache;  // for a block ending in a computed jump
  mVUblock* next;             // link within one chain of its block list
};
constexpr size_t kBlockImageBytes = 208;
static_assert(offsetof(mVUblock, next) == kBlockImageBytes);

// Compile scratch of the block compiler. Its first 208 bytes are the image of
// the block being built; workState is that image's entry state.
struct mVUcompileScratch {
  mVUpipeState workState;
  mVUpipeState endState;
  u8* codeStart;
  mVUjumpCache* targetCache;
  mVUblock* block;  // the block registered for the image
  mVUpairHazard pairHazard;
  mVUinstrInfo pairInfo[kMicroPairsMax];  // indexed by wordIndex / 2
  mVUconstVI constVI[16];
  u8 pendingBranch;  // branch kind of the block end being compiled, 0 none
  u32 blockCycles;
  u32 pairCount;  // pairs analysed before the current one in the block
  u32 wordIndex;  // current 32-bit word of micro memory (even: lower)
  u32 startWord;
  u32 flagOptimise;  // the flag-update option, copied at every compile
};
static_assert(offsetof(mVUcompileScratch, workState) == offsetof(mVUblock, entryState));
static_assert(offsetof(mVUcompileScratch, endState) == offsetof(mVUblock, endState));
static_assert(offsetof(mVUcompileScratch, codeStart) == offsetof(mVUblock, codeStart));
static_assert(offsetof(mVUcompileScratch, targetCache) == offsetof(mVUblock, targetCache));
static_assert(offsetof(mVUcompileScratch, block) == kBlockImageBytes);

// ---------------------------------------------------------------------------
// Routines generated into the code cache that C++ calls. Generated code
// follows the Windows x64 convention on both builds.
using mVUstartRoutine = void(ZORVU_HOSTCALL*)(u32 startByteAddress, u32 cycles) noexcept;
// 0 exactly when the first 96 bytes of both are equal.
using mVUcompareRoutine = u32(ZORVU_HOSTCALL*)(const mVUpipeState* state, const mVUblock* block) noexcept;

// Everything the recompiler keeps for one unit; one static record per unit,
// zero at load. Arrays are sized for VU1; VU0 uses their leading part. The
// fields are grouped by how long they hold: from the unit's set-up, for one
// compile, for the program cache (dropped with it), and for one run.
struct microVU {
  // Set-up: the unit's sizes, its code-cache region and the dispatcher
  // routines, fixed when the unit is set up (programArea once the routines
  // are generated).
  u32 index;               // 0 VU0, 1 VU1
  u32 microMemBytes;       // 4096 or 16384
  u32 microWords;          // 1024 or 4096
  u32 microWordMask;       // 0x3FF or 0xFFF
  mVUregAlloc* allocator;  // owned: made by the set-up, deleted at unload
  u8* cacheBase;           // start of the unit's code-cache region
  u8* programArea;         // first byte after the dispatcher routines
  u8* cacheLimit;          // reaching it restarts the unit
  // Room in the code cache. cacheEnd is the end of the unit's region
  // (cacheLimit + 3 MB); a run whose next compile would not fit leaves
  // through leaveForRoom with outOfRoom set, and Execute drops the unit's
  // programs and resumes it.
  u8* cacheEnd;
  mVUstartRoutine startFunc;
  u8* exitFunc;
  u8* startFuncXG;
  u8* exitFuncXG;
  mVUcompareRoutine compareState;
  u8* copyPLState;  // entered with the state's address in rax
  u8* resumeXG;
  u8* leaveForRoom;

  // One compile: the block being built and the instruction in hand.
  mVUcompileScratch compile;
  u32 code;       // the instruction word being compiled
  u32 pInstance;  // current P instance (0/1) while compiling
  u32 qInstance;

  // The program cache, dropped whole when the unit restarts.
  std::deque<mVUprogram*>* programLists[kMicroPairsMax];  // per start slot
  mVUquickSlot quickSlots[kMicroPairsMax];
  mVUprogram* currentProgram;
  u32 programSerial;
  s32 cleared;       // 1: last state and quick slots dropped since the entry
  u8* emitPosition;  // where the next compiled code goes
  mVUpipeState lastState;

  // One run: the words generated code reads and writes while a program
  // runs (the flag instances and XMM slots aligned for whole-vector moves).
  alignas(16) u32 macInstances[4];      // MAC flag instances while a program runs
  alignas(16) u32 clipInstances[4];     // clip flag instances
  alignas(16) u8 xmmSaveSlots[16][16];  // one per host XMM; slot 15 holds Q/P
  u32 divFlagWord;                      // division flags, merged into the status instance
  u32 viBackup;                         // old value of a VI register a following branch reads
  u32 xgkickAddress;                    // VI value named by the last untimed XGKICK
  u32 branchCond;                       // branch condition (low 16 bits) or computed target
  u32 slotTarget;                       // continuation of a branch with a branch in its slot
  u32 slotTarget2;                      // target of a branch sitting in a delay slot
  u32 slotTarget3;                      // the same inside a one-pair block of kind 2
  u32 cycleBudget;                      // cycles asked for by the current Execute
  s32 cyclesLeft;                       // counted down by generated code
  u32 outOfRoom;
};
// Generated code moves these whole, with aligned vector moves.
static_assert(offsetof(microVU, macInstances) % 16 == 0);
static_assert(offsetof(microVU, clipInstances) % 16 == 0);
static_assert(offsetof(microVU, xmmSaveSlots) % 16 == 0);

// ---------------------------------------------------------------------------
// Host functions that generated code calls (through the typed call helper of
// the emitter, which accepts only this convention).
ZORVU_HOSTCALL u8* mVUenterProgramVU0(u32 startByteAddress, u32 cycles) noexcept;
ZORVU_HOSTCALL u8* mVUenterProgramVU1(u32 startByteAddress, u32 cycles) noexcept;
ZORVU_HOSTCALL u8* mVUresolveJumpVU0(u32 targetByteAddress, mVUblock* jumpingBlock) noexcept;
ZORVU_HOSTCALL u8* mVUresolveJumpVU1(u32 targetByteAddress, mVUblock* jumpingBlock) noexcept;
ZORVU_HOSTCALL void mVUleaveProgramVU0() noexcept;
ZORVU_HOSTCALL void mVUleaveProgramVU1() noexcept;
ZORVU_HOSTCALL void mVUforgetLastStateVU0() noexcept;
ZORVU_HOSTCALL void mVUforgetLastStateVU1() noexcept;
ZORVU_HOSTCALL void mVUxgkickAdvance(bool flush) noexcept;
ZORVU_HOSTCALL void mVUxgkickAll(u32 quadwordAddress) noexcept;
