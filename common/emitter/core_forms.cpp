/*
 * Emits push, pop, ret, inc/dec, test and address loads as x86-64 machine code. Each form writes
 * its bytes in instruction order: size prefix, REX, opcode, ModRM, immediate. The address loads
 * first look for a plainer mov, add or shift and fall back to LEA.
 */
#include "common/emitter/core_forms.h"

#include "common/emitter/emit_buffer.h"
#include "common/emitter/encoding.h"
#include "common/emitter/general_forms.h"

namespace x86Emitter {

namespace {

// Byte forms have the even opcode and wider forms the next one, so 0xF6 becomes 0xF7.
u8 WideBit(s32 size) { return size == 1 ? 0 : 1; }

void EmitPushPop(u8 opcode, const Register& r) {
  // Push and pop are 64-bit without REX.W; only r8-r15 need a prefix. Pushing r12 gives 41 54.
  if (r.IsExtended()) Write8(0x41);
  Write8(static_cast<u8>(opcode + r.Low3()));
}

bool SameNumber(const Register& a, const Register& b) { return a.number == b.number; }

}  // namespace

void EmitPush(const Register& r64) { EmitPushPop(0x50, r64); }
void EmitPop(const Register& r64) { EmitPushPop(0x58, r64); }
void EmitRet() { Write8(0xC3); }

void EmitIncDec(bool decrement, const Register& r) {
  // The 0x66 prefix has to precede REX, which must sit directly before the opcode.
  EmitOperandSizePrefix(r.size);
  EmitRexReg(r);
  Write8(static_cast<u8>(0xFE + WideBit(r.size)));
  EmitModRMDigitReg(decrement ? 1 : 0, r);
}

void EmitTestMemImm(const IndirectOperand& m, s32 imm) {
  EmitOperandSizePrefix(m.operandSize);
  EmitRexMem(m);
  Write8(static_cast<u8>(0xF6 + WideBit(m.operandSize)));
  // A RIP-relative displacement counts from the instruction's end, so the size of the immediate
  // still to come matters here.
  EmitModRMMem(0, m, ImmBytes(m.operandSize));
  WriteImm(m.operandSize, imm);
}

void EmitTestRegImm(const Register& r, s32 imm) {
  EmitOperandSizePrefix(r.size);
  EmitRexReg(r);
  // The accumulator has a short form without a ModRM byte.
  if (r.number == 0) {
    Write8(static_cast<u8>(0xA8 + WideBit(r.size)));
  } else {
    Write8(static_cast<u8>(0xF6 + WideBit(r.size)));
    EmitModRMDigitReg(0, r);
  }
  WriteImm(r.size, imm);
}

// MOV and LEA leave the flags alone but ADD and SHL change them, so those shortcuts are taken only
// when preserveFlags is false. The scale is a shift count: 3 means times 8.
void EmitLea(const Register& t, const IndirectOperand& operand, bool preserveFlags) {
  IndirectOperand m = operand;
  if (!m.base.IsNone() && m.index.IsNone()) {  // a base alone is the same address as a lone register
    m.index = m.base;
    m.base = NoRegister;
    m.scale = 0;
  }
  const bool hasBase = !m.base.IsNone();
  const bool hasIndex = !m.index.IsNone();
  const s64 d = m.displacement;

  if (!hasBase && !hasIndex) {
    if (FitsS32(d)) {
      EmitMovRegImm(t, d, preserveFlags);
      return;
    }
  } else if (!hasBase && m.scale == 0) {
    if (d == 0) {
      EmitMovRegReg(t, m.index.Resized(t.size));
      return;
    }
    if (!preserveFlags && FitsS32(d)) {
      EmitMovRegReg(t, m.index.Resized(t.size));
      EmitAluRegImm(ADD, t, static_cast<s32>(d));
      return;
    }
  } else if (!hasBase) {
    if (d == 0 && !preserveFlags) {
      EmitMovRegReg(t, m.index);
      EmitShiftRegImm(SHL, t, static_cast<u8>(m.scale));
      return;
    }
  } else if (m.scale == 0) {
    // x86 cannot encode rsp as an index, so 4 in both places means rsp alone, not twice rsp.
    const bool rspAlone = m.base.number == 4 && m.index.number == 4;
    if (rspAlone) {
      if (d == 0) {
        EmitMovRegReg(t, rsp.Resized(t.size));
        return;
      }
      if (!preserveFlags) {
        EmitMovRegReg(t, rsp.Resized(t.size));
        EmitAluRegImm(ADD, t, static_cast<s32>(d));
        return;
      }
    } else if (d == 0 && !preserveFlags) {
      // Moving the base into t first would overwrite the index when t is
      // the index: then t already holds the index and only the base is added.
      if (SameNumber(t, m.index) && !SameNumber(t, m.base)) {
        EmitAluRegReg(ADD, t, m.base.Resized(t.size));
      } else {
        EmitMovRegReg(t, m.base.Resized(t.size));
        EmitAluRegReg(ADD, t, m.index.Resized(t.size));
      }
      return;
    }
  }
  EmitRexRegMem(t, m);
  Write8(0x8D);
  EmitModRMRegMem(t, m, 0);
}

void EmitLoadPointer(const Register& dest, const void* pointer) {
  const u8* base = BaseAddress;
  const bool baseRelative = base != nullptr && dest.number != BaseRegister.number;
  // A RIP-relative LEA takes 7 bytes (REX, opcode, ModRM, four of displacement), and its distance
  // counts from the next instruction.
  const bool ripReaches = FitsS32(Distance(EmitPtr + 7, pointer));
  const bool baseReaches = baseRelative && FitsS32(Distance(base, pointer));
  if (!ripReaches && !baseReaches) {
    EmitMovRegImm64(dest, reinterpret_cast<u64>(pointer), false);
    return;
  }
  const IndirectOperand target = IndirectOperand::Absolute(pointer);
  if (dest.number == BaseRegister.number && base != nullptr) {
    // rbx must never be addressed relative to itself.
    BaseAddress = nullptr;
    EmitLea(dest, target, false);
    // Restored at once, as later emits share this global.
    BaseAddress = base;
    return;
  }
  EmitLea(dest, target, false);
}

}  // namespace x86Emitter
