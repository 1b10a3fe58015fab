// The VU instruction set as data: the two word layouts with their fields
// and flag bits, the opcode map's eleven tables, and one row per instruction
// (vu_instruction_table.h). The interpreter's handler and register-usage
// tables and the recompiler's opcode table are built from the rows, slot
// for slot; code that needs what else a row says (operand class, pipe and
// latency, flag use, which units run it) asks the row (vuInstruction).
//
// Upper word (FMAC unit):
//   [31 I][30 E][29 M][28 D][27 T][26..25]
//   [24..21 dest xyzw][20..16 ft][15..11 fs][10..6 fd][5..0 op]
//   op 60-63 continue in FD_00..FD_11 (op bits 0-1), indexed by bits 6-10
//   the broadcast forms take ft's component bc from bits 0-1 (0 x .. 3 w)
// Lower word:
//   [31..25 op7][24..21 dest xyzw][20..16 ft/it][15..11 fs/is][10..6 fd/id]
//   [5..0 funct]
//   op7 64 continues in LowerOP, indexed by funct; funct 60-63 continue in
//   T3_00..T3_11 (funct bits 0-1), indexed by bits 6-10
//   fsf = bits 21-22 and ftf = bits 23-24 name one component (0 x .. 3 w);
//   it, is, id are the low four bits of the ft, fs, fd fields
//   imm5 = bits 6-10, imm11 = bits 0-10 (signed; branch offsets count pairs),
//   imm12 = bit 21 above bits 0-10, imm15 = bits 21-24 above bits 0-10,
//   imm24 = bits 0-23
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "common/types.h"
#include "vu/vu_register_usage.h"

// ---------------------------------------------------------------------------
// Fields and flag bits of an instruction word.
namespace vuword {

// Flag bits of the upper word.
constexpr u32 kIbit = 1u << 31;  // the lower word is the new value of I, not an instruction
constexpr u32 kEbit = 1u << 30;  // the program ends after the next pair
constexpr u32 kMbit = 1u << 29;  // VU0: the run returns to the host after this pair
constexpr u32 kDbit = 1u << 28;  // debug break, when FBRST enables it
constexpr u32 kTbit = 1u << 27;  // trace break, when FBRST enables it

// MOVE with an empty mask: the usual no-operation of the lower slot.
constexpr u32 kLowerNop = 0x8000033C;

constexpr u32 ft(u32 w) { return (w >> 16) & 0x1F; }
constexpr u32 fs(u32 w) { return (w >> 11) & 0x1F; }
constexpr u32 fd(u32 w) { return (w >> 6) & 0x1F; }
constexpr u32 it(u32 w) { return (w >> 16) & 0xF; }
constexpr u32 is(u32 w) { return (w >> 11) & 0xF; }
constexpr u32 id(u32 w) { return (w >> 6) & 0xF; }
// Component mask: x 8, y 4, z 2, w 1.
constexpr u32 dest(u32 w) { return (w >> 21) & 0xF; }
constexpr bool destX(u32 w) { return w & (1u << 24); }
constexpr bool destY(u32 w) { return w & (1u << 23); }
constexpr bool destZ(u32 w) { return w & (1u << 22); }
constexpr bool destW(u32 w) { return w & (1u << 21); }
// One component, 0 x .. 3 w.
constexpr u32 bc(u32 w) { return w & 3; }
constexpr u32 fsf(u32 w) { return (w >> 21) & 3; }
constexpr u32 ftf(u32 w) { return (w >> 23) & 3; }
constexpr s32 imm5(u32 w) { return static_cast<s32>(w << 21) >> 27; }
constexpr s32 imm11(u32 w) { return static_cast<s32>(w << 21) >> 21; }
constexpr u32 imm12(u32 w) { return ((w >> 10) & 0x800) | (w & 0x7FF); }
constexpr u32 imm15(u32 w) { return ((w >> 10) & 0x7800) | (w & 0x7FF); }
constexpr u32 imm24(u32 w) { return w & 0xFFFFFF; }

}  // namespace vuword

