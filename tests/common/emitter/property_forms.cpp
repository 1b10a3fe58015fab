/*
 * Draws pseudo-random instruction forms from a seed and turns a form into machine code through the
 * emitter. MakeForms passes one generator through MakeForm, whose switch fills the operands a kind
 * needs. EmitForm later resolves the memory operand against the caller's buffer and calls the
 * matching emitter function. A form stores offsets from the buffer or base instead of process
 * addresses, so one list can be emitted at different places. The checked bytes are matched by
 * position, so adding, removing or reordering a draw changes the forms that follow it.
 */
#include "tests/common/emitter/property_forms.h"

#include <cstdio>

namespace emitter_property {

using namespace x86Emitter;

// A form keeps a row's index, so reordering rows changes what a given seed produces. The first
// flag marks rows whose sources may be swapped. ADDSS is false where ADDPS is true because a
// scalar operation takes its upper lanes from the first source. The number is the memory operand's
// size in bytes, and the last flag says an immediate byte follows.
const SimdOp kSimdOps[] = {
    {&PAND, "pand", "movdqa", true, 16, false},
    {&PANDN, "pandn", "movdqa", false, 16, false},
    {&POR, "por", "movdqa", true, 16, false},
    {&PXOR, "pxor", "movdqa", true, 16, false},
    {&PCMPEQD, "pcmpeqd", "movdqa", true, 16, false},
    {&PCMPGTD, "pcmpgtd", "movdqa", false, 16, false},
    {&PMINSD, "pminsd", "movdqa", true, 16, false},
    {&PMINUD, "pminud", "movdqa", true, 16, false},
    {&PACKSSWB, "packsswb", "movdqa", false, 16, false},
    {&PBLENDW, "pblendw", "movdqa", false, 16, true},
    {&BLENDPS, "blendps", "movaps", false, 16, true},
    {&DPPS, "dpps", "movaps", true, 16, true},
    {&SQRTSS, "sqrtss", "movaps", false, 4, false},
    {&MINPS, "minps", "movaps", false, 16, false},
    {&MINPD, "minpd", "movapd", false, 16, false},
    {&MINSS, "minss", "movaps", false, 4, false},
    {&MAXPS, "maxps", "movaps", false, 16, false},
    {&MAXSS, "maxss", "movaps", false, 4, false},
    {&ANDPS, "andps", "movaps", true, 16, false},
    {&ORPS, "orps", "movaps", true, 16, false},
    {&XORPS, "xorps", "movaps", true, 16, false},
    {&ADDPS, "addps", "movaps", true, 16, false},
    {&ADDSS, "addss", "movaps", false, 4, false},
    {&SUBPS, "subps", "movaps", false, 16, false},
    {&SUBSS, "subss", "movaps", false, 4, false},
    {&MULPS, "mulps", "movaps", true, 16, false},
    {&MULSS, "mulss", "movaps", false, 4, false},
    {&DIVSS, "divss", "movaps", false, 4, false},
};
// Used as the modulus when a row is drawn, so adding a row also changes which rows the existing
// seed selects.
const u32 kSimdOpCount = sizeof(kSimdOps) / sizeof(kSimdOps[0]);

namespace {

// splitmix64: the same numbers on every compiler and library.
class Random {
 public:
  explicit Random(u64 seed) : state_(seed) {}
  // The state advances by an odd constant before mixing, so a zero seed works too. Unsigned
  // overflow wraps and is part of the algorithm.
  u64 Next() {
    u64 z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1 and uses one draw. n must not be zero, since it is a divisor.
  u32 Below(u32 n) { return static_cast<u32>(Next() % n); }
  // Chance(25) is true for the draws 0 to 24 out of 0 to 99.
  bool Chance(u32 percent) { return Below(100) < percent; }

 private:
  // The generator's whole state. Helpers take Random by reference, because a copy would hand out
  // the same numbers again.
  u64 state_;
};

constexpr s32 kGprSizes[] = {1, 2, 4, 8};

// A general register of a size. Byte registers come from the set that
// works next to any other operand (no ah-bh).
Register Gpr(Random& rng, s32 size) {
  if (size != 1) return {size, static_cast<s32>(rng.Below(16))};
  // Leaves out 4 to 7, which LegacyByte can return for ah-bh. The table has sixteen entries to
  // match Below(16).
  static constexpr s32 kBytes[] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23};
  return {1, kBytes[rng.Below(16)]};
}

// ah-bh and al-bl: the byte registers of the encodings without REX.
Register LegacyByte(Random& rng) { return {1, static_cast<s32>(rng.Below(8))}; }

Register Xmm(Random& rng) { return {16, static_cast<s32>(rng.Below(16))}; }

// Mixes no displacement, the signed byte range -128 to 127, any signed 32-bit value, and multiples
// of 4 up to 0x3FFC. Every result fits the 32-bit displacement field of an x86 address.
s64 Displacement(Random& rng) {
  switch (rng.Below(4)) {
    case 0: return 0;
    case 1: return static_cast<s64>(rng.Below(256)) - 128;
    case 2: return static_cast<s64>(static_cast<s32>(rng.Next()));
    default: return static_cast<s64>(rng.Below(0x1000)) * 4;
  }
}

MemSpec Memory(Random& rng, s32 size, BaseMode base) {
  MemSpec m;
  m.size = size;
  // Choice 5 needs a base address. BaseFor returns null for BaseMode::None, so that mode draws
  // only 0 to 4.
  const u32 choice = rng.Below(base == BaseMode::None ? 5 : 6);
  if (choice == 0) {
    m.where = MemSpec::Where::NearBuffer;
    // Reaches from 1 MB below the buffer to just under 1 MB above it, well within RIP-relative
    // range.
    m.offset = static_cast<s64>(rng.Below(0x200000)) - 0x100000;
    return m;
  }
  if (choice == 1) {
    m.where = MemSpec::Where::Low32;
    // Positive addresses run from 0x1000 to 0x7FFF0FFF, negative ones from -0x10000 down to
    // -0x7FFFFFFF. Both fit a sign-extended 32-bit displacement, wherever the buffer lies.
    m.offset = rng.Chance(50) ? static_cast<s64>(rng.Below(0x7FFF0000)) + 0x1000
                              : -static_cast<s64>(rng.Below(0x7FFF0000)) - 0x10000;
    return m;
  }
  if (choice == 5) {
    m.where = MemSpec::Where::NearBase;
    // Either a signed byte offset or a 32-bit value halved, which stays within 1 GB of the base
    // and so within a 32-bit displacement.
    m.offset = rng.Chance(50) ? static_cast<s64>(rng.Below(256)) - 128
                              : static_cast<s64>(static_cast<s32>(rng.Next() >> 1) / 2);
    return m;
  }
  const Register base64{8, static_cast<s32>(rng.Below(16))};
  Register index64{8, static_cast<s32>(rng.Below(16))};
  // In the SIB byte, index number 4 without the REX extension bit means no index. r12 shares the
  // low bits but sets that bit, so it may stay.
  if (index64.number == 4) index64 = r11;  // rsp is never an index
  const s64 d = Displacement(rng);
  Address a;
  if (choice == 2) {
    a = base64.Offset(d);  // one register, rsp and r12/r13 included
  } else if (choice == 3) {
    // x86 scales an index only by 1, 2, 4 or 8. Factors 3, 5 and 9 need the index as base too:
    // rax*5 is rax + rax*4. That works only while the base is free, so the list below omits them.
    static constexpr s32 kFactors[] = {2, 4, 8, 3, 5, 9};
    a = Address{NoRegister, index64, kFactors[rng.Below(6)], d};
  } else {
    static constexpr s32 kFactors[] = {0, 1, 2, 4, 8};
    a = Address{base64, index64, kFactors[rng.Below(5)], d};
  }
  m.registers = a.Reduced();
  return m;
}

// Even at size 8 the value fits s32, because these instructions sign-extend a 32-bit immediate.
// EmitForm relies on this when it narrows imm.
s64 ImmediateFor(Random& rng, s32 size) {
  switch (rng.Below(3)) {
    case 0: return static_cast<s64>(rng.Below(256)) - 128;
    case 1:
      if (size == 1) return static_cast<s8>(rng.Next());
      if (size == 2) return static_cast<s16>(rng.Next());
      return static_cast<s32>(rng.Next());
    default: return 0;
  }
}

// Size 8 gets two extra ranges: 0 to 0xFFFFFFFF, which a 32-bit move can load by zero extension,
// and -1 to -0x7FFFFFFF, which a sign-extended immediate can hold. The first can exceed s32, so
// EmitForm passes this immediate without narrowing.
s64 MovImmediate(Random& rng, s32 size) {
  switch (rng.Below(5)) {
    case 0: return 0;
    case 1: return rng.Below(0x100);
    case 2: return size == 8 ? static_cast<s64>(rng.Next() & 0xFFFFFFFFull) : ImmediateFor(rng, size);
    case 3: return size == 8 ? -static_cast<s64>(rng.Below(0x7FFFFFFF)) - 1 : ImmediateFor(rng, size);
    default: return ImmediateFor(rng, size);
  }
}

Form MakeForm(Random& rng) {
  Form f;
  // Pshufd has to stay the last enumerator, since a kind placed after it would not be drawn.
  f.kind = static_cast<Kind>(rng.Below(static_cast<u32>(Kind::Pshufd) + 1));
  f.avx = rng.Chance(50);
  f.base = static_cast<BaseMode>(rng.Below(3));
  const s32 size = kGprSizes[rng.Below(4)];
  switch (f.kind) {
    case Kind::MovRR:
    case Kind::AluRR:
      // ah-bh cannot be encoded in an instruction with a REX prefix, so when they may occur both
      // operands come from the registers that need none.
      if (size == 1 && rng.Chance(25)) {
        f.r1 = LegacyByte(rng);
        f.r2 = LegacyByte(rng);
      } else {
        f.r1 = Gpr(rng, size);
        f.r2 = rng.Chance(10) ? f.r1 : Gpr(rng, size);
      }
      f.op = rng.Below(6);
      break;
    case Kind::MovRM:
    case Kind::MovMR:
    case Kind::AluMR:
    case Kind::AluRM:
      f.r1 = Gpr(rng, size);
      f.mem = Memory(rng, size, f.base);
      f.op = rng.Below(6);
      break;
    case Kind::MovMI:
    case Kind::AluMI:
    case Kind::TestMI:
      f.mem = Memory(rng, size, f.base);
      f.imm = ImmediateFor(rng, size);
      f.op = rng.Below(6);
      break;
    case Kind::MovRI:
      f.r1 = Gpr(rng, size);
      f.imm = MovImmediate(rng, size);
      f.op = rng.Below(2);  // keep flags
      break;
    case Kind::MovRI64:
      f.r1 = Gpr(rng, 8);
      // The random shift varies the number of significant bits: a shift by 40 leaves at most 24.
      // Without it nearly every value would need the full 64-bit immediate.
      f.imm = static_cast<s64>(rng.Chance(50) ? rng.Next() : rng.Next() >> rng.Below(64));
      f.op = rng.Below(2);
      break;
    case Kind::AluRI:
    case Kind::TestRI:
      f.r1 = Gpr(rng, size);
      f.imm = ImmediateFor(rng, size);
      f.op = rng.Below(6);
      break;
    case Kind::Shift:
      f.r1 = Gpr(rng, size);
      f.imm = rng.Below(32);
      f.op = rng.Below(3);
      break;
    case Kind::Unary:
    case Kind::IncDec:
      f.r1 = Gpr(rng, size);
      f.op = rng.Below(2);
      break;
    case Kind::ExtRM:
      f.r1 = Gpr(rng, rng.Chance(50) ? 4 : 8);
      f.mem = Memory(rng, 2, f.base);
      f.op = rng.Below(2);
      break;
    case Kind::ExtRR:
      f.r1 = Gpr(rng, rng.Chance(50) ? 4 : 8);
      f.r2 = Gpr(rng, 2);
      f.op = rng.Below(2);
      break;
    case Kind::MovsxdRM:
      f.r1 = Gpr(rng, 8);
      f.mem = Memory(rng, 4, f.base);
      break;
    case Kind::MovsxdRR:
      f.r1 = Gpr(rng, 8);
      f.r2 = Gpr(rng, 4);
      break;
    case Kind::Push:
    case Kind::Pop:
    case Kind::JumpReg:
      f.r1 = Gpr(rng, 8);
      f.op = rng.Below(2);
      break;
    case Kind::JumpMem:
      f.mem = Memory(rng, 8, f.base);
      f.op = rng.Below(2);
      break;
    case Kind::Simd3:
    case Kind::CmpPS:
    case Kind::Shufps:
    case Kind::Insertps:
    case Kind::MovssReg: {
      // op has a different meaning per kind: a row of kSimdOps for Simd3, a compare predicate 0 to
      // 7 for CmpPS. The other kinds here ignore it.
      f.op = f.kind == Kind::Simd3 ? rng.Below(kSimdOpCount) : rng.Below(8);
      f.r1 = Xmm(rng);
      f.r2 = rng.Chance(20) ? f.r1 : Xmm(rng);
      f.r3 = rng.Chance(20) ? (rng.Chance(50) ? f.r1 : f.r2) : Xmm(rng);
      // The kind is tested first because op is a table row only for Simd3.
      const bool commutative = f.kind == Kind::Simd3 && kSimdOps[f.op].commutative;
      // Legacy SSE cannot write a destination that is only the second source.
      if (!f.avx && f.r1.number != f.r2.number && f.r1.number == f.r3.number && !commutative) {
        // With r1 = xmm1, r2 = xmm2, r3 = xmm1, copying r2 into r1 would destroy r3 before it is
        // read. The form becomes xmm1, xmm2, xmm2. A commutative operation can swap its sources
        // instead, and VEX has a separate destination.
        f.r3 = f.r2;
      }
      f.imm = rng.Below(256);
      break;
    }
    case Kind::Simd3Mem:
      f.op = rng.Below(kSimdOpCount);
      f.r1 = Xmm(rng);
      f.r2 = rng.Chance(30) ? f.r1 : Xmm(rng);
      f.mem = Memory(rng, kSimdOps[f.op].memoryBytes, f.base);
      f.imm = rng.Below(256);
      break;
    case Kind::ShiftImm:
    case Kind::Pshufd:
      f.op = rng.Below(2);
      f.r1 = Xmm(rng);
      f.r2 = rng.Chance(30) ? f.r1 : Xmm(rng);
      f.imm = rng.Below(32);
      break;
    case Kind::MoveLoad:
    case Kind::MoveStore:
      f.op = rng.Below(2);  // 0 the MOVAPS set, 1 the MOVUPS set
      // 32-byte registers are drawn only for VEX forms, as SSE has no 256-bit encoding. The memory
      // operand below takes its size from this register.
      f.r1 = f.avx && rng.Chance(25) ? Register{32, static_cast<s32>(rng.Below(16))} : Xmm(rng);
      f.mem = Memory(rng, f.r1.size, f.base);
      if (rng.Chance(30)) {  // an absolute address of either alignment
        // Replaces the location Memory chose but keeps its size. Draws of 1 and 1 give 16 +
        // 0x10000 + 8 = 0x10018, which is not 16-byte aligned; a second draw of 0 gives 0x10010,
        // which is.
        f.mem.where = MemSpec::Where::Low32;
        f.mem.offset = (static_cast<s64>(rng.Below(0x7FFF0)) << 4) + 0x10000 + 8 * rng.Below(2);
      }
      break;
    case Kind::MoveXmm:
      f.op = rng.Below(2);
      f.r1 = Xmm(rng);
      f.r2 = rng.Chance(20) ? f.r1 : Xmm(rng);
      break;
    case Kind::MovdFrom:
    case Kind::MovdTo:
    case Kind::Movmskps:
      f.r1 = Xmm(rng);
      f.r2 = Gpr(rng, f.kind == Kind::Movmskps ? 4 : (rng.Chance(50) ? 4 : 8));
      break;
    case Kind::ExtractpsMem:
      f.r1 = Xmm(rng);
      f.mem = Memory(rng, 4, f.base);
      f.imm = rng.Below(4);
      break;
  }
  return f;
}

// MakeForm draws op with Below(6) for this table and Below(3) for the next, so the lengths must
// change together with those calls.
constexpr AluOp kAluOps[6] = {ADD, OR, AND, SUB, XOR, CMP};
constexpr ShiftOp kShiftOps[3] = {SHL, SHR, SAR};

}  // namespace

// One generator serves the whole list, so a smaller count with the same seed gives the beginning
// of the longer list.
std::vector<Form> MakeForms(u64 seed, u32 count) {
  Random rng(seed);
  std::vector<Form> forms;
  forms.reserve(count);
  for (u32 i = 0; i < count; ++i) forms.push_back(MakeForm(rng));
  return forms;
}

// Near lies 64 KB above the buffer. Far lies 1 TB above, beyond the 2 GB reach of a RIP-relative
// operand. The result serves only as an address and need not point to real memory.
const u8* BaseFor(const Form& form, const u8* buffer) {
  const u64 at = reinterpret_cast<u64>(buffer);
  switch (form.base) {
    case BaseMode::None: return nullptr;
    case BaseMode::Near: return reinterpret_cast<const u8*>(at + 0x10000);
    case BaseMode::Far: return reinterpret_cast<const u8*>(at + (1ull << 40));
  }
  return nullptr;
}

// EmitForm calls this for every form; kinds without a memory operand ignore the result. The
// context must hold the same buffer and base that the emitter is set to.
IndirectOperand Resolve(const MemSpec& mem, const EmitContext& context) {
  switch (mem.where) {
    case MemSpec::Where::Registers: return mem.registers.WithSize(mem.size);
    case MemSpec::Where::NearBuffer:
      return IndirectOperand::Absolute(static_cast<s64>(reinterpret_cast<u64>(context.buffer)) + mem.offset)
          .WithSize(mem.size);
    case MemSpec::Where::NearBase:
      return IndirectOperand::Absolute(static_cast<s64>(reinterpret_cast<u64>(context.base)) + mem.offset)
          .WithSize(mem.size);
    case MemSpec::Where::Low32: return IndirectOperand::Absolute(mem.offset).WithSize(mem.size);
  }
  return {};
}

// Returns the number of bytes written at buffer, which must have room for the whole instruction.
// The emit pointer, base address and UseAvx are shared emitter state: they are saved, set for this
// form and put back, so calls must not overlap.
size_t EmitForm(const Form& f, u8* buffer) {
  const EmitContext context{buffer, BaseFor(f, buffer)};
  u8* savedPtr = GetEmitPtr();
  const u8* savedBase = GetBaseAddress();
  const bool savedAvx = UseAvx;
  SetEmitPtr(buffer);
  SetBaseAddress(context.base);
  UseAvx = f.avx;
  const IndirectOperand m = Resolve(f.mem, context);
  const Register r1 = f.r1, r2 = f.r2, r3 = f.r3;
  // MovRI and MovRI64 use f.imm directly, because their values can need more than 32 bits.
  const s32 imm = static_cast<s32>(f.imm);
  const SIMDMoveSet& set = f.op == 0 ? kMovapsSet : kMovupsSet;
  switch (f.kind) {
    case Kind::MovRR: EmitMovRegReg(r1, r2); break;
    case Kind::MovRM: EmitMovRegMem(r1, m); break;
    case Kind::MovMR: EmitMovMemReg(m, r1); break;
    case Kind::MovMI: EmitMovMemImm(m, imm); break;
    case Kind::MovRI: EmitMovRegImm(r1, f.imm, f.op != 0); break;
    case Kind::MovRI64: EmitMovRegImm64(r1, static_cast<u64>(f.imm), f.op != 0); break;
    case Kind::AluRI: EmitAluRegImm(kAluOps[f.op], r1, imm); break;
    case Kind::AluMI: EmitAluMemImm(kAluOps[f.op], m, imm); break;
    case Kind::AluRR: EmitAluRegReg(kAluOps[f.op], r1, r2); break;
    case Kind::AluMR: EmitAluMemReg(kAluOps[f.op], m, r1); break;
    case Kind::AluRM: EmitAluRegMem(kAluOps[f.op], r1, m); break;
    case Kind::Shift: EmitShiftRegImm(kShiftOps[f.op], r1, static_cast<u8>(f.imm)); break;
    case Kind::Unary: EmitUnaryReg(NOT, r1); break;
    case Kind::ExtRM: EmitMovExtendMem(f.op ? SignExtend : ZeroExtend, r1, m); break;
    case Kind::ExtRR: EmitMovExtendReg(f.op ? SignExtend : ZeroExtend, r1, r2); break;
    case Kind::MovsxdRM: EmitMovsxdMem(r1, m); break;
    case Kind::MovsxdRR: EmitMovsxdReg(r1, r2); break;
    case Kind::IncDec: EmitIncDec(f.op != 0, r1); break;
    case Kind::TestRI: EmitTestRegImm(r1, imm); break;
    case Kind::TestMI: EmitTestMemImm(m, imm); break;
    case Kind::Push: EmitPush(r1); break;
    case Kind::Pop: EmitPop(r1); break;
    case Kind::JumpReg: EmitJumpOrCallReg(f.op ? kJump : kCall, r1); break;
    case Kind::JumpMem: EmitJumpOrCallMem(f.op ? kJump : kCall, m); break;
    case Kind::Simd3: {
      const SimdOp& op = kSimdOps[f.op];
      if (op.withImm) {
        EmitSIMD3Imm(*op.instruction, r1, r2, r3, static_cast<u8>(f.imm));
      } else {
        EmitSIMD3(*op.instruction, r1, r2, r3);
      }
      break;
    }
    case Kind::Simd3Mem: {
      const SimdOp& op = kSimdOps[f.op];
      // A RIP-relative displacement counts from the end of the instruction, so the immediate byte
      // that Write8 appends next must be included in the length here.
      EmitSIMDImplMem(op.instruction->descriptor, r1, r2, m, op.withImm ? 1 : 0);
      if (op.withImm) Write8(static_cast<u8>(f.imm));
      break;
    }
    case Kind::ShiftImm: EmitSIMDShiftImm(f.op ? PSRAD : PSRLD, r1, r2, static_cast<u8>(f.imm)); break;
    case Kind::MoveLoad: EmitLoadXmm(set, r1, m); break;
    case Kind::MoveStore: EmitStoreXmm(set, m, r1); break;
    case Kind::MoveXmm: EmitMoveXmm(set, r1, r2); break;
    case Kind::MovssReg: EmitMovssReg(r1, r2, r3); break;
    case Kind::MovdFrom: EmitMovdFromGpr(r1, r2); break;
    // MakeForm keeps the xmm register in r1 and the general one in r2. The operands are swapped
    // here, as for Movmskps, because the general register is the destination.
    case Kind::MovdTo: EmitMovdToGpr(r2, r1); break;
    case Kind::Movmskps: EmitMovmskps(r2, r1); break;
    case Kind::CmpPS: EmitCmpPS(SIMDComparePredicate{static_cast<u8>(f.op)}, r1, r2, r3); break;
    case Kind::Shufps: EmitShufps(r1, r2, r3, static_cast<u8>(f.imm)); break;
    case Kind::Insertps: EmitInsertps(r1, r2, r3, static_cast<u8>(f.imm)); break;
    case Kind::ExtractpsMem: EmitExtractpsMem(m, r1, static_cast<u8>(f.imm)); break;
    case Kind::Pshufd: EmitSIMD2Imm(PSHUFD, r1, r2, static_cast<u8>(f.imm)); break;
  }
  // Must be taken before the saved emit pointer is restored, since the length is the distance that
  // pointer moved.
  const size_t written = static_cast<size_t>(GetEmitPtr() - buffer);
  SetEmitPtr(savedPtr);
  SetBaseAddress(savedBase);
  UseAvx = savedAvx;
  return written;
}

// Prints every field, including those the form's kind does not use. Registers appear as
// number/size, and snprintf cuts the text off if it exceeds the array.
std::string Describe(const Form& f) {
  char text[200];
  // Indexed by the value of MemSpec::Where, so the order must follow that enum.
  const char* where[] = {"regs", "near buffer", "near base", "low32"};
  std::snprintf(text, sizeof(text),
                "kind %d %s base %d r1 %d/%d r2 %d/%d r3 %d/%d mem %s off %lld size %d "
                "[b%d i%d s%d d%lld] imm %lld op %u",
                static_cast<int>(f.kind), f.avx ? "VEX" : "SSE", static_cast<int>(f.base), f.r1.number, f.r1.size,
                f.r2.number, f.r2.size, f.r3.number, f.r3.size, where[static_cast<int>(f.mem.where)],
                static_cast<long long>(f.mem.offset), f.mem.size, f.mem.registers.base.number,
                f.mem.registers.index.number, f.mem.registers.scale,
                static_cast<long long>(f.mem.registers.displacement), static_cast<long long>(f.imm), f.op);
  return text;
}

}  // namespace emitter_property
