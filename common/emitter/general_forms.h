// General-register instruction forms: the group-1 ALU operations, shifts by
// an immediate, group-3 unary operations, MOV between registers, memory and
// immediates, MOVZX/MOVSX from 16 bits and MOVSXD.
//
// Every form favours the shorter encoding: the imm8 forms 83, C0 and D0, the
// accumulator forms of group 1, XOR for a zero, a 32-bit MOV for any value
// that fits 32 unsigned bits. Moves between identical registers and shifts
// by 0 write nothing. Nothing is validated.
#pragma once

#include "common/emitter/operands.h"
#include "common/emitter/registers.h"
#include "common/types.h"

namespace x86Emitter {

// Operation objects: the byte goes into ModRM.reg (or into the opcode of the
// group-1 register and memory forms).
struct AluOp {
  u8 code;
};
struct ShiftOp {
  u8 code;
};
struct UnaryOp {
  u8 code;
};
struct ExtendOp {
  u8 signExtend;  // 0 MOVZX, 1 MOVSX
};

inline constexpr AluOp ADD{0}, OR{1}, AND{4}, SUB{5}, XOR{6}, CMP{7};
inline constexpr ShiftOp SHL{4}, SHR{5}, SAR{7};
inline constexpr UnaryOp NOT{2};
inline constexpr ExtendOp ZeroExtend{0}, SignExtend{1};

void EmitAluRegImm(const AluOp& op, const Register& r, s32 imm);
void EmitAluMemImm(const AluOp& op, const IndirectOperand& m, s32 imm);
void EmitAluRegReg(const AluOp& op, const Register& dest, const Register& src);
void EmitAluMemReg(const AluOp& op, const IndirectOperand& m, const Register& r);
void EmitAluRegMem(const AluOp& op, const Register& r, const IndirectOperand& m);
void EmitShiftRegImm(const ShiftOp& op, const Register& r, u8 count);
void EmitUnaryReg(const UnaryOp& op, const Register& r);

void EmitMovRegReg(const Register& dest, const Register& src);
void EmitMovRegMem(const Register& r, const IndirectOperand& m);
void EmitMovMemReg(const IndirectOperand& m, const Register& r);
void EmitMovMemImm(const IndirectOperand& m, s32 imm);
// v within the signed or the unsigned 32-bit range. Zero becomes XOR (which
// changes the flags) unless keepFlags; a value of 0..0xFFFFFFFF is a 32-bit
// MOV (clearing the upper half of a 64-bit register); a negative value into
// a 64-bit register is the sign-extended C7 form.
void EmitMovRegImm(const Register& r, s64 v, bool keepFlags);
// Any 64-bit value: MOV r64, imm64 when it fits neither 32-bit range.
void EmitMovRegImm64(const Register& r, u64 v, bool keepFlags);

// MOVZX / MOVSX of a 16-bit source into a 32- or 64-bit register.
void EmitMovExtendMem(const ExtendOp& op, const Register& r, const IndirectOperand& m16);
void EmitMovExtendReg(const ExtendOp& op, const Register& dest, const Register& src16);
void EmitMovsxdMem(const Register& r64, const IndirectOperand& m32);
void EmitMovsxdReg(const Register& dest64, const Register& src32);

// [prefix] 0F, then both opcode bytes (low first) when the low byte is 38 or
// 3A, else only the low byte.
void EmitEscapedOpcode(u8 prefix, u16 opcode);

}  // namespace x86Emitter
