// The 32-bit description of one SIMD instruction, and the instruction
// objects that the SIMD forms take.
//
//   bits  0-7   opcode byte
//   bits  8-9   pp: 0 none, 1 66, 2 F3, 3 F2 (VEX.pp; the legacy mandatory prefix)
//   bits 10-14  map: 1 0F, 2 0F 38, 3 0F 3A (VEX.mmmmm; the legacy escapes)
//   bits 15-16  copy kind ahead of a legacy operation whose destination is not
//               its first source: 0 or 3 MOVAPS, 1 MOVDQA, 2 MOVAPD
//   bits 17-19  ModRM.reg of the one-register extension form
//   bit  20     the two sources may be exchanged
//   bit  21     no second source: VEX.vvvv = 1111b
//   bit  22     W when the ModRM.reg operand is 8 bytes
//   bit  23     W when the ModRM.rm operand (register or memory) is 8 bytes
//   bit  24     VEX.W when neither bit 22 nor bit 23 is set
#pragma once

#include "common/types.h"

namespace x86Emitter {

using SIMDDescriptor = u32;

enum : u32 { kPrefixNone = 0, kPrefix66 = 1, kPrefixF3 = 2, kPrefixF2 = 3 };
enum : u32 { kMap0F = 1, kMap0F38 = 2, kMap0F3A = 3 };
enum : u32 { kCopyMovaps = 0, kCopyMovdqa = 1, kCopyMovapd = 2 };

struct SIMDFields {
  u32 opcode;
  u32 pp = kPrefixNone;
  u32 map = kMap0F;
  u32 copyKind = kCopyMovaps;
  u32 extension = 0;
  bool commutative = false;
  bool twoOperand = false;
  bool wFromDest = false;
  bool wFromSource = false;
  bool fixedW = false;
};

constexpr SIMDDescriptor MakeSIMD(const SIMDFields& f) {
  return f.opcode | f.pp << 8 | f.map << 10 | f.copyKind << 15 | f.extension << 17 | u32{f.commutative} << 20 |
         u32{f.twoOperand} << 21 | u32{f.wFromDest} << 22 | u32{f.wFromSource} << 23 | u32{f.fixedW} << 24;
}

constexpr u8 SimdOpcode(SIMDDescriptor d) { return d & 0xFF; }
constexpr u32 SimdPrefix(SIMDDescriptor d) { return (d >> 8) & 3; }
constexpr u32 SimdMap(SIMDDescriptor d) { return (d >> 10) & 31; }
constexpr u32 SimdCopyKind(SIMDDescriptor d) { return (d >> 15) & 3; }
constexpr u32 SimdExtension(SIMDDescriptor d) { return (d >> 17) & 7; }
constexpr bool SimdCommutative(SIMDDescriptor d) { return (d >> 20) & 1; }
constexpr bool SimdTwoOperand(SIMDDescriptor d) { return (d >> 21) & 1; }
constexpr bool SimdWFromDest(SIMDDescriptor d) { return (d >> 22) & 1; }
constexpr bool SimdWFromSource(SIMDDescriptor d) { return (d >> 23) & 1; }
constexpr bool SimdFixedW(SIMDDescriptor d) { return (d >> 24) & 1; }

// One instruction or family, by reference into the forms.
struct SIMDInstruction {
  SIMDDescriptor descriptor;
};
// Aligned load, aligned store, unaligned load, unaligned store.
struct SIMDMoveSet {
  SIMDDescriptor alignedLoad;
  SIMDDescriptor alignedStore;
  SIMDDescriptor unalignedLoad;
  SIMDDescriptor unalignedStore;
};
// Shift by an xmm count, then shift by an immediate (extension form).
struct SIMDShiftPair {
  SIMDDescriptor byRegister;
  SIMDDescriptor byImmediate;
};
// The CMPPS / CMPSS predicate byte.
struct SIMDComparePredicate {
  u8 predicate;
};

// Register copies ahead of legacy operations.
inline constexpr SIMDDescriptor kCopyMovapsDescriptor = 0x200428;
inline constexpr SIMDDescriptor kCopyMovdqaDescriptor = 0x20056F;
inline constexpr SIMDDescriptor kCopyMovapdDescriptor = 0x200528;
static_assert(kCopyMovapsDescriptor == MakeSIMD({.opcode = 0x28, .twoOperand = true}));
static_assert(kCopyMovdqaDescriptor == MakeSIMD({.opcode = 0x6F, .pp = kPrefix66, .twoOperand = true}));
static_assert(kCopyMovapdDescriptor == MakeSIMD({.opcode = 0x28, .pp = kPrefix66, .twoOperand = true}));

// Instructions of generated code. Packed-integer operations copy with MOVDQA,
// MINPD with MOVAPD, everything else with MOVAPS.
inline constexpr SIMDInstruction PAND{0x1085DB}, PANDN{0x0085DF}, POR{0x1085EB}, PXOR{0x1085EF}, PCMPEQD{0x108576},
    PCMPGTD{0x008566}, PMINSD{0x108939}, PMINUD{0x10893B}, PACKSSWB{0x008563}, PTEST{0x200917}, PSHUFD{0x208570},
    PBLENDW{0x008D0E}, BLENDPS{0x000D0C}, DPPS{0x100D40}, SQRTSS{0x000651}, MINPS{0x00045D}, MINPD{0x01055D},
    MINSS{0x00065D}, MAXPS{0x00045F}, MAXSS{0x00065F}, ANDPS{0x100454}, ORPS{0x100456}, XORPS{0x100457},
    ADDPS{0x100458}, ADDSS{0x000658}, SUBPS{0x00045C}, SUBSS{0x00065C}, MULPS{0x100459}, MULSS{0x000659},
    DIVSS{0x00065E}, MOVLPS{0x000412}, MOVHPS{0x000416};

static_assert(PAND.descriptor ==
              MakeSIMD({.opcode = 0xDB, .pp = kPrefix66, .copyKind = kCopyMovdqa, .commutative = true}));
static_assert(PANDN.descriptor == MakeSIMD({.opcode = 0xDF, .pp = kPrefix66, .copyKind = kCopyMovdqa}));
static_assert(POR.descriptor ==
              MakeSIMD({.opcode = 0xEB, .pp = kPrefix66, .copyKind = kCopyMovdqa, .commutative = true}));
static_assert(PXOR.descriptor ==
              MakeSIMD({.opcode = 0xEF, .pp = kPrefix66, .copyKind = kCopyMovdqa, .commutative = true}));
static_assert(PCMPEQD.descriptor ==
              MakeSIMD({.opcode = 0x76, .pp = kPrefix66, .copyKind = kCopyMovdqa, .commutative = true}));
static_assert(PCMPGTD.descriptor == MakeSIMD({.opcode = 0x66, .pp = kPrefix66, .copyKind = kCopyMovdqa}));
static_assert(
    PMINSD.descriptor ==
    MakeSIMD({.opcode = 0x39, .pp = kPrefix66, .map = kMap0F38, .copyKind = kCopyMovdqa, .commutative = true}));
static_assert(
    PMINUD.descriptor ==
    MakeSIMD({.opcode = 0x3B, .pp = kPrefix66, .map = kMap0F38, .copyKind = kCopyMovdqa, .commutative = true}));
static_assert(PACKSSWB.descriptor == MakeSIMD({.opcode = 0x63, .pp = kPrefix66, .copyKind = kCopyMovdqa}));
static_assert(PTEST.descriptor == MakeSIMD({.opcode = 0x17, .pp = kPrefix66, .map = kMap0F38, .twoOperand = true}));
static_assert(PSHUFD.descriptor ==
              MakeSIMD({.opcode = 0x70, .pp = kPrefix66, .copyKind = kCopyMovdqa, .twoOperand = true}));
static_assert(PBLENDW.descriptor ==
              MakeSIMD({.opcode = 0x0E, .pp = kPrefix66, .map = kMap0F3A, .copyKind = kCopyMovdqa}));
static_assert(BLENDPS.descriptor == MakeSIMD({.opcode = 0x0C, .pp = kPrefix66, .map = kMap0F3A}));
static_assert(DPPS.descriptor == MakeSIMD({.opcode = 0x40, .pp = kPrefix66, .map = kMap0F3A, .commutative = true}));
static_assert(MINPD.descriptor == MakeSIMD({.opcode = 0x5D, .pp = kPrefix66, .copyKind = kCopyMovapd}));
static_assert(ADDPS.descriptor == MakeSIMD({.opcode = 0x58, .commutative = true}));
static_assert(SUBSS.descriptor == MakeSIMD({.opcode = 0x5C, .pp = kPrefixF3}));

inline constexpr SIMDShiftPair PSRLD{0x0085D2, 0x048572}, PSRAD{0x0085E2, 0x088572};
static_assert(PSRLD.byImmediate ==
              MakeSIMD({.opcode = 0x72, .pp = kPrefix66, .copyKind = kCopyMovdqa, .extension = 2}));
static_assert(PSRAD.byImmediate ==
              MakeSIMD({.opcode = 0x72, .pp = kPrefix66, .copyKind = kCopyMovdqa, .extension = 4}));

// The MOVAPS set is aligned everywhere; the MOVUPS set takes MOVUPS where
// the operand is not known to be aligned.
inline constexpr SIMDMoveSet kMovapsSet{0x200428, 0x200429, 0x200428, 0x200429};
inline constexpr SIMDMoveSet kMovupsSet{0x200428, 0x200429, 0x200410, 0x200411};

inline constexpr SIMDComparePredicate kCmpEQ{0}, kCmpLT{1}, kCmpLE{2}, kCmpUNORD{3}, kCmpNEQ{4}, kCmpNLT{5}, kCmpNLE{6},
    kCmpORD{7};

}  // namespace x86Emitter
