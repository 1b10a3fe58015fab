/*
 * Writes general-register instructions at the thread's EmitPtr. The usual path is the 66 prefix
 * for 16-bit operands, REX, an opcode whose low bit tells byte from wider operands, ModRM, and
 * then any immediate. That order is binding, because REX works only directly before the opcode,
 * and a RIP-relative operand must know how many immediate bytes follow it. EmitMovRegImm64 hands
 * values that fit 32 bits to EmitMovRegImm, which in turn uses the XOR form for zero.
 */
#include "common/emitter/general_forms.h"

#include "common/emitter/emit_buffer.h"
#include "common/emitter/encoding.h"

namespace x86Emitter {

namespace {

// Opcode bit 0: 0 for byte operands, 1 otherwise.
u8 WideBit(s32 size) { return size == 1 ? 0 : 1; }

}  // namespace

void EmitAluRegImm(const AluOp& op, const Register& r, s32 imm) {
  EmitOperandSizePrefix(r.size);
  EmitRexReg(r);
  // 83 sign-extends its imm8, so -1 fits as FF. Byte registers gain nothing from it, as their
  // ordinary form already has a one-byte immediate.
  if (r.size != 1 && FitsS8(imm)) {
    Write8(0x83);
    EmitModRMDigitReg(op.code, r);
    Write8(static_cast<u8>(imm));
    return;
  }
  if (r.number == 0) {  // al, ax, eax, rax: the accumulator form, no ModRM
    // CMP with eax gives 7 * 8 + 4 + 1 = 0x3D, one byte shorter than 81 with ModRM.
    Write8(static_cast<u8>(op.code * 8 + 4 + WideBit(r.size)));
  } else {
    Write8(static_cast<u8>(0x80 + WideBit(r.size)));
    EmitModRMDigitReg(op.code, r);
  }
  WriteImm(r.size, imm);
}

void EmitAluMemImm(const AluOp& op, const IndirectOperand& m, s32 imm) {
  if (m.operandSize == 1) {
    EmitRexMem(m);
    Write8(0x80);
    EmitModRMMem(op.code, m, 1);
    Write8(static_cast<u8>(imm));
    return;
  }
  EmitOperandSizePrefix(m.operandSize);
  EmitRexMem(m);
  if (FitsS8(imm)) {
    Write8(0x83);
    EmitModRMMem(op.code, m, 1);
    Write8(static_cast<u8>(imm));
    return;
  }
  Write8(0x81);
  // The count given here must equal what WriteImm writes next, 2 or 4 bytes, or a RIP-relative
  // operand would miss its target.
  EmitModRMMem(op.code, m, ImmBytes(m.operandSize));
  WriteImm(m.operandSize, imm);
}

// Uses the "r/m, reg" direction, so src goes into ModRM.reg and dest into rm: ADD ecx, edx is 01
// D1.
void EmitAluRegReg(const AluOp& op, const Register& dest, const Register& src) {
  EmitOperandSizePrefix(dest.size);
  EmitRexRegReg(src, dest);
  Write8(static_cast<u8>(op.code * 8 + WideBit(dest.size)));
  EmitModRMRegReg(src, dest);
}

void EmitAluMemReg(const AluOp& op, const IndirectOperand& m, const Register& r) {
  EmitOperandSizePrefix(r.size);
  EmitRexRegMem(r, m);
  Write8(static_cast<u8>(op.code * 8 + WideBit(r.size)));
  EmitModRMRegMem(r, m, 0);
}

// The added 2 is the direction bit that makes memory the source: CMP ecx, [m] is 3B, while CMP
// [m], ecx is 39.
void EmitAluRegMem(const AluOp& op, const Register& r, const IndirectOperand& m) {
  EmitOperandSizePrefix(r.size);
  EmitRexRegMem(r, m);
  Write8(static_cast<u8>(op.code * 8 + 2 + WideBit(r.size)));
  EmitModRMRegMem(r, m, 0);
}

// The count is written unmasked; the processor uses its low 5 bits, or 6 for 8-byte registers.
void EmitShiftRegImm(const ShiftOp& op, const Register& r, u8 count) {
  if (count == 0) return;
  EmitOperandSizePrefix(r.size);
  EmitRexReg(r);
  if (count == 1) {
    Write8(static_cast<u8>(0xD0 + WideBit(r.size)));
    EmitModRMDigitReg(op.code, r);
    return;
  }
  Write8(static_cast<u8>(0xC0 + WideBit(r.size)));
  EmitModRMDigitReg(op.code, r);
  Write8(count);
}

void EmitUnaryReg(const UnaryOp& op, const Register& r) {
  EmitOperandSizePrefix(r.size);
  EmitRexReg(r);
  Write8(static_cast<u8>(0xF6 + WideBit(r.size)));
  EmitModRMDigitReg(op.code, r);
}

void EmitMovRegReg(const Register& dest, const Register& src) {
  // A 32-bit move onto itself would clear the upper half of the register. Since it is dropped,
  // this function can't be used for that.
  if (dest.size == src.size && dest.number == src.number) return;
  EmitOperandSizePrefix(src.size);
  EmitRexRegReg(src, dest);
  Write8(static_cast<u8>(0x88 + WideBit(src.size)));
  EmitModRMRegReg(src, dest);
}

void EmitMovRegMem(const Register& r, const IndirectOperand& m) {
  EmitOperandSizePrefix(r.size);
  EmitRexRegMem(r, m);
  Write8(static_cast<u8>(0x8A + WideBit(r.size)));
  EmitModRMRegMem(r, m, 0);
}

void EmitMovMemReg(const IndirectOperand& m, const Register& r) {
  EmitOperandSizePrefix(r.size);
  EmitRexRegMem(r, m);
  Write8(static_cast<u8>(0x88 + WideBit(r.size)));
  EmitModRMRegMem(r, m, 0);
}

void EmitMovMemImm(const IndirectOperand& m, s32 imm) {
  EmitOperandSizePrefix(m.operandSize);
  EmitRexMem(m);
  Write8(m.operandSize == 1 ? 0xC6 : 0xC7);
  EmitModRMMem(0, m, ImmBytes(m.operandSize));
  WriteImm(m.operandSize, imm);
}

void EmitMovRegImm(const Register& r, s64 v, bool keepFlags) {
  // Writing a 32-bit register clears bits 32 to 63, so the shorter 32-bit view serves zero and
  // unsigned values.
  const Register t = r.size == 8 ? r.Resized(4) : r;
  if (v == 0 && !keepFlags) {
    EmitAluRegReg(XOR, t, t);
    return;
  }
  // 0xFFFFFFFF into rax is B8 with four bytes, 5 in all, while -1 falls through to the 7-byte C7
  // form. Registers below 8 bytes take this branch for any v, and only its low bytes are written.
  if ((v >= 0 && v <= 0xFFFFFFFFLL) || r.size != 8) {
    EmitOperandSizePrefix(t.size);
    EmitRexReg(t);  // B (or a bare REX for spl-dil); no W at 32 bits
    Write8(static_cast<u8>((t.size == 1 ? 0xB0 : 0xB8) + t.Low3()));
    WriteImm(t.size, static_cast<s32>(v));
    return;
  }
  EmitRexReg(r);
  Write8(0xC7);
  EmitModRMDigitReg(0, r);
  Write32(static_cast<u32>(v));
}

void EmitMovRegImm64(const Register& r, u64 v, bool keepFlags) {
  const s64 sv = static_cast<s64>(v);
  // Both ranges are tested: 0x80000000 fits only unsigned, all ones fits only as -1, and
  // 0x100000000 fits neither. In this branch r must be an 8-byte register, because without REX.W
  // the processor reads only four immediate bytes and runs the rest as code.
  if (v > 0xFFFFFFFFULL && !FitsS32(sv)) {
    EmitRexReg(r);
    Write8(static_cast<u8>(0xB8 + r.Low3()));
    Write64(v);
    return;
  }
  EmitMovRegImm(r, sv, keepFlags);
}

// No 66 prefix is written: the opcode itself fixes the 16-bit source, and 66 would narrow the
// destination.
void EmitMovExtendMem(const ExtendOp& op, const Register& r, const IndirectOperand& m16) {
  EmitRexRegMem(r, m16);
  EmitEscapedOpcode(0, op.signExtend ? 0xBF : 0xB7);
  EmitModRMRegMem(r, m16, 0);
}

void EmitMovExtendReg(const ExtendOp& op, const Register& dest, const Register& src16) {
  EmitRexRegReg(dest, src16);
  EmitEscapedOpcode(0, op.signExtend ? 0xBF : 0xB7);
  EmitModRMRegReg(dest, src16);
}

void EmitMovsxdMem(const Register& r64, const IndirectOperand& m32) {
  // Resizing to 8 forces REX.W, without which opcode 63 does not widen to 64 bits.
  EmitRexRegMem(r64.Resized(8), m32);
  Write8(0x63);
  EmitModRMRegMem(r64, m32, 0);
}

void EmitMovsxdReg(const Register& dest64, const Register& src32) {
  EmitRexRegReg(dest64.Resized(8), src32);
  Write8(0x63);
  EmitModRMRegReg(dest64, src32);
}

// Opcode 0x1738 is written as 0F 38 17. A caller that needs REX passes prefix 0 and writes the
// prefix before the REX, since a REX followed by a legacy prefix is ignored.
void EmitEscapedOpcode(u8 prefix, u16 opcode) {
  if (prefix != 0) Write8(prefix);
  Write8(0x0F);
  const u8 low = static_cast<u8>(opcode);
  Write8(low);
  if (low == 0x38 || low == 0x3A) Write8(static_cast<u8>(opcode >> 8));
}

}  // namespace x86Emitter
