#pragma once

#include <cstdint>

#include "frontend/section_index.h"
#include "r5900/r5900_opcodes.h"

// Raw R5900 instruction fields and the shape tests that function discovery
// applies to undecoded code.
//
//   [31..26 op][25..21 rs][20..16 rt][15..11 rd][10..6 sa][5..0 funct]
//   [31..26 op][25..21 rs][20..16 rt][15..0 imm]
//   [31..26 op][25..0 instr_index]
namespace mips {
constexpr uint32_t op(uint32_t w) { return w >> 26; }
constexpr uint32_t rs(uint32_t w) { return (w >> 21) & 31; }
constexpr uint32_t rt(uint32_t w) { return (w >> 16) & 31; }
constexpr uint32_t rd(uint32_t w) { return (w >> 11) & 31; }
constexpr uint32_t sa(uint32_t w) { return (w >> 6) & 31; }
constexpr uint32_t funct(uint32_t w) { return w & 63; }
constexpr uint32_t imm(uint32_t w) { return w & 0xFFFF; }
constexpr int32_t simm(uint32_t w) { return int16_t(w & 0xFFFF); }
constexpr uint32_t index(uint32_t w) { return w & 0x03FFFFFF; }
constexpr uint32_t bit(uint32_t reg) { return reg == 0 ? 0 : 1u << reg; }

// The instructions as the words name them (r5900::is): a mask test each.
using r5900::Id;
using r5900::is;

constexpr bool isJ(uint32_t w) { return is<Id::J>(w); }
constexpr bool isJal(uint32_t w) { return is<Id::Jal>(w); }
constexpr bool isJr(uint32_t w) { return is<Id::Jr>(w); }
constexpr bool isJalr(uint32_t w) { return is<Id::Jalr>(w); }
constexpr bool isReturn(uint32_t w) { return isJr(w) && rs(w) == 31; }
constexpr bool isLui(uint32_t w) { return is<Id::Lui>(w); }
// Conditional branches that likely forms follow: the delay slot runs only
// when the branch is taken.
constexpr bool isLikelyBranch(uint32_t w) {
  return is<Id::Beql>(w) || is<Id::Bnel>(w) || is<Id::Blezl>(w) || is<Id::Bgtzl>(w) || is<Id::Bltzl>(w) ||
         is<Id::Bgezl>(w) || is<Id::Bltzall>(w) || is<Id::Bgezall>(w);
}
// Conditional branches: BEQ..BGTZ, the REGIMM branches and their likely
// forms (not the coprocessor branches).
constexpr bool isBranch(uint32_t w) {
  return is<Id::Beq>(w) || is<Id::Bne>(w) || is<Id::Blez>(w) || is<Id::Bgtz>(w) || is<Id::Bltz>(w) || is<Id::Bgez>(w) ||
         is<Id::Bltzal>(w) || is<Id::Bgezal>(w) || isLikelyBranch(w);
}
// BEQ with both registers $zero: the unconditional branch B.
constexpr bool isUnconditionalBranch(uint32_t w) { return is<Id::Beq>(w) && rs(w) == 0 && rt(w) == 0; }
// Stores of a whole register: SW, SD, SQ.
constexpr bool isRegisterStore(uint32_t w) { return is<Id::Sw>(w) || is<Id::Sd>(w) || is<Id::Sq>(w); }
// Loads of a code pointer: LW, LWU.
constexpr bool isWordLoad(uint32_t w) { return is<Id::Lw>(w) || is<Id::Lwu>(w); }
// ADDIU, ORI, DADDIU: the low half of an address built on a LUI.
constexpr bool isAddressLow(uint32_t w) { return is<Id::Addiu>(w) || is<Id::Ori>(w) || is<Id::Daddiu>(w); }
constexpr uint32_t addressLow(uint32_t w, uint32_t hi) {
  return is<Id::Ori>(w) ? (hi | imm(w)) : uint32_t(hi + uint32_t(simm(w)));
}
// Target of a J/JAL whose delay slot sits at `slotAddress`.
constexpr uint32_t jumpTarget(uint32_t slotAddress, uint32_t w) {
  return (slotAddress & 0xF0000000u) | ((index(w) << 2) & 0x0FFFFFFFu);
}

constexpr uint32_t kCallPreserved = 0x70FF0000;  // s0..s7, gp, sp, fp
constexpr uint32_t kArguments = 0x00000FF0;      // a0..a3, t0..t3 (a4..a7 of the n32 ABI)
constexpr uint32_t kCallArguments = 0x000000F0;  // a0..a3

// Carries a set of registers holding a followed value past one instruction:
// registers it writes leave the set, and a register move whose source is in
// the set adds its destination.
uint32_t carryMask(uint32_t w, uint32_t mask);
}  // namespace mips

// The address looks like the start of a function: it opens a stack frame or
// saves the return address within its first words, or (when branchy code
// counts) returns or jumps early, or reaches a return.
bool isPlausibleFunctionStart(const SectionIndex& sections, uint32_t address, bool allowBranchy, bool allowReturnSearch,
                              bool shortJump);

// A return (jr ra) is reachable from `offset` of the section, following
// branches and jumps, within 4096 words.
bool reachesReturn(const Section& section, uint32_t offset);
