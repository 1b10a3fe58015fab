/*
 * Emits SIMD instructions in one of two encodings, chosen by UseAvx each time a form is called:
 * three-operand VEX, or legacy SSE, whose destination is also its first source. Nearly all forms
 * pass a descriptor to EmitSIMDImpl, EmitSIMDImplMem or EmitSIMDImplExt, which place the operands
 * and, for legacy code, first copy a source into the destination when needed. An immediate is not
 * written by these three: the calling form must write it directly afterwards, as the last byte of
 * the instruction.
 */
#include "common/emitter/simd_forms.h"

#include <utility>

#include "common/emitter/emit_buffer.h"
#include "common/emitter/emitter_failure.h"
#include "common/emitter/encoding.h"

namespace x86Emitter {

namespace {

bool SameNumber(const Register& a, const Register& b) { return a.number == b.number; }
bool SameRegister(const Register& a, const Register& b) { return a.size == b.size && a.number == b.number; }

// VEX.vvvv is stored inverted, so register 0 gives the 1111b that an instruction without a second
// source requires. It also keeps the -1 of NoRegister out of the encoder.
s32 VexSourceNumber(SIMDDescriptor d, const Register& src1) {
  return SimdTwoOperand(d) || src1.IsNone() ? 0 : src1.number;
}

// Legacy SSE: mandatory prefix byte (written before REX) and 0F escapes.
void WriteLegacyPrefix(SIMDDescriptor d) {
  static constexpr u8 kPrefixByte[4] = {0, 0x66, 0xF3, 0xF2};
  if (SimdPrefix(d) != kPrefixNone) Write8(kPrefixByte[SimdPrefix(d)]);
}

void WriteLegacyOpcode(SIMDDescriptor d) {
  Write8(0x0F);
  if (SimdMap(d) == kMap0F38) Write8(0x38);
  if (SimdMap(d) == kMap0F3A) Write8(0x3A);
  Write8(SimdOpcode(d));
}

// The order is fixed by the instruction format: a REX prefix takes effect only directly before the
// opcode bytes, so the mandatory prefix has to come first.
void LegacyRegReg(SIMDDescriptor d, const Register& reg, const Register& rm) {
  WriteLegacyPrefix(d);
  EmitSseRexRegReg(d, reg, rm);
  WriteLegacyOpcode(d);
  EmitModRMRegReg(reg, rm);
}

void LegacyRegMem(SIMDDescriptor d, const Register& reg, const IndirectOperand& m, s32 trailingImmBytes) {
  WriteLegacyPrefix(d);
  EmitSseRexRegMem(d, reg, m);
  WriteLegacyOpcode(d);
  EmitModRMRegMem(reg, m, trailingImmBytes);
}

// dst <- src with the copy that suits d's data type.
void LegacyCopy(SIMDDescriptor d, const Register& dst, const Register& src) {
  static constexpr SIMDDescriptor kCopies[4] = {kCopyMovapsDescriptor, kCopyMovdqaDescriptor, kCopyMovapdDescriptor,
                                                kCopyMovapsDescriptor};
  LegacyRegReg(kCopies[SimdCopyKind(d)], dst, src);
}

[[noreturn]] void SecondSourceWouldBeDestroyed() {
  EmitterInvariantFailed("common/emitter/simd", 120, "x86Emitter::EmitSIMDImpl",
                         "SSE4 auto mov would destroy the second source!");
}

// Alignment can be known at emission only for an absolute address; anything with a register counts
// as unaligned. The size of r decides: 0x1010 is aligned for an xmm register (16) but not for a
// ymm register (32).
bool IsAlignedFor(const IndirectOperand& m, const Register& r) {
  return m.IsAbsolute() && m.displacement % r.size == 0;
}

// Legacy SSE moves memory with the packed-single forms (no 66 prefix): the
// MOVAPS set for an object whose moves are all aligned, else the MOVUPS set.
const SIMDMoveSet& EffectiveSet(const SIMDMoveSet& set) {
  if (UseAvx) return set;
  return set.unalignedLoad == set.alignedLoad ? kMovapsSet : kMovupsSet;
}

constexpr SIMDDescriptor kMovapsLoad = 0x200428;
constexpr SIMDDescriptor kMovapsStore = 0x200429;
// Without bit 21 the register form keeps src1 as a second source, which supplies the upper lanes;
// the memory forms kMovssMemLoad and kMovssMemStore set the bit.
constexpr SIMDDescriptor kMovssLoad = 0x000610;
constexpr SIMDDescriptor kMovssStoreReg = 0x000611;
constexpr SIMDDescriptor kCmpps = 0x0004C2;
constexpr SIMDDescriptor kCmpss = 0x0006C2;
constexpr SIMDDescriptor kShufps = 0x0004C6;
constexpr SIMDDescriptor kInsertps = 0x000D21;
constexpr SIMDDescriptor kExtractps = 0x200D17;
constexpr SIMDDescriptor kCvtdq2ps = 0x20045B;
constexpr SIMDDescriptor kCvttps2dq = 0x20065B;
constexpr SIMDDescriptor kMovssMemLoad = 0x200610;
constexpr SIMDDescriptor kMovssMemStore = 0x200611;
constexpr SIMDDescriptor kMovdLoad = 0x20056E;
// Bit 23 separates this from kMovdLoad: an 8-byte general register sets W and moves 64 bits, a
// 4-byte one moves 32.
constexpr SIMDDescriptor kMovdFromGpr = 0xA0056E;
constexpr SIMDDescriptor kMovdToGpr = 0xA0057E;
constexpr SIMDDescriptor kMovmskps = 0x200450;
constexpr SIMDDescriptor kPmovmskb = 0x2005D7;

}  // namespace

void EmitSIMDImpl(SIMDDescriptor d, const Register& dst, const Register& src1, const Register& src2) {
  Register s1 = src1;
  Register s2 = src2;
  if (UseAvx) {
    // The two-byte VEX form cannot name an extended register in ModRM.rm.
    if (SimdCommutative(d) && SimdMap(d) == kMap0F && s2.IsExtended() && (s1.IsNone() || !s1.IsExtended())) {
      // VEX.vvvv has four bits and can name the extended register: for PAND of xmm1 and xmm9, xmm9
      // goes there and xmm1 into ModRM.rm. Other maps need the three-byte form anyway.
      std::swap(s1, s2);
    }
    EmitVexRegReg(d, dst, VexSourceNumber(d, s1), s2);
    return;
  }
  // Copying src1 into dst here would overwrite src2. With dst = xmm1, src1 = xmm2, src2 = xmm1, a
  // commutative operation swaps its sources and needs no copy; any other one fails.
  if (!SameNumber(dst, s1) && SameNumber(dst, s2)) {
    if (!SimdCommutative(d)) SecondSourceWouldBeDestroyed();
    std::swap(s1, s2);
  }
  if (!SameNumber(dst, s1)) LegacyCopy(d, dst, s1);
  LegacyRegReg(d, dst, s2);
}

void EmitSIMDImplMem(SIMDDescriptor d, const Register& dst, const Register& src1, const IndirectOperand& m,
                     s32 trailingImmBytes) {
  if (UseAvx) {
    EmitVexRegMem(d, dst, VexSourceNumber(d, src1), m, trailingImmBytes);
    return;
  }
  // MOVAPS reads 16 bytes and faults on an unaligned address, so the commutative bit suits packed
  // operations only; ADDSS and MULSS leave it clear. The load has no trailing immediate, because
  // the caller's immediate belongs to the register instruction after it.
  if (SimdCommutative(d) && !SameNumber(dst, src1)) {
    // dst = m op src1: load m into dst, then operate with src1.
    LegacyRegMem(kMovapsLoad, dst, m, 0);
    LegacyRegReg(d, dst, src1);
    return;
  }
  if (!SameNumber(dst, src1)) LegacyCopy(d, dst, src1);
  LegacyRegMem(d, dst, m, trailingImmBytes);
}

// ModRM.reg holds the extension digit, for example 2 for PSRLD, so VEX names dst in vvvv and src
// in ModRM.rm. Legacy code has room for one register only and shifts dst in place after the copy.
void EmitSIMDImplExt(SIMDDescriptor d, const Register& dst, const Register& src, s32 /*trailingImmBytes*/) {
  if (UseAvx) {
    EmitVexDigitReg(d, static_cast<s32>(SimdExtension(d)), dst.number, src);
    return;
  }
  if (!SameNumber(dst, src)) LegacyCopy(d, dst, src);
  WriteLegacyPrefix(d);
  EmitSseRexReg(d, dst);
  WriteLegacyOpcode(d);
  EmitModRMDigitReg(static_cast<s32>(SimdExtension(d)), dst);
}

void EmitSIMD2(const SIMDInstruction& op, const Register& dst, const Register& src) {
  EmitSIMDImpl(op.descriptor, dst, dst, src);
}

void EmitSIMD2Imm(const SIMDInstruction& op, const Register& dst, const Register& src, u8 imm) {
  EmitSIMDImpl(op.descriptor, dst, dst, src);
  Write8(imm);
}

void EmitSIMD3(const SIMDInstruction& op, const Register& dst, const Register& src1, const Register& src2) {
  EmitSIMDImpl(op.descriptor, dst, src1, src2);
}

void EmitSIMD3Mem(const SIMDInstruction& op, const Register& dst, const Register& src1, const IndirectOperand& m) {
  EmitSIMDImplMem(op.descriptor, dst, src1, m, 0);
}

void EmitSIMD3Imm(const SIMDInstruction& op, const Register& dst, const Register& src1, const Register& src2, u8 imm) {
  EmitSIMDImpl(op.descriptor, dst, src1, src2);
  Write8(imm);
}

void EmitSIMDShiftImm(const SIMDShiftPair& op, const Register& dst, const Register& src, u8 imm) {
  EmitSIMDImplExt(op.byImmediate, dst, src, 1);
  Write8(imm);
}

void EmitSIMDStoreForm(const SIMDInstruction& op, const IndirectOperand& m, const Register& r) {
  const SIMDDescriptor d = op.descriptor;
  // The store opcode is the load opcode plus one, and a store has no second source: MOVLPS
  // 0x000412 becomes 0x200413. The mask keeps a carry out of the prefix bits.
  const SIMDDescriptor store = (d & ~0xFFu) | ((SimdOpcode(d) + 1u) & 0xFFu) | 1u << 21;
  EmitSIMDImplMem(store, r, r, m, 0);
}

void EmitLoadXmm(const SIMDMoveSet& set, const Register& r, const IndirectOperand& m) {
  const SIMDMoveSet& e = EffectiveSet(set);
  EmitSIMDImplMem(IsAlignedFor(m, r) ? e.alignedLoad : e.unalignedLoad, r, r, m, 0);
}

void EmitStoreXmm(const SIMDMoveSet& set, const IndirectOperand& m, const Register& r) {
  // Unlike in EmitLoadXmm, the aligned case uses the caller's own set even without AVX.
  const SIMDDescriptor d = IsAlignedFor(m, r) ? set.alignedStore : EffectiveSet(set).unalignedStore;
  EmitSIMDImplMem(d, r, r, m, 0);
}

void EmitMoveXmm(const SIMDMoveSet& set, const Register& dst, const Register& src) {
  // Sizes count too: a move between xmm3 and ymm3 is still emitted.
  if (SameRegister(dst, src)) return;
  if (UseAvx && src.IsExtended() && !dst.IsExtended()) {
    EmitSIMDImpl(set.alignedStore, src, src, dst);  // dst in ModRM.rm: two-byte VEX
    return;
  }
  EmitSIMDImpl(set.alignedLoad, dst, dst, src);
}

// The result has the low lane of src2 and the upper lanes of src1. If both are the same register,
// that is a plain copy of all lanes. Without AVX, dst may equal src2 only if src1 does too;
// otherwise EmitSIMDImpl fails.
void EmitMovssReg(const Register& dst, const Register& src1, const Register& src2) {
  if (SameNumber(src1, src2)) {
    if (SameRegister(dst, src1)) return;
    if (UseAvx && src1.IsExtended() && !dst.IsExtended()) {
      EmitSIMDImpl(kMovapsStore, src1, src1, dst);
    } else {
      EmitSIMDImpl(kMovapsLoad, dst, dst, src1);
    }
    return;
  }
  if (UseAvx && src2.IsExtended() && !dst.IsExtended()) {
    // The store opcode reverses the direction, so src2 sits in ModRM.reg and dst in ModRM.rm,
    // where the two-byte VEX form can name it.
    EmitSIMDImpl(kMovssStoreReg, src2, src1, dst);
  } else {
    EmitSIMDImpl(kMovssLoad, dst, src1, src2);
  }
}

// The descriptor is not commutative for any predicate, so legacy code rejects dst equal to src2
// alone, even with kCmpEQ.
void EmitCmpPS(const SIMDComparePredicate& p, const Register& dst, const Register& src1, const Register& src2) {
  EmitSIMDImpl(kCmpps, dst, src1, src2);
  Write8(p.predicate);
}

void EmitCmpPSMem(const SIMDComparePredicate& p, const Register& dst, const Register& src1, const IndirectOperand& m) {
  // The 1 announces the predicate byte, since a displacement relative to the instruction's end
  // would have to count it.
  EmitSIMDImplMem(kCmpps, dst, src1, m, 1);
  Write8(p.predicate);
}

void EmitCmpSS(const SIMDComparePredicate& p, const Register& dst, const Register& src1, const Register& src2) {
  EmitSIMDImpl(kCmpss, dst, src1, src2);
  Write8(p.predicate);
}

void EmitShufps(const Register& dst, const Register& src1, const Register& src2, u8 imm) {
  EmitSIMDImpl(kShufps, dst, src1, src2);
  Write8(imm);
}

void EmitInsertps(const Register& dst, const Register& src1, const Register& src2, u8 imm) {
  EmitSIMDImpl(kInsertps, dst, src1, src2);
  Write8(imm);
}

// r is the source, yet it is passed as dst because it occupies ModRM.reg.
void EmitExtractpsMem(const IndirectOperand& m, const Register& r, u8 imm) {
  EmitSIMDImplMem(kExtractps, r, r, m, 1);
  Write8(imm);
}

void EmitCvtdq2ps(const Register& dst, const Register& src) { EmitSIMDImpl(kCvtdq2ps, dst, dst, src); }

void EmitCvttps2dq(const Register& dst, const Register& src) { EmitSIMDImpl(kCvttps2dq, dst, dst, src); }

void EmitMovssLoad(const Register& r, const IndirectOperand& m) { EmitSIMDImplMem(kMovssMemLoad, r, r, m, 0); }

void EmitMovssStore(const IndirectOperand& m, const Register& r) { EmitSIMDImplMem(kMovssMemStore, r, r, m, 0); }

void EmitMovdLoad(const Register& r, const IndirectOperand& m) { EmitSIMDImplMem(kMovdLoad, r, r, m, 0); }

void EmitMovdFromGpr(const Register& xmm, const Register& gpr) { EmitSIMDImpl(kMovdFromGpr, xmm, xmm, gpr); }

// Here the general register is the destination but sits in ModRM.rm, so it takes the src2 place.
void EmitMovdToGpr(const Register& gpr, const Register& xmm) { EmitSIMDImpl(kMovdToGpr, xmm, xmm, gpr); }

// The general register is passed twice because registers are compared by number alone; a differing
// src1 would trigger an xmm copy in legacy code.
void EmitMovmskps(const Register& gpr, const Register& xmm) { EmitSIMDImpl(kMovmskps, gpr, gpr, xmm); }

void EmitPmovmskb(const Register& gpr, const Register& xmm) { EmitSIMDImpl(kPmovmskb, gpr, gpr, xmm); }

// Uses the legacy encoding 0F AE /2 whatever UseAvx says.
void EmitLdmxcsr(const IndirectOperand& m32) {
  EmitRexMem(m32.WithSize(4));
  Write8(0x0F);
  Write8(0xAE);
  EmitModRMMem(2, m32, 0);
}

// This is an AVX instruction, and UseAvx is not tested here, so the caller must do that.
void EmitVzeroupper() {
  Write8(0xC5);
  Write8(0xF8);
  Write8(0x77);
}

}  // namespace x86Emitter