// ---------------------------------------------------------------------------
// The mnemonics, grouped by the handler functions the interpreter has for
// them: the upper ones (NOP apart), the lower ones both units run, VU1's
// own, and the ones that do nothing by themselves (the stall model does
// their waiting).
// Mnemonic lists laid out by hand, a group a line; the formatter would run them together.
// clang-format off
#define VU_UPPER_MNEMONICS(X)                                                  \
  X(ADDx) X(ADDy) X(ADDz) X(ADDw) X(SUBx) X(SUBy) X(SUBz) X(SUBw)              \
  X(MADDx) X(MADDy) X(MADDz) X(MADDw) X(MSUBx) X(MSUBy) X(MSUBz) X(MSUBw)      \
  X(MAXx) X(MAXy) X(MAXz) X(MAXw) X(MINIx) X(MINIy) X(MINIz) X(MINIw)          \
  X(MULx) X(MULy) X(MULz) X(MULw) X(MULq) X(MAXi) X(MULi) X(MINIi)            \
  X(ADDq) X(MADDq) X(ADDi) X(MADDi) X(SUBq) X(MSUBq) X(SUBi) X(MSUBi)          \
  X(ADD) X(MADD) X(MUL) X(MAX) X(SUB) X(MSUB) X(OPMSUB) X(MINI)                \
  X(ADDAx) X(ADDAy) X(ADDAz) X(ADDAw) X(SUBAx) X(SUBAy) X(SUBAz) X(SUBAw)      \
  X(MADDAx) X(MADDAy) X(MADDAz) X(MADDAw) X(MSUBAx) X(MSUBAy) X(MSUBAz)        \
  X(MSUBAw) X(ITOF0) X(ITOF4) X(ITOF12) X(ITOF15) X(FTOI0) X(FTOI4) X(FTOI12)  \
  X(FTOI15) X(MULAx) X(MULAy) X(MULAz) X(MULAw) X(MULAq) X(ABS) X(MULAi)       \
  X(CLIP) X(ADDAq) X(MADDAq) X(ADDAi) X(MADDAi) X(SUBAq) X(MSUBAq) X(SUBAi)    \
  X(MSUBAi) X(ADDA) X(MADDA) X(MULA) X(SUBA) X(MSUBA) X(OPMULA)

#define VU_LOWER_COMMON_MNEMONICS(X)                                           \
  X(LQ) X(SQ) X(ILW) X(ISW) X(IADDIU) X(ISUBIU) X(FCEQ) X(FCSET) X(FCAND)      \
  X(FCOR) X(FSEQ) X(FSSET) X(FSAND) X(FSOR) X(FMEQ) X(FMAND) X(FMOR) X(FCGET)  \
  X(B) X(BAL) X(JR) X(JALR) X(IBEQ) X(IBNE) X(IBLTZ) X(IBGTZ) X(IBLEZ)         \
  X(IBGEZ) X(IADD) X(ISUB) X(IADDI) X(IAND) X(IOR) X(MOVE) X(MR32) X(LQI)      \
  X(SQI) X(LQD) X(SQD) X(DIV) X(SQRT) X(RSQRT) X(MTIR) X(MFIR) X(ILWR)         \
  X(ISWR) X(RNEXT) X(RGET) X(RINIT) X(RXOR) X(MFP) X(XITOP) X(ESADD)           \
  X(ERSADD) X(ELENG) X(ERLENG) X(EATANxy) X(EATANxz) X(ESUM) X(ESQRT)          \
  X(ERSQRT) X(ERCPR) X(ESIN) X(EATAN) X(EEXP)

#define VU_VU1_ONLY_MNEMONICS(X) X(XTOP) X(XGKICK)

#define VU_IDLE_MNEMONICS(X) X(NOP) X(WAITQ) X(WAITP)

#define VU_MNEMONICS(X)                                                        \
  VU_UPPER_MNEMONICS(X) VU_LOWER_COMMON_MNEMONICS(X) VU_VU1_ONLY_MNEMONICS(X)  \
  VU_IDLE_MNEMONICS(X)

