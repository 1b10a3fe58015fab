// The encoders for prefixes, REX, VEX, ModRM, SIB and displacements.
//
// Order in every instruction: 66/F3/F2, REX or VEX, opcode (with its 0F
// escapes), ModRM, SIB, displacement, immediate.
//
//   REX:  0100WRXB, written when it differs from 0x40, or bare (0x40) when an
//         operand is spl, bpl, sil or dil, whichever ModRM field holds it.
//   VEX2: [C5][~R.~vvvv.L.pp]              when W = 0, map 0F, no X or B
//   VEX3: [C4][~R.~X.~B.mmmmm][W.~vvvv.L.pp]
//   ModRM: mod(2) reg(3) rm(3);  SIB: scale(2) index(3) base(3)
#pragma once

#include "common/emitter/emit_buffer.h"
#include "common/emitter/operands.h"
#include "common/emitter/registers.h"
#include "common/emitter/simd_descriptor.h"
#include "common/types.h"

namespace x86Emitter {

// REX of one register in ModRM.rm (W by its size 8).
void EmitRexReg(const Register& rm);
// REX of a memory operand whose ModRM.reg is an opcode extension (W by the
// operand size 8).
void EmitRexMem(const IndirectOperand& m);
// REX of two registers (W when either is 8 bytes).
void EmitRexRegReg(const Register& reg, const Register& rm);
// REX of a register and a memory operand (W when either is 8 bytes).
void EmitRexRegMem(const Register& reg, const IndirectOperand& m);

// REX of the legacy SIMD forms: W only by descriptor bits 22 (reg operand 8
// bytes) and 23 (rm operand or memory 8 bytes); the one-register form looks
// at bit 23 only.
void EmitSseRexRegReg(SIMDDescriptor d, const Register& reg, const Register& rm);
void EmitSseRexRegMem(SIMDDescriptor d, const Register& reg, const IndirectOperand& m);
void EmitSseRexReg(SIMDDescriptor d, const Register& rm);

// VEX prefix, opcode byte and ModRM (with SIB and displacement).
void EmitVexRegReg(SIMDDescriptor d, const Register& dest, s32 vvvv, const Register& rm);
void EmitVexRegMem(SIMDDescriptor d, const Register& dest, s32 vvvv, const IndirectOperand& m, s32 trailingImmBytes);
void EmitVexDigitReg(SIMDDescriptor d, s32 digit, s32 vvvv, const Register& rm);

u8* EmitModRMRegReg(const Register& reg, const Register& rm);
void EmitModRMDigitReg(s32 digit, const Register& rm);
void EmitModRMRegMem(const Register& reg, const IndirectOperand& m, s32 trailingImmBytes);
// ModRM, SIB and displacement of m with reg field g. trailingImmBytes counts
// the immediate bytes the caller writes after the displacement, from whose
// end a RIP-relative displacement is measured.
void EmitModRMMem(s32 g, const IndirectOperand& m, s32 trailingImmBytes);
// An operand without registers, first match wins: [rbx + disp8] near
// BaseAddress, RIP-relative, [rbx + disp32], [disp32] with SIB 0x25 for a
// sign-extended 32-bit address. Any other address cannot be encoded and is
// an invariant failure.
void EmitAbsoluteModRM(s32 g, s64 address, s32 trailingImmBytes);

// 66 for 16-bit operands.
inline void EmitOperandSizePrefix(s32 size) {
  if (size == 2) Write8(0x66);
}

}  // namespace x86Emitter
