// SIMD instruction forms (XMM and YMM). Each call appends one instruction, or
// in legacy SSE two: a register copy D <- S1 ahead of an operation whose
// destination is not its first source. UseAvx chooses VEX or legacy SSE.
//
// D is the destination (ModRM.reg), S1 and S2 the first and second sources,
// M a memory operand.
#pragma once

#include "common/emitter/operands.h"
#include "common/emitter/registers.h"
#include "common/emitter/simd_descriptor.h"
#include "common/emitter_use_avx.h"
#include "common/types.h"

namespace x86Emitter {

// The three encoders.
void EmitSIMDImpl(SIMDDescriptor d, const Register& dst, const Register& src1, const Register& src2);
void EmitSIMDImplMem(SIMDDescriptor d, const Register& dst, const Register& src1, const IndirectOperand& m,
                     s32 trailingImmBytes);
void EmitSIMDImplExt(SIMDDescriptor d, const Register& dst, const Register& src, s32 trailingImmBytes);

void EmitSIMD2(const SIMDInstruction& op, const Register& dst, const Register& src);
void EmitSIMD2Imm(const SIMDInstruction& op, const Register& dst, const Register& src, u8 imm);
void EmitSIMD3(const SIMDInstruction& op, const Register& dst, const Register& src1, const Register& src2);
void EmitSIMD3Mem(const SIMDInstruction& op, const Register& dst, const Register& src1, const IndirectOperand& m);
void EmitSIMD3Imm(const SIMDInstruction& op, const Register& dst, const Register& src1, const Register& src2, u8 imm);
void EmitSIMDShiftImm(const SIMDShiftPair& op, const Register& dst, const Register& src, u8 imm);
// The store twin of a load descriptor (opcode + 1): MOVLPS/MOVHPS m64, xmm.
void EmitSIMDStoreForm(const SIMDInstruction& op, const IndirectOperand& m, const Register& r);

// Moves through a move set: aligned forms only for an absolute operand whose
// address is a multiple of the register size.
void EmitLoadXmm(const SIMDMoveSet& set, const Register& r, const IndirectOperand& m);
void EmitStoreXmm(const SIMDMoveSet& set, const IndirectOperand& m, const Register& r);
void EmitMoveXmm(const SIMDMoveSet& set, const Register& dst, const Register& src);
// dst = {src2.lane0, src1.lane1, src1.lane2, src1.lane3}.
void EmitMovssReg(const Register& dst, const Register& src1, const Register& src2);

void EmitCmpPS(const SIMDComparePredicate& p, const Register& dst, const Register& src1, const Register& src2);
void EmitCmpPSMem(const SIMDComparePredicate& p, const Register& dst, const Register& src1, const IndirectOperand& m);
void EmitCmpSS(const SIMDComparePredicate& p, const Register& dst, const Register& src1, const Register& src2);
void EmitShufps(const Register& dst, const Register& src1, const Register& src2, u8 imm);
void EmitInsertps(const Register& dst, const Register& src1, const Register& src2, u8 imm);
void EmitExtractpsMem(const IndirectOperand& m, const Register& r, u8 imm);
void EmitCvtdq2ps(const Register& dst, const Register& src);
void EmitCvttps2dq(const Register& dst, const Register& src);
void EmitMovssLoad(const Register& r, const IndirectOperand& m);
void EmitMovssStore(const IndirectOperand& m, const Register& r);
void EmitMovdLoad(const Register& r, const IndirectOperand& m);
// MOVD xmm, r32 / MOVQ xmm, r64 and back, by the general register's size.
void EmitMovdFromGpr(const Register& xmm, const Register& gpr);
void EmitMovdToGpr(const Register& gpr, const Register& xmm);
void EmitMovmskps(const Register& gpr, const Register& xmm);
void EmitPmovmskb(const Register& gpr, const Register& xmm);
void EmitLdmxcsr(const IndirectOperand& m32);
// C5 F8 77, whatever UseAvx says.
void EmitVzeroupper();

}  // namespace x86Emitter
