#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "r5900/r5900_ids.h"

// The R5900 instruction set as data (r5900_table.h): one row per
// instruction encoding, matched by (word & mask) == match. No two rows
// match the same word (checked at compile time), so the table order only
// matters where a word matches no row exactly and is named by its key
// fields alone (identify).
namespace r5900 {

// The primary opcodes (bits 31..26) that select a group of instructions by
// a further field.
enum Group : uint32_t {
  kSpecial = 0,  // by fn
  kRegimm = 1,   // by rt
  kCop0 = 16,    // by rs, operations by fn
  kCop1 = 17,    // by rs, format S and W by fn
  kCop2 = 18,    // by rs; VU0 macro operations (bit 25 set) by fn, or by sa and fn
  kMmi = 28,     // by fn; the groups below by sa
};

// The MMI functions (bits 5..0) that select a group by sa.
enum MmiGroup : uint32_t {
  kMmi0 = 8,
  kMmi2 = 9,
  kMmi1 = 40,
  kMmi3 = 41,
  kPmfhl = 48,
  kPmthl = 49,
};

// The coprocessor formats (rs) whose instructions are named by fn: COP0's
// operations (rs 16), COP2's macro operations (rs 16..31, bit 25 set) and
// COP1's single-precision and word formats.
enum CopFormat : uint32_t {
  kCopOperation = 16,
  kCop1S = 16,
  kCop1W = 20,
};

// How the operands of an instruction are written in its disassembly.
enum class Format : uint8_t {
  None,         // eret
  RdRsRt,       // addu rd,rs,rt
  RdRtRs,       // sllv rd,rt,rs
  RdRtSa,       // sll rd,rt,sa
  RdRs,         // plzcw rd,rs
  RdRt,         // pexcw rd,rt
  RsRt,         // pdivbw rs,rt
  ZeroRsRt,     // div zero,rs,rt
  MulRdRsRt,    // mult [rd,]rs,rt: rd is left out when it is $zero
  Rd,           // mfhi rd
  Rs,           // mthi rs
  Jr,           // jr rs
  Jalr,         // jalr [rd,]rs: rd is left out when it is $ra
  Syscall,      // syscall [code]
  Break,        // break [code1[,code2]]
  TrapRsRt,     // teq rs,rt[,code]
  Sync,         // sync
  RtRsSImm,     // addiu rt,rs,simm
  RtRsUImm,     // ori rt,rs,0xuimm
  RtUImm,       // lui rt,0xuimm
  RsSImm,       // teqi rs,simm
  RsImm,        // mtsab rs,imm
  Mem,          // lw rt,simm(rs)
  MemOp,        // cache 0xop,simm(rs)
  MemFt,        // lwc1 $ft,simm(rs)
  MemVf,        // lqc2 $vft,simm(rs)
  Branch2,      // beq rs,rt,target
  Branch1,      // bgez rs,target
  Branch0,      // bc1t target
  Jump,         // jal target
  Cop0Move,     // mfc0 rt,c0reg
  Cop0CtlMove,  // cfc0 rt,$rd
  Cop0Debug,    // mfbpc rt
  Cop0Perf,     // mfpc rt,reg
  Cop1Move,     // mfc1 rt,$fs
  Cop1CtlMove,  // cfc1 rt,c1reg
  Cop2Move,     // qmfc2 rt,$vfd
  Cop2CtlMove,  // cfc2 rt,$vid
  FdFsFt,       // add.s $fd,$fs,$ft
  FdFs,         // abs.s $fd,$fs
  FdFt,         // sqrt.s $fd,$ft
  FsFt,         // c.eq.s $fs,$ft
  VuFdFsFt,     // vadd.dest $vfd,$vfs,$vft
  VuFdFsFtBc,   // vaddx.dest $vfd,$vfs,$vftx
  VuFdFsQ,      // vaddq.dest $vfd,$vfs,$Q
  VuFdFsI,      // vaddi.dest $vfd,$vfs,$I
  VuAccFsFt,    // vadda.dest $ACC,$vfs,$vft
  VuAccFsFtBc,  // vaddax.dest $ACC,$vfs,$vftx
  VuAccFsQ,     // vaddaq.dest $ACC,$vfs,$Q
  VuAccFsI,     // vaddai.dest $ACC,$vfs,$I
  VuFtFs,       // vmove.dest $vft,$vfs
  VuClip,       // vclipw.dest $vfs,$vftw
  VuDiv,        // vdiv $Q,$vfs<fsf>,$vft<ftf>
  VuSqrt,       // vsqrt $Q,$vft<ftf>
  VuMtir,       // vmtir $vit,$vfs<fsf>
  VuRFs,        // vrinit $R,$vfs<fsf>
  VuFtR,        // vrget.dest $vft,$R
  VuLqi,        // vlqi.dest $vft,($vis++)
  VuSqi,        // vsqi.dest $vfs,($vit++)
  VuLqd,        // vlqd.dest $vft,(--$vis)
  VuSqd,        // vsqd.dest $vfs,(--$vit)
  VuMfir,       // vmfir.dest $vft,$vis
  VuIlwr,       // vilwr.dest $vit,($vis)
  VuIdIsIt,     // viadd $vid,$vis,$vit
  VuItIsImm5,   // viaddi $vit,$vis,imm5
  VuCallms,     // vcallms imm15*8
  VuCallmsr,    // vcallmsr $vis
};

// Descriptor properties. GPR writes name the field that holds the written
// general-purpose register; writes to FPU, VU or control registers are not
// GPR writes.
enum Flag : uint16_t {
  kBranch = 1 << 0,
  kJump = 1 << 1,
  kTrap = 1 << 2,
  kWritesRs = 1 << 3,
  kWritesRt = 1 << 4,
  kWritesRd = 1 << 5,
  kWritesHi = 1 << 6,
  kWritesLo = 1 << 7,
  kLinks = 1 << 8,   // writes the return-address register $ra
  kLikely = 1 << 9,  // branch likely: the delay slot runs only when taken
  // An encoding of another MIPS processor that the R5900 does not have:
  // lookup never gives it and the disassembly shows it as data, but it
  // names the words the code generator still translates.
  kNotR5900 = 1 << 10,
};

struct Opcode {
  Id id;
  std::string_view mnemonic;
  uint32_t mask;   // every fixed bit
  uint32_t match;  // their values
  uint32_t key;    // the fixed bits that name the instruction (within mask)
  Format format;
  uint16_t flags;

