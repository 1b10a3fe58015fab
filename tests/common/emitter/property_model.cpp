/*
 * ExpectedInstructions resolves the form's memory operand against the buffer, then one switch
 * turns the form into a list of mnemonics with operands, destination first. The helpers build
 * operands, and SimdBinary covers the register-only three-operand operations, where the legacy
 * encoding may need a copy ahead of the operation. An empty list is a real answer: the call must
 * emit no bytes. CheckWithDisassembler walks the list in order, so copies and loads have to stand
 * before the operation that uses them.
 */
#include "tests/common/emitter/property_model.h"

namespace emitter_property {

using namespace x86Emitter;

namespace {

using Op = ExpectedOperand;
using Insn = ExpectedInstruction;

Op R(const Register& r) { return {Op::Type::Reg, r, {}, 0}; }
Op I(s64 value) { return {Op::Type::Imm, NoRegister, {}, value}; }

// Puts the operand into the shape the decoder reports. For an absolute operand the displacement
// field holds the whole address. With checkSize an operandSize of 4 becomes 32 bits; without it
// bits stays 0 and the size goes unchecked.
Op M(const IndirectOperand& m, bool checkSize) {
  ExpectedMemory e;
  e.bits = checkSize ? m.operandSize * 8 : 0;
  if (m.IsAbsolute()) {
    e.absolute = true;
    e.address = m.displacement;
    return {Op::Type::Mem, NoRegister, e, 0};
  }
  e.displacement = m.displacement;
  // Index number 4 in a SIB byte means no index, so such an operand must decode with its base
  // alone. Register 12 shares the low three bits but remains a usable index.
  const bool noIndex = m.index.IsNone() || m.index.number == 4;
  // A lone register held in index with scale 0 decodes as a base. With a nonzero scale it stays an
  // index: scale 3 gives a factor of 8 and no base.
  if (m.base.IsNone() && m.scale == 0) {
    e.base = m.index;  // one register
  } else if (m.base.IsNone()) {
    e.index = m.index;
    e.scale = 1 << m.scale;
  } else {
    e.base = m.base;
    if (!noIndex) {
      e.index = m.index;
      e.scale = 1 << m.scale;
    }
  }
  return {Op::Type::Mem, NoRegister, e, 0};
}

// Indexed by the form's op, so the order is part of the contract with MakeForms and EmitForm: op 3
// is sub here. It is not the x86 opcode order, which has adc and sbb after or.
const char* const kAluNames[6] = {"add", "or", "and", "sub", "xor", "cmp"};
const char* const kShiftNames[3] = {"shl", "shr", "sar"};

std::string Simd(bool avx, const char* name) { return avx ? std::string("v") + name : name; }

// Compares numbers only, so registers of different sizes count as the same one.
bool Same(const Register& a, const Register& b) { return a.number == b.number; }

// dst = src1 op src2 for a three-operand SIMD operation (with an optional
// immediate), in either encoding.
std::vector<Insn> SimdBinary(bool avx, const char* name, const char* copy, bool commutative, const Register& d,
                             const Register& s1, const Register& s2, const Op* imm) {
  std::vector<Insn> out;
  if (avx) {
    Insn insn{Simd(true, name), {R(d), R(s1), R(s2)}, commutative};
    if (imm) insn.operands.push_back(*imm);
    out.push_back(insn);
    return out;
  }
  // The legacy form overwrites its first operand, so s1 has to be in d beforehand. For d=1, s1=2,
  // s2=1 a commutative operation swaps its sources and needs no copy; copying s1 into d would
  // destroy s2 before it is read.
  Register first = s1, second = s2;
  if (!Same(d, s1) && Same(d, s2) && commutative) std::swap(first, second);
  if (!Same(d, first)) out.push_back({copy, {R(d), R(first)}});
  Insn insn{name, {R(d), R(second)}};
  if (imm) insn.operands.push_back(*imm);
  out.push_back(insn);
  return out;
}

// The register's size decides: address 0x1010 is aligned for a 16-byte register but not for a
// 32-byte one.
bool AlignedFor(const IndirectOperand& m, const Register& r) { return m.IsAbsolute() && m.displacement % r.size == 0; }

}  // namespace

// The buffer must be the one the form was emitted into, because near addresses and the base are
// computed from it.
std::vector<ExpectedInstruction> ExpectedInstructions(const Form& f, u8* buffer) {
  const EmitContext context{buffer, BaseFor(f, buffer)};
  const IndirectOperand m = Resolve(f.mem, context);
  const Register r1 = f.r1, r2 = f.r2, r3 = f.r3;
  const bool avx = f.avx;
  switch (f.kind) {
    case Kind::MovRR:
      if (r1 == r2) return {};
      return {{"mov", {R(r1), R(r2)}}};
    case Kind::MovRM: return {{"mov", {R(r1), M(m, true)}}};
    case Kind::MovMR: return {{"mov", {M(m, true), R(r1)}}};
    case Kind::MovMI: return {{"mov", {M(m, true), I(f.imm)}}};
    case Kind::MovRI:
    case Kind::MovRI64: {
      const u64 v = static_cast<u64>(f.imm);
      // A nonzero op rules out the xor form for zero; xor writes the flags, mov does not.
      const bool keep = f.op != 0;
      const bool fitsSigned = FitsS32(f.imm);
      if (f.kind == Kind::MovRI64 && v > 0xFFFFFFFFull && !fitsSigned) {
        return {{"mov", {R(r1), I(f.imm)}}};
      }
      // Writing a 32-bit register clears the upper half of the 64-bit one, so values up to
      // 0xFFFFFFFF are expected in the 32-bit register: 5 into a 64-bit register gives a 32-bit
      // mov. An immediate of -1 is above that limit as unsigned and keeps the 64-bit register.
      const Register t = r1.size == 8 ? r1.Resized(4) : r1;
      if (v == 0 && !keep) return {{"xor", {R(t), R(t)}}};
      if (v <= 0xFFFFFFFFull || r1.size != 8) return {{"mov", {R(t), I(f.imm)}}};
      return {{"mov", {R(r1), I(f.imm)}}};
    }
    case Kind::AluRI: return {{kAluNames[f.op], {R(r1), I(f.imm)}}};
    case Kind::AluMI: return {{kAluNames[f.op], {M(m, true), I(f.imm)}}};
    case Kind::AluRR: return {{kAluNames[f.op], {R(r1), R(r2)}}};
    case Kind::AluMR: return {{kAluNames[f.op], {M(m, true), R(r1)}}};
    case Kind::AluRM: return {{kAluNames[f.op], {R(r1), M(m, true)}}};
    case Kind::Shift:
      // A shift by zero changes nothing and must emit nothing.
      if (f.imm == 0) return {};
      return {{kShiftNames[f.op], {R(r1), I(f.imm)}}};
    case Kind::Unary: return {{"not", {R(r1)}}};
    case Kind::ExtRM: return {{f.op ? "movsx" : "movzx", {R(r1), M(m, true)}}};
    case Kind::ExtRR: return {{f.op ? "movsx" : "movzx", {R(r1), R(r2)}}};
    case Kind::MovsxdRM: return {{"movsxd", {R(r1), M(m, true)}}};
    case Kind::MovsxdRR: return {{"movsxd", {R(r1), R(r2)}}};
    case Kind::IncDec: return {{f.op ? "dec" : "inc", {R(r1)}}};
    case Kind::TestRI: return {{"test", {R(r1), I(f.imm)}}};
    case Kind::TestMI: return {{"test", {M(m, true), I(f.imm)}}};
    case Kind::Push: return {{"push", {R(r1)}}};
    case Kind::Pop: return {{"pop", {R(r1)}}};
    case Kind::JumpReg: return {{f.op ? "jmp" : "call", {R(r1)}}};
    case Kind::JumpMem: return {{f.op ? "jmp" : "call", {M(m, true)}}};
    case Kind::Simd3: {
      const SimdOp& op = kSimdOps[f.op];
      const Op imm = I(f.imm);
      return SimdBinary(avx, op.name, op.copy, op.commutative, r1, r2, r3, op.withImm ? &imm : nullptr);
    }
    // A memory operand can only be the last source in either encoding. The VEX form therefore has
    // one possible order, and sourcesInEitherOrder stays false.
    case Kind::Simd3Mem: {
      const SimdOp& op = kSimdOps[f.op];
      std::vector<Insn> out;
      Insn insn{Simd(avx, op.name), {R(r1)}};
      if (avx) {
        insn.operands.push_back(R(r2));
        insn.operands.push_back(M(m, false));
      } else if (op.commutative && !Same(r1, r2)) {
        // r1 = [m] op r2: the memory operand is loaded first.
        out.push_back({"movaps", {R(r1), M(m, false)}});
        insn.operands.push_back(R(r2));
      } else {
        // When r1 already holds the first source, no copy is expected and the operation reads
        // memory directly.
        if (!Same(r1, r2)) out.push_back({op.copy, {R(r1), R(r2)}});
        insn.operands.push_back(M(m, false));
      }
      if (op.withImm) insn.operands.push_back(I(f.imm));
      out.push_back(insn);
      return out;
    }
    case Kind::ShiftImm: {
      const char* name = f.op ? "psrad" : "psrld";
      if (avx) return {{Simd(true, name), {R(r1), R(r2), I(f.imm)}}};
      std::vector<Insn> out;
      // The legacy shift works in place, so the source is copied first unless it is already the
      // destination.
      if (!Same(r1, r2)) out.push_back({"movdqa", {R(r1), R(r2)}});
      out.push_back({name, {R(r1), I(f.imm)}});
      return out;
    }
    case Kind::MoveLoad:
    case Kind::MoveStore: {
      // The MOVAPS set is aligned everywhere; the MOVUPS set only for an
      // absolute operand on a multiple of the register's size.
      const bool aligned = f.op == 0 || AlignedFor(m, r1);
      const std::string name = Simd(avx, aligned ? "movaps" : "movups");
      if (f.kind == Kind::MoveLoad) return {{name, {R(r1), M(m, false)}}};
      return {{name, {M(m, false), R(r1)}}};
    }
    case Kind::MoveXmm:
      if (r1 == r2) return {};
      return {{Simd(avx, "movaps"), {R(r1), R(r2)}}};
    case Kind::MovssReg:
      // Merging the low lane of a register into itself yields that register, so the whole
      // operation becomes a plain copy, or nothing when the destination is the same too.
      if (Same(r2, r3)) {
        if (r1 == r2) return {};
        return {{Simd(avx, "movaps"), {R(r1), R(r2)}}};
      }
      return SimdBinary(avx, "movss", "movaps", false, r1, r2, r3, nullptr);
    // r2 is the general-purpose register in this kind and the next two: the source here, the
    // destination there. Its size of 8 selects movq.
    case Kind::MovdFrom: return {{Simd(avx, r2.size == 8 ? "movq" : "movd"), {R(r1), R(r2)}}};
    case Kind::MovdTo: return {{Simd(avx, r2.size == 8 ? "movq" : "movd"), {R(r2), R(r1)}}};
    case Kind::Movmskps: return {{Simd(avx, "movmskps"), {R(r2), R(r1)}}};
    case Kind::CmpPS: {
      // The predicate travels in op, not in imm as for the other immediates, and is expected as an
      // explicit third operand of the legacy instruction.
      const Op pred = I(f.op);
      return SimdBinary(avx, "cmpps", "movaps", false, r1, r2, r3, &pred);
    }
    case Kind::Shufps: {
      const Op imm = I(f.imm);
      return SimdBinary(avx, "shufps", "movaps", false, r1, r2, r3, &imm);
    }
    case Kind::Insertps: {
      const Op imm = I(f.imm);
      return SimdBinary(avx, "insertps", "movaps", false, r1, r2, r3, &imm);
    }
    case Kind::ExtractpsMem: return {{Simd(avx, "extractps"), {M(m, false), R(r1), I(f.imm)}}};
    case Kind::Pshufd: return {{Simd(avx, "pshufd"), {R(r1), R(r2), I(f.imm)}}};
  }
  return {};
}

}  // namespace emitter_property