// The register-usage classes: instructions of one class read and write
// registers alike (named after one of them) and share the interpreter's
// usage decoder.
#define VU_REGS_GROUPS(X)                                                      \
  X(ADD) X(ADDbc) X(ADDi) X(ADDq) X(ADDA) X(ADDAbc) X(ADDAi) X(ADDAq)          \
  X(OPMULA) X(OPMSUB) X(FTOI) X(CLIP) X(NOP)                                   \
  X(MOVE) X(MR32) X(MFIR) X(MTIR) X(MFP) X(LQ) X(LQI) X(SQ) X(SQI) X(RINIT)    \
  X(RXOR) X(RGET) X(RNEXT) X(FSAND) X(FSSET) X(FMAND) X(FCAND) X(FCSET)        \
  X(FCGET) X(DIV) X(SQRT) X(RSQRT) X(WAITQ) X(ESADD) X(ERSADD) X(ERLENG)       \
  X(ESUM) X(EATANxy) X(ESQRT) X(ERSQRT) X(ESIN) X(EATAN) X(EEXP) X(WAITP)      \
  X(IADD) X(IADDI) X(ILW) X(ISW) X(XTOP) X(B) X(BAL) X(JR) X(IBEQ) X(JALR)     \
  X(XGKICK)
// clang-format on

#define VU_ENUM_ENTRY(name) name,
enum class VuOp : u8 { VU_MNEMONICS(VU_ENUM_ENTRY) };
enum class VuRegs : u8 { VU_REGS_GROUPS(VU_ENUM_ENTRY) };
#undef VU_ENUM_ENTRY
#define VU_COUNT_ENTRY(name) +1
constexpr size_t kVuOpCount = 0 VU_MNEMONICS(VU_COUNT_ENTRY);
constexpr size_t kVuRegsCount = 0 VU_REGS_GROUPS(VU_COUNT_ENTRY);
#undef VU_COUNT_ENTRY

constexpr size_t vuIndex(VuOp op) { return static_cast<size_t>(op); }
constexpr size_t vuIndex(VuRegs regs) { return static_cast<size_t>(regs); }

// ---------------------------------------------------------------------------
// The opcode map: a main table per half of the pair and second-level tables
// for the groups that take a further field.
enum class VuTable : u8 {
  Upper,    // upper bits 0-5
  Fd00,     // upper bits 6-10, from Upper 60
  Fd01,     // ... from Upper 61
  Fd10,     // ... from Upper 62
  Fd11,     // ... from Upper 63
  Lower,    // lower bits 25-31
  LowerOp,  // lower bits 0-5, from Lower 64
  T3_00,    // lower bits 6-10, from LowerOp 60
  T3_01,    // ... from LowerOp 61
  T3_10,    // ... from LowerOp 62
  T3_11,    // ... from LowerOp 63
};
constexpr int kVuTableCount = 11;
constexpr u32 kVuTableSize[kVuTableCount] = {64, 32, 32, 32, 32, 128, 64, 32, 32, 32, 32};
constexpr u32 kVuSlotCount = 512;  // all eleven tables

constexpr bool vuIsUpper(VuTable t) { return t <= VuTable::Fd11; }

// The index of word w in table t.
constexpr u32 vuTableIndex(VuTable t, u32 w) {
  switch (t) {
    case VuTable::Upper:
    case VuTable::LowerOp: return w & 0x3F;
    case VuTable::Lower: return w >> 25;
    default: return (w >> 6) & 0x1F;
  }
}

struct VuSlot {
  VuTable table;
  u8 index;
};

// The entries of table t in a set of opcode tables whose members are named
// after them (upper, fd00 .. fd11, lower, lowerOp, t3_00 .. t3_11), as the
// interpreter's and the recompiler's sets are.
template <typename Set>
constexpr auto* vuTableEntries(Set& s, VuTable t) {
  switch (t) {
    case VuTable::Upper: return s.upper;
    case VuTable::Fd00: return s.fd00;
    case VuTable::Fd01: return s.fd01;
    case VuTable::Fd10: return s.fd10;
    case VuTable::Fd11: return s.fd11;
    case VuTable::Lower: return s.lower;
    case VuTable::LowerOp: return s.lowerOp;
    case VuTable::T3_00: return s.t3_00;
    case VuTable::T3_01: return s.t3_01;
    case VuTable::T3_10: return s.t3_10;
    case VuTable::T3_11: break;
  }
  return s.t3_11;
}

