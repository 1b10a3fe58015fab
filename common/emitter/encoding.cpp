/*
 * Turns registers, memory operands and SIMD descriptors into prefix, ModRM, SIB and displacement
 * bytes at the thread's EmitPtr. ShapeOf classifies a memory operand once for the REX or VEX bits
 * and again for ModRM, so both agree on which register sits in which field. The REX functions
 * write only the prefix and leave the opcode to the caller, while the VEX functions write
 * everything up to the immediate. Operands without registers end in EmitAbsoluteModRM, whose
 * result depends on EmitPtr and BaseAddress, so prefix and opcode must be written before it runs.
 */
#include "common/emitter/encoding.h"

#include "common/emitter/emit_buffer.h"
#include "common/emitter/emitter_failure.h"

namespace x86Emitter {

namespace {

constexpr s32 kNoIndexField = 4;  // index field 100: no index (and rsp can't be one)
constexpr s32 kSibFollows = 4;    // rm field 100: a SIB byte follows
constexpr s32 kRbpLow3 = 5;       // rbp/r13 as base need a displacement

// The four shapes of a memory operand.
enum class MemShape { Absolute, Lone, IndexOnly, BaseIndex };

struct Shape {
  MemShape shape;
  Register lone;  // the register of the Lone shape
};

// An index without a base and with scale 0 counts as a lone register, which avoids the SIB byte
// and forced disp32 of IndexOnly: [rcx*1 + 8] takes 2 bytes instead of 6.
Shape ShapeOf(const IndirectOperand& m) {
  const bool hasBase = !m.base.IsNone();
  const bool hasIndex = !m.index.IsNone();
  if (!hasBase && !hasIndex) return {MemShape::Absolute, NoRegister};
  if (!hasBase && m.scale == 0) return {MemShape::Lone, m.index};
  if (hasBase && !hasIndex) return {MemShape::Lone, m.base};  // base alone: same address
  if (!hasBase) return {MemShape::IndexOnly, NoRegister};
  return {MemShape::BaseIndex, NoRegister};
}

struct MemRexBits {
  bool x;
  bool b;
};

// A lone register lands in ModRM.rm or SIB.base, both extended by B, even when it came from
// m.index. X serves a real index field only.
MemRexBits RexBitsOf(const IndirectOperand& m) {
  const Shape s = ShapeOf(m);
  switch (s.shape) {
    case MemShape::Absolute: return {false, false};
    case MemShape::Lone: return {false, s.lone.IsExtended()};
    case MemShape::IndexOnly: return {m.index.IsExtended(), false};
    case MemShape::BaseIndex: return {m.index.IsExtended(), m.base.IsExtended()};
  }
  return {false, false};
}

// W and B alone give 0x49. A bare 0x40 sets no bit, yet its presence makes byte registers 4 to 7
// mean spl, bpl, sil and dil instead of ah, ch, dh and bh.
void WriteRex(bool w, bool r, bool x, bool b, bool bare) {
  const u8 rex = static_cast<u8>(0x40 | w << 3 | r << 2 | x << 1 | b);
  if (rex != 0x40 || bare) Write8(rex);
}

// The descriptor's fixed W counts only when W is tied to neither operand.
bool VexW(SIMDDescriptor d, bool regIs8, bool rmIs8) {
  if (SimdWFromDest(d) || SimdWFromSource(d)) {
    return (SimdWFromDest(d) && regIs8) || (SimdWFromSource(d) && rmIs8);
  }
  return SimdFixedW(d);
}

// R, X, B and vvvv are stored inverted, so the XOR masks flip just those fields: 0xF8 covers R and
// vvvv, 0xE0 covers R, X and B, and 0x78 covers vvvv but not W. A vvvv of 0 becomes 1111, which
// also means "no operand"; with pp = 1 and the rest 0 the result is C5 F9.
void WriteVex(bool w, bool r, bool x, bool b, u32 map, s32 vvvv, bool l, u32 pp) {
  const u32 v = static_cast<u32>(vvvv) & 15;
  if (!w && map == kMap0F && !x && !b) {
    Write8(0xC5);
    Write8(static_cast<u8>((r << 7 | v << 3 | l << 2 | pp) ^ 0xF8));
    return;
  }
  Write8(0xC4);
  Write8(static_cast<u8>((r << 7 | x << 6 | b << 5 | map) ^ 0xE0));
  Write8(static_cast<u8>((w << 7 | v << 3 | l << 2 | pp) ^ 0x78));
}

s32 DisplacementBytes(s64 d) { return d == 0 ? 0 : FitsS8(d) ? 1 : 4; }

void WriteDisplacement(s64 d, s32 bytes) {
  if (bytes == 1) Write8(static_cast<u8>(d));
  if (bytes == 4) Write32(static_cast<u32>(d));
}

// The processor sign-extends 32 displacement bits, so a wider value, once cut, would address
// another place.
void CheckRegisterDisplacement(s64 d) {
  if (!FitsS32(d)) {
    EmitterInvariantFailed("common/emitter/encoding.cpp", __LINE__, "x86Emitter::EmitModRMMem",
                           "register operand displacement beyond 32 bits");
  }
}

}  // namespace

void EmitRexReg(const Register& rm) { WriteRex(rm.size == 8, false, false, rm.IsExtended(), rm.NeedsRexAsByte()); }

void EmitRexMem(const IndirectOperand& m) {
  const MemRexBits xb = RexBitsOf(m);
  WriteRex(m.operandSize == 8, false, xb.x, xb.b, false);
}

// reg feeds R and rm feeds B, so the ModRM written later must take the two registers in the same
// order.
void EmitRexRegReg(const Register& reg, const Register& rm) {
  WriteRex(reg.size == 8 || rm.size == 8, reg.IsExtended(), false, rm.IsExtended(),
           reg.NeedsRexAsByte() || rm.NeedsRexAsByte());
}

// Only reg can require the bare REX: the registers inside a memory operand are address registers,
// never byte registers.
void EmitRexRegMem(const Register& reg, const IndirectOperand& m) {
  const MemRexBits xb = RexBitsOf(m);
  WriteRex(reg.size == 8 || m.operandSize == 8, reg.IsExtended(), xb.x, xb.b, reg.NeedsRexAsByte());
}

void EmitSseRexRegReg(SIMDDescriptor d, const Register& reg, const Register& rm) {
  const bool w = (SimdWFromDest(d) && reg.size == 8) || (SimdWFromSource(d) && rm.size == 8);
  WriteRex(w, reg.IsExtended(), false, rm.IsExtended(), false);
}

void EmitSseRexRegMem(SIMDDescriptor d, const Register& reg, const IndirectOperand& m) {
  const bool w = (SimdWFromDest(d) && reg.size == 8) || (SimdWFromSource(d) && m.operandSize == 8);
  const MemRexBits xb = RexBitsOf(m);
  WriteRex(w, reg.IsExtended(), xb.x, xb.b, false);
}

void EmitSseRexReg(SIMDDescriptor d, const Register& rm) {
  WriteRex(SimdWFromSource(d) && rm.size == 8, false, false, rm.IsExtended(), false);
}

// A 32-byte register on either side sets L, so a 16-byte dest with a 32-byte source is still
// encoded as a 256-bit operation.
void EmitVexRegReg(SIMDDescriptor d, const Register& dest, s32 vvvv, const Register& rm) {
  WriteVex(VexW(d, dest.size == 8, rm.size == 8), dest.IsExtended(), false, rm.IsExtended(), SimdMap(d), vvvv,
           dest.size == 32 || rm.size == 32, SimdPrefix(d));
  Write8(SimdOpcode(d));
  EmitModRMRegReg(dest, rm);
}

void EmitVexRegMem(SIMDDescriptor d, const Register& dest, s32 vvvv, const IndirectOperand& m, s32 trailingImmBytes) {
  const MemRexBits xb = RexBitsOf(m);
  WriteVex(VexW(d, dest.size == 8, m.operandSize == 8), dest.IsExtended(), xb.x, xb.b, SimdMap(d), vvvv,
           dest.size == 32, SimdPrefix(d));
  Write8(SimdOpcode(d));
  EmitModRMMem(dest.Low3(), m, trailingImmBytes);
}

// ModRM.reg holds an opcode digit here, so R stays 0 and a W tied to the dest register has nothing
// to set it.
void EmitVexDigitReg(SIMDDescriptor d, s32 digit, s32 vvvv, const Register& rm) {
  const bool w = SimdWFromSource(d) ? rm.size == 8 : SimdWFromDest(d) ? false : SimdFixedW(d);
  WriteVex(w, false, false, rm.IsExtended(), SimdMap(d), vvvv, rm.size == 32, SimdPrefix(d));
  Write8(SimdOpcode(d));
  EmitModRMDigitReg(digit, rm);
}

u8* EmitModRMRegReg(const Register& reg, const Register& rm) {
  return Write8(static_cast<u8>(0xC0 | reg.Low3() << 3 | rm.Low3()));
}

void EmitModRMDigitReg(s32 digit, const Register& rm) { Write8(static_cast<u8>(0xC0 | (digit & 7) << 3 | rm.Low3())); }

void EmitModRMRegMem(const Register& reg, const IndirectOperand& m, s32 trailingImmBytes) {
  EmitModRMMem(reg.Low3(), m, trailingImmBytes);
}

void EmitModRMMem(s32 g, const IndirectOperand& m, s32 trailingImmBytes) {
  g &= 7;
  const Shape s = ShapeOf(m);
  if (s.shape == MemShape::Absolute) {
    EmitAbsoluteModRM(g, m.displacement, trailingImmBytes);
    return;
  }
  CheckRegisterDisplacement(m.displacement);
  // With mod 00, SIB base 101 means "no base, disp32 follows", so the four bytes are written even
  // for displacement 0.
  if (s.shape == MemShape::IndexOnly) {
    Write8(static_cast<u8>(g << 3 | kSibFollows));
    Write8(static_cast<u8>((m.scale & 3) << 6 | m.index.Low3() << 3 | kRbpLow3));
    Write32(static_cast<u32>(m.displacement));
    return;
  }
  const s32 baseLow3 = s.shape == MemShape::Lone ? s.lone.Low3() : m.base.Low3();
  s32 dispBytes = DisplacementBytes(m.displacement);
  // With mod 00, rm 101 would mean RIP-relative and SIB base 101 no base at all. A zero disp8
  // avoids both: [rbp] with g = 0 becomes 45 00.
  if (baseLow3 == kRbpLow3 && dispBytes == 0) dispBytes = 1;
  const s32 mod = dispBytes == 0 ? 0 : dispBytes == 1 ? 1 : 2;
  if (s.shape == MemShape::Lone) {
    Write8(static_cast<u8>(mod << 6 | g << 3 | baseLow3));
    // rsp and r12 have low bits 100, which in rm announce a SIB byte; [rsp + 8] with g = 0 is 44
    // 24 08.
    if (baseLow3 == kSibFollows) Write8(0x24);  // no index, this register as base
  } else {
    // Compares the full number, not Low3: r12 has the same low bits but is a valid index, told
    // apart by X.
    const bool noIndex = m.index.number == 4;  // rsp: "no index"
    const s32 indexField = noIndex ? kNoIndexField : m.index.Low3();
    Write8(static_cast<u8>(mod << 6 | g << 3 | kSibFollows));
    Write8(static_cast<u8>((m.scale & 3) << 6 | indexField << 3 | baseLow3));
  }
  WriteDisplacement(m.displacement, dispBytes);
}

void EmitAbsoluteModRM(s32 g, s64 address, s32 trailingImmBytes) {
  g &= 7;
  const u8* modrm = EmitPtr;
  const u8* base = BaseAddress;
  const s64 fromBase = base ? address - static_cast<s64>(reinterpret_cast<u64>(base)) : 0;
  // The shortest form, ModRM and one byte. With BaseAddress 0x10000, address 0x10010 and g = 0 it
  // writes 43 10.
  if (base != nullptr && FitsS8(fromBase)) {
    Write8(static_cast<u8>(0x40 | g << 3 | 3));
    Write8(static_cast<u8>(fromBase));
    return;
  }
  // RIP is the address of the next instruction, so ModRM, disp32 and the pending immediate are all
  // added. With ModRM at 0x1000, a 4-byte immediate and address 0x2000, the displacement is 0x2000
  // - 0x1009 = 0xFF7.
  const s64 fromRip = address - static_cast<s64>(reinterpret_cast<u64>(modrm) + 5 + static_cast<u64>(trailingImmBytes));
  if (FitsS32(fromRip)) {
    Write8(static_cast<u8>(g << 3 | 5));
    Write32(static_cast<u32>(fromRip));
    return;
  }
  // Helps when the output position is too far from the address but BaseAddress is not.
  if (base != nullptr && FitsS32(fromBase)) {
    Write8(static_cast<u8>(0x80 | g << 3 | 3));
    Write32(static_cast<u32>(fromBase));
    return;
  }
  // In 64-bit mode the plain disp32 encoding means RIP-relative, so an absolute address needs a
  // SIB byte without base or index. Sign extension limits it: 0x7FFFFFFF passes, 0x80000000 does
  // not.
  if (FitsS32(address)) {
    Write8(static_cast<u8>(g << 3 | kSibFollows));
    Write8(0x25);
    Write32(static_cast<u32>(address));
    return;
  }
  // Writing the low 32 bits would address something else entirely. Such an
  // operand is a heap pointer that should have been loaded into a register.
  EmitterInvariantFailed("common/emitter/encoding.cpp", __LINE__, "x86Emitter::EmitAbsoluteModRM",
                         "absolute operand out of reach of rbx, RIP and 32 bits");
}

}  // namespace x86Emitter
