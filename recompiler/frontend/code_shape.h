#pragma once

#include <cstdint>

#include "frontend/section_index.h"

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

constexpr uint32_t kOpSpecial = 0, kOpRegimm = 1, kOpJ = 2, kOpJal = 3;
constexpr uint32_t kFunctJr = 8, kFunctJalr = 9;

constexpr bool isJr(uint32_t w) { return op(w) == kOpSpecial && funct(w) == kFunctJr; }
constexpr bool isJalr(uint32_t w) { return op(w) == kOpSpecial && funct(w) == kFunctJalr; }
constexpr bool isReturn(uint32_t w) { return isJr(w) && rs(w) == 31; }
// Conditional branches: REGIMM BLTZ/BGEZ(L)(AL) and BEQ..BGTZ with their likely forms.
constexpr bool isBranch(uint32_t w) {
    if (op(w) == kOpRegimm) {
        const uint32_t r = rt(w);
        return r <= 3 || (r >= 16 && r <= 19);
    }
    return (op(w) >= 4 && op(w) <= 7) || (op(w) >= 20 && op(w) <= 23);
}
constexpr bool isLikelyBranch(uint32_t w) {
    if (op(w) == kOpRegimm) {
        const uint32_t r = rt(w);
        return r == 2 || r == 3 || r == 18 || r == 19;
    }
    return op(w) >= 20 && op(w) <= 23;
}
// ADDIU, ORI, DADDIU: the low half of an address built on a LUI.
constexpr bool isAddressLow(uint32_t w) { return op(w) == 9 || op(w) == 13 || op(w) == 25; }
constexpr uint32_t addressLow(uint32_t w, uint32_t hi) {
    return op(w) == 13 ? (hi | imm(w)) : uint32_t(hi + uint32_t(simm(w)));
}
// Target of a J/JAL whose delay slot sits at `slotAddress`.
constexpr uint32_t jumpTarget(uint32_t slotAddress, uint32_t w) {
    return (slotAddress & 0xF0000000u) | ((index(w) << 2) & 0x0FFFFFFFu);
}

constexpr uint32_t kCallPreserved = 0x70FF0000; // s0..s7, gp, sp, fp
constexpr uint32_t kArguments = 0x00000FF0;     // a0..a3, t0..t3 (a4..a7 of the n32 ABI)
constexpr uint32_t kCallArguments = 0x000000F0; // a0..a3

// Carries a set of registers holding a followed value past one instruction:
// registers it writes leave the set, and a register move whose source is in
// the set adds its destination.
uint32_t carryMask(uint32_t w, uint32_t mask);
} // namespace mips

// The address looks like the start of a function: it opens a stack frame or
// saves the return address within its first words, or (when branchy code
// counts) returns or jumps early, or reaches a return.
bool isPlausibleFunctionStart(const SectionIndex& sections, uint32_t address, bool allowBranchy,
                              bool allowReturnSearch, bool shortJump);

// A return (jr ra) is reachable from `offset` of the section, following
// branches and jumps, within 4096 words.
bool reachesReturn(const Section& section, uint32_t offset);
