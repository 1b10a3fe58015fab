// Register operands of the x86-64 emitter.
//
// A register is its size in bytes (1, 2, 4, 8 general; 16 xmm; 32 ymm) and
// its hardware number 0-15 (-1: no register). The byte registers spl, bpl,
// sil and dil carry their number plus 16 (20-23): encoders use the low four
// bits of a number and give such a byte register a REX prefix, which turns
// the encodings of ah, ch, dh, bh (4-7 without REX) into them.
#pragma once

#include "common/types.h"

namespace x86Emitter {

struct Address;

struct Register {
  s32 size;
  s32 number;

  constexpr bool IsNone() const { return number < 0; }
  // r8-r15, xmm8-xmm15, ymm8-ymm15: needs REX.R/X/B or their VEX twins.
  constexpr bool IsExtended() const { return number >= 0 && (number & 15) >= 8; }
  constexpr s32 Low3() const { return number & 7; }
  // spl, bpl, sil, dil: encodable only with a REX prefix.
  constexpr bool NeedsRexAsByte() const { return size == 1 && number >= 16; }
  constexpr bool IsXmmOrYmm() const { return size >= 16; }

  // The same register at another size. Viewing a wider general register as
  // a byte register gives spl-dil for numbers 4-7, never ah-bh; viewing
  // spl-dil wider gives rsp-rdi again.
  constexpr Register Resized(s32 newSize) const {
    if (number < 0) return {newSize, number};
    if (newSize == 1 && size != 1 && number >= 4 && number <= 7) return {1, number + 16};
    if (newSize != 1 && number >= 16) return {newSize, number & 15};
    return {newSize, number};
  }

  // Register plus displacement, and register plus register (address
  // arithmetic compares registers by number).
  Address Offset(s64 displacement) const;
  Address Plus(const Register& other) const;

  friend constexpr bool operator==(const Register&, const Register&) = default;
};

// No register; the empty register of the SIMD forms is this one.
inline constexpr Register NoRegister{16, -1};

inline constexpr Register rax{8, 0}, rcx{8, 1}, rdx{8, 2}, rbx{8, 3}, rsp{8, 4}, rbp{8, 5}, rsi{8, 6}, rdi{8, 7},
    r8{8, 8}, r9{8, 9}, r10{8, 10}, r11{8, 11}, r12{8, 12}, r13{8, 13}, r14{8, 14}, r15{8, 15};
inline constexpr Register eax{4, 0}, ecx{4, 1}, edx{4, 2}, ebx{4, 3}, esp{4, 4}, ebp{4, 5}, esi{4, 6}, edi{4, 7},
    r8d{4, 8}, r9d{4, 9}, r10d{4, 10}, r11d{4, 11}, r12d{4, 12}, r13d{4, 13}, r14d{4, 14}, r15d{4, 15};
inline constexpr Register ax{2, 0}, cx{2, 1}, dx{2, 2}, bx{2, 3}, sp{2, 4}, bp{2, 5}, si{2, 6}, di{2, 7};
inline constexpr Register al{1, 0}, cl{1, 1}, dl{1, 2}, bl{1, 3}, ah{1, 4}, ch{1, 5}, dh{1, 6}, bh{1, 7}, spl{1, 20},
    bpl{1, 21}, sil{1, 22}, dil{1, 23}, r8b{1, 8}, r9b{1, 9}, r10b{1, 10}, r11b{1, 11}, r12b{1, 12}, r13b{1, 13},
    r14b{1, 14}, r15b{1, 15};
inline constexpr Register xmm0{16, 0}, xmm1{16, 1}, xmm2{16, 2}, xmm3{16, 3}, xmm4{16, 4}, xmm5{16, 5}, xmm6{16, 6},
    xmm7{16, 7}, xmm8{16, 8}, xmm9{16, 9}, xmm10{16, 10}, xmm11{16, 11}, xmm12{16, 12}, xmm13{16, 13}, xmm14{16, 14},
    xmm15{16, 15};
inline constexpr Register ymm0{32, 0}, ymm1{32, 1}, ymm2{32, 2}, ymm3{32, 3}, ymm4{32, 4}, ymm5{32, 5}, ymm6{32, 6},
    ymm7{32, 7}, ymm8{32, 8}, ymm9{32, 9}, ymm10{32, 10}, ymm11{32, 11}, ymm12{32, 12}, ymm13{32, 13}, ymm14{32, 14},
    ymm15{32, 15};

inline constexpr Register XmmRegisterList[16] = {xmm0, xmm1, xmm2,  xmm3,  xmm4,  xmm5,  xmm6,  xmm7,
                                                 xmm8, xmm9, xmm10, xmm11, xmm12, xmm13, xmm14, xmm15};

// Inside generated routines rbx holds BaseAddress.
inline constexpr Register BaseRegister = rbx;

// Generated code calls host functions with the Windows x64 convention on
// both builds: arguments in rcx, rdx, r8, r9; rdi and rsi are preserved by
// the callee (so is rbx, which holds the base address).
inline constexpr Register FirstArgRegister = rcx;
inline constexpr Register FirstArgRegister32 = ecx;
inline constexpr Register SecondArgRegister = rdx;
inline constexpr Register SecondArgRegister32 = edx;
inline constexpr Register ThirdArgRegister = r8;
inline constexpr Register FourthArgRegister = r9;
inline constexpr Register KeptRegisterA = rdi;
inline constexpr Register KeptRegisterA32 = edi;
inline constexpr Register KeptRegisterB = rsi;
inline constexpr Register KeptRegisterB32 = esi;

}  // namespace x86Emitter
