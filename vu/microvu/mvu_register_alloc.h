// The register allocator of the VU recompiler: which host register holds
// which VU register at each point of a block's emission. VF registers (and
// ACC and I) live in xmm0-xmm14, VI registers in edx, ebx (only without a
// base address), ebp, esi, edi and r8d-r11d. Values are loaded on first use,
// kept cached across instructions, and written back (only the lanes that
// were written) at eviction, at flushes and when a partial write has no full
// copy to merge into.
//
// Never allocated: xmm15 (Q and P), eax and ecx (the opcode emitters'
// scratch), rsp, r12d-r15d (the status flag instances), and rbx while the
// emitter's base address is set (generated code holds the base there).
//
// Every operation emits at the emitter's output position and updates the
// tables; none reports an error. The VF side is in mvu_register_alloc.cpp,
// the VI side in mvu_vi_binding.cpp.
#pragma once

#include "common/emitter/registers.h"
#include "common/types.h"

struct microVU;
struct VUContext;

// VF numbers besides VF0-VF31.
constexpr s32 kVfAcc = 32;
constexpr s32 kVfI = 33;
constexpr s32 kVfTemporary = -1;

constexpr s32 kAllocXmmCount = 15;  // xmm0-xmm14
constexpr s32 kGprCount = 16;

struct mVUxmmEntry {
  s32 heldVF;      // VF number held; -1 empty or a temporary
  s32 dirtyLanes;  // lanes written and not stored; 0: clean (a whole cached copy)
  s32 lastUse;     // use counter at the last use
  u8 needed;       // in use by the instruction being emitted
  u8 fromVF0;      // loaded from VF0: the clamps leave it alone
};

struct mVUgprEntry {
  s32 heldVI;  // VI number held; -1 empty or a temporary
  s32 lastUse;
  u8 needed;
  u8 unsaved;    // the 16-bit value was written and not stored
  u8 upperZero;  // bits 16-31 of the 32-bit register are known to be 0
  u8 allocatable;
};

class mVUregAlloc {
 public:
  // `owner` is the unit's record: its index selects the VUContext that the
  // loads and stores address, and its viBackup word receives saved VI values.
  explicit mVUregAlloc(microVU& owner);

  // Every entry empty, the use counter 0; rbx allocatable only without a
  // base address. Before the emission of every block.
  void resetRegs(bool macroMode);

  // --- VF side ---------------------------------------------------------
  // An XMM register holding `lanes` of readVF (nothing for readVF < 0),
  // treated as writeVF with dirty lanes `lanes` when writeVF >= 0. A
  // single-lane write mask delivers that lane in lane 0. Read only
  // (writeVF < 0) gives the whole register, which stays the cached copy: the
  // caller must leave its content as found. copyCached false consumes a
  // cached copy instead of copying it.
  x86Emitter::Register bindVF(s32 readVF, s32 writeVF = -1, s32 lanes = 0, bool copyCached = true);
  // The instruction is done with the register: a partial write is merged
  // into a full copy of the same VF or stored at once; a full write stays
  // cached and dirty. Release the written register before the read ones.
  void clearNeeded(const x86Emitter::Register& reg);
  // Stores the dirty lanes. A fully written register becomes a clean copy,
  // a partly written one is emptied. dropOthers empties the other copies of
  // the same VF that are not in use.
  void writeBackReg(const x86Emitter::Register& reg, bool dropOthers);
  void releaseXmm(s32 index);  // empties the entry; no code
  void forgetVF(s32 vf);       // empties every copy of vf; nothing is stored

  // --- Both sides ------------------------------------------------------
  // Stores every dirty register; release empties every entry afterwards.
  void flushAllRegs(bool release);
  // The same for what a host call may change (xmm0-xmm5; rax, rcx, rdx,
  // r8-r11); an entry stays only when it is needed and releaseNeeded is
  // false.
  void flushCallerSavedRegs(bool releaseNeeded);
  // Stores every dirty VF (not VF0) and VI value and leaves the tables as
  // they are, dirty marks included.
  void writeBackAllVF();
  s32 countFreeXmms() const;
  s32 countFreeGprs() const;
  // Victims: the first free register, else the least recently used one not
  // in use (ties: the higher index); -1 when every one is in use. The
  // argument is not consulted. In COP2 mode the choice belongs to the main
  // processor's recompiler, which is not built: the process ends with an
  // assertion.
  s32 pickXmm(s32 vf) const;
  s32 pickGpr(s32 vi) const;

  // --- VI side (mvu_vi_binding.cpp) -------------------------------------
  // A 32-bit register holding readVI (-1: nothing loaded) that will hold
  // writeVI once the caller writes it (-1: read only; 0: a zeroed register
  // whose value is dropped). saveOld stores writeVI's value from before
  // this instruction into microVU::viBackup; zeroExtend asks for bits
  // 16-31 to be zero.
  x86Emitter::Register bindVI(s32 readVI, s32 writeVI = -1, bool saveOld = false, bool zeroExtend = false);
  // Drops vi's binding before vi is rewritten (its unstored value first to
  // viBackup when saveOld is set, which then clears it).
  void unbindVI(s32 vi, bool& saveOld);
  void storeViBackup(const x86Emitter::Register& reg);
  void writeBackGpr(const x86Emitter::Register& reg, bool markSaved);
  // Drops the binding without storing it (no code). Not the end of an
  // instruction's use: that is clearNeededGpr.
  void releaseGpr(s32 index);
  void clearNeededGpr(const x86Emitter::Register& reg);
  // dst = VI[vi] zero- or sign-extended; XOR for VI0.
  void copyVIToGpr(const x86Emitter::Register& dst, s32 vi, bool signExtend);

  // Tables, in this order.
  mVUxmmEntry xmm[kAllocXmmCount];
  mVUgprEntry gpr[kGprCount];
  s32 useCounter = 0;            // shared by both tables
  s32 unit;                      // 0 VU0, 1 VU1
  void* hostXmmTable = nullptr;  // COP2 mode only, which nothing here enters
  u8 macroMode = 0;

 private:
  VUContext& context() const;
  s32 victimXmm() const;
  s32 victimGpr() const;
  void stampXmm(s32 index) { xmm[index].lastUse = useCounter; }
  void loadI(const x86Emitter::Register& reg, s32 lanes);

  microVU* owner_;
};

// Stores of a register into words of one VU memory quadword through rcx,
// for an address that no 32-bit displacement reaches: the first call loads
// rcx with base + offset, every call stores value to
// [rcx + index + (offset - first offset)].
class mVUstoreVIWord {
 public:
  mVUstoreVIWord(s32& firstOffset, const void* base, const x86Emitter::Register& index,
                 const x86Emitter::Register& value)
      : firstOffset_(firstOffset), base_(base), index_(index), value_(value) {}
  void operator()(s32 offset) const;

 private:
  s32& firstOffset_;
  const void* base_;
  x86Emitter::Register index_;
  x86Emitter::Register value_;
};