// Every entry of every table of such a set set to `entry`.
template <typename Set, typename Entry>
constexpr void vuFillTables(Set& s, Entry entry) {
  for (int t = 0; t < kVuTableCount; ++t) {
    auto* entries = vuTableEntries(s, static_cast<VuTable>(t));
    for (u32 i = 0; i < kVuTableSize[t]; ++i) entries[i] = entry;
  }
}

// The nine slots that continue in a second-level table (the low two bits of
// the slot's index select one of four).
struct VuDispatch {
  VuSlot at;
  VuTable to;
};
inline constexpr VuDispatch kVuDispatches[] = {
    {{VuTable::Upper, 60}, VuTable::Fd00},    {{VuTable::Upper, 61}, VuTable::Fd01},
    {{VuTable::Upper, 62}, VuTable::Fd10},    {{VuTable::Upper, 63}, VuTable::Fd11},
    {{VuTable::Lower, 64}, VuTable::LowerOp}, {{VuTable::LowerOp, 60}, VuTable::T3_00},
    {{VuTable::LowerOp, 61}, VuTable::T3_01}, {{VuTable::LowerOp, 62}, VuTable::T3_10},
    {{VuTable::LowerOp, 63}, VuTable::T3_11},
};

// The bits that name a slot: a word w lands in it when (w & mask) == match.
struct VuKey {
  u32 mask;
  u32 match;
};
constexpr VuKey vuKey(VuSlot s) {
  for (const VuDispatch& d : kVuDispatches) {
    if (d.to != s.table) continue;
    const VuKey outer = vuKey(d.at);
    const u32 field = d.at.table == VuTable::Lower ? 0x3Fu : 0x7C0u;
    const u32 shift = d.at.table == VuTable::Lower ? 0 : 6;
    return {outer.mask | field, outer.match | static_cast<u32>(s.index) << shift};
  }
  return s.table == VuTable::Lower ? VuKey{0xFE000000u, static_cast<u32>(s.index) << 25} : VuKey{0x3Fu, s.index};
}

// ---------------------------------------------------------------------------
// What a row says about its instruction.

// Operand classes, with an example of each.
enum class VuOperands : u8 {
  None,  // NOP, WAITQ, WAITP
  // Upper: the destination (fd or ACC) gets fs op the second operand, by dest.
  Vector,        // ADD.xyzw fd, fs, ft
  Broadcast,     // ADDx.xyzw fd, fs, ft.x
  I,             // ADDi.xyzw fd, fs, I
  Q,             // ADDq.xyzw fd, fs, Q
  AccVector,     // ADDA.xyzw ACC, fs, ft
  AccBroadcast,  // ADDAx.xyzw ACC, fs, ft.x
  AccI,          // ADDAi.xyzw ACC, fs, I
  AccQ,          // ADDAq.xyzw ACC, fs, Q
  Outer,         // OPMSUB.xyz fd, fs, ft
  AccOuter,      // OPMULA.xyz ACC, fs, ft
  Convert,       // FTOI4.xyzw ft, fs
  Clip,          // CLIPw.xyz fs, ft.w
  // Lower.
  VectorLoad,       // LQ.xyzw ft, imm11(is)
  VectorStore,      // SQ.xyzw fs, imm11(it)
  VectorLoadStep,   // LQI.xyzw ft, (is++)   LQD.xyzw ft, (--is)
  VectorStoreStep,  // SQI.xyzw fs, (it++)   SQD.xyzw fs, (--it)
  IntegerLoad,      // ILW.x it, imm11(is)
  IntegerStore,     // ISW.x it, imm11(is)
  IntegerLoadReg,   // ILWR.x it, (is)
  IntegerStoreReg,  // ISWR.x it, (is)
  IntegerRegs,      // IADD id, is, it
  IntegerImm5,      // IADDI it, is, imm5
  IntegerImm15,     // IADDIU it, is, imm15
  Move,             // MOVE.xyzw ft, fs      MR32.xyzw ft, fs (rotated)
  ToInteger,        // MTIR it, fs.fsf
  FromInteger,      // MFIR.xyzw ft, is
  FromP,            // MFP.xyzw ft, P
  RandomGet,        // RGET.xyzw ft, R       RNEXT.xyzw ft, R
  RandomSet,        // RINIT R, fs.fsf       RXOR R, fs.fsf
  Divide,           // DIV Q, fs.fsf, ft.ftf
  Root,             // SQRT Q, ft.ftf
  EfuVector,        // ESADD P, fs
  EfuScalar,        // ESIN P, fs.fsf
  StatusTest,       // FSAND it, imm12
  StatusSet,        // FSSET imm12
  MacTest,          // FMAND it, is
  ClipTest,         // FCAND VI1, imm24
  ClipSet,          // FCSET imm24
  ClipGet,          // FCGET it
  Branch,           // B imm11
  BranchLink,       // BAL it, imm11
  BranchCompare,    // IBEQ it, is, imm11
  BranchTest,       // IBLTZ is, imm11
  Jump,             // JR is
  JumpLink,         // JALR it, is
  Top,              // XTOP it
  Kick,             // XGKICK is
};