  constexpr bool has(Flag f) const { return (flags & f) != 0; }
  constexpr bool hasDelaySlot() const { return (flags & (kBranch | kJump)) != 0; }
  // The word carries this row's name in its key fields.
  constexpr bool named(uint32_t word) const { return (word & key) == (match & key); }
};

// The row that describes `word`, or nullptr when the word is not a valid
// R5900 instruction. Stateless and thread-safe.
const Opcode* lookup(uint32_t word);

// What a word is: its R5900 row when it has one, and the name of the
// instruction it reads as. A word without a row reads as the first row
// whose key fields it carries (a must-be-zero field set, an unused
// condition, an instruction of another MIPS processor); with none of
// those, Id::Invalid.
struct Identity {
  const Opcode* row;
  Id id;
};
Identity identify(uint32_t word);

// Every row, for tests and tools.
struct OpcodeTable {
  const Opcode* rows;
  size_t size;
};
OpcodeTable allOpcodes();

}  // namespace r5900

#include "r5900/r5900_table.h"

namespace r5900 {

// The first row named `id`. Only ever evaluated at compile time; not
// consteval, because clang 14 does not take a consteval call whose argument
// is a template parameter as constant.
constexpr const Opcode& rowOf(Id id) {
  for (const Opcode& row : table::kTable) {
    if (row.id == id) return row;
  }
  throw "no row has this name";
}

// The word reads as `id` by its key fields, as identify would name it when
// no other row matches it exactly; a mask test for scans of raw words.
template <Id id>
constexpr bool is(uint32_t word) {
  constexpr Opcode row = rowOf(id);
  return row.named(word);
}

// The primary opcodes of instructions named by their opcode alone, as a set
// of 64 bits: one test of a raw word against all of them.
consteval uint64_t primaryOpcodes(std::initializer_list<Id> ids) {
  uint64_t set = 0;
  for (Id id : ids) {
    const Opcode& row = rowOf(id);
    if (row.key != table::OP) throw "a name that needs more than the primary opcode";
    set |= uint64_t(1) << (row.match >> 26);
  }
  return set;
}
constexpr bool inOpcodes(uint64_t set, uint32_t word) { return ((set >> (word >> 26)) & 1) != 0; }

// The operation index of a VU0 macro operation of the second table
// (function 60..63): sa * 4 + (fn & 3).
consteval uint32_t secondTableIndex(Id id) {
  const Opcode& row = rowOf(id);
  return ((row.match >> 6) & 31) * 4 + (row.match & 3);
}

}  // namespace r5900