// Flag use and other properties (VuInstruction::flags).
enum : u8 {
  kVuWritesMacStatus = 1 << 0,  // an upper op that writes new MAC and status instances
  kVuWritesClip = 1 << 1,       // CLIP, FCSET
  kVuWritesStatus = 1 << 2,     // FSSET
  kVuReadsStatus = 1 << 3,      // FSAND, FSEQ, FSOR
  kVuReadsMac = 1 << 4,         // FMAND, FMEQ, FMOR
  kVuReadsClip = 1 << 5,        // FCAND, FCEQ, FCOR, FCGET
  // Does nothing by itself: no handler of its own (VU0's slot holds the
  // shared idle handler, VU1's the empty one); the stall model waits.
  kVuIdle = 1 << 6,
};

// Which units run it (VuInstruction::units).
enum : u8 {
  kVuOnVu0 = 1,
  kVuOnVu1 = 2,
  kVuOnBoth = 3,
};

struct VuInstruction {
  VuOp op;
  VuSlot slot;
  VuOperands operands;
  VuRegs regs;
  PipeKind pipe;
  // Cycles until the result can be read, as the pipelines count them: Q
  // for the divide unit, P for the EFU, the VI register of an integer load;
  // 0 for everything else.
  u8 latency;
  u8 flags;
  u8 units;
};

#include "vu/vu_instruction_table.h"

// ---------------------------------------------------------------------------
// Questions asked of the rows.

namespace vutable {
// Row number by mnemonic.
struct RowIndex {
  u8 of[kVuOpCount];
};
constexpr RowIndex rowIndex() {
  RowIndex index{};
  for (size_t k = 0; k < std::size(kRows); ++k) index.of[vuIndex(kRows[k].op)] = static_cast<u8>(k);
  return index;
}
inline constexpr RowIndex kRowIndex = rowIndex();
}  // namespace vutable

// The row of an instruction (every mnemonic has exactly one).
constexpr const VuInstruction& vuInstruction(VuOp op) { return vutable::kRows[vutable::kRowIndex.of[vuIndex(op)]]; }

constexpr std::string_view vuMnemonic(VuOp op) { return vutable::kMnemonics[vuIndex(op)]; }
constexpr u8 vuLatency(VuOp op) { return vuInstruction(op).latency; }
constexpr bool vuWritesMacStatus(VuOp op) { return vuInstruction(op).flags & kVuWritesMacStatus; }

// Whether the destination is ACC (the accumulator forms and OPMULA).
constexpr bool vuWritesAcc(VuOperands o) {
  return o == VuOperands::AccVector || o == VuOperands::AccBroadcast || o == VuOperands::AccI ||
         o == VuOperands::AccQ || o == VuOperands::AccOuter;
}

// Every instruction with its row, in table order.
constexpr const VuInstruction* vuInstructionsBegin() { return vutable::kRows; }
constexpr const VuInstruction* vuInstructionsEnd() { return vutable::kRows + kVuOpCount; }
