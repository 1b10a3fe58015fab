/*
 * Turns decoded R5900 instructions into strings of C++ source; the registers and memory they name
 * are touched when the generated text runs, not here. The three emitters at the end switch on the
 * instruction id, one for each encoding group, and hand ids they have no case for to the
 * generator's emitUnhandled. Memory access runs from emitPrimary through plainAccess or
 * unalignedAccess down to formatLoad and formatStore, which choose between a runtime call and a
 * direct memory macro. Jumps and branches yield just a comment line here. The emitted statements
 * share state in ctx: LL leaves a reservation that SC consumes, and the SA register is kept as a
 * bit count whichever instruction wrote it.
 */
#include <array>

#include <fmt/format.h>

#include "codegen/emitters.h"
#include "r5900/r5900_ids.h"

namespace {

using r5900::Id;

// Address windows that are not plain main memory: the boot ROM, the
// scratchpad, the hardware registers, the VU memories (VU0 micro and data,
// VU1 micro and data) and the GS privileged registers. A store there must
// reach the runtime, never the fast path into RAM.
struct AddressRange {
  // First address of the window, in the form isSpecialAddress compares against after it has
  // stripped the segment bits.
  uint32_t start;
  // Size in bytes, so the window ends just before start + length.
  uint32_t length;
};
// Compared after addresses from 0x80000000 up to 0xBFFFFFFF have been reduced to 29 bits, so a
// window needs no second entry for those segments. The scratchpad lies below 0x80000000 and is
// matched as it stands.
constexpr std::array<AddressRange, 7> kSpecialRanges = {{
    {0x1FC00000u, 0x400000u},  // boot ROM, 4 MB
    {0x70000000u, 0x4000u},    // scratchpad, 16 KB
    {0x10000000u, 0x10000u},   // hardware registers, 64 KB
    {0x12000000u, 0x2000u},    // GS privileged registers, 8 KB
    {0x11000000u, 0x1000u},    // VU0 micro memory, 4 KB
    {0x11004000u, 0x8000u},    // VU0 data memory and VU1 micro memory
    {0x1100C000u, 0x4000u},    // VU1 data memory, 16 KB
}};

// Gives the C++ type of the _value temporary in a traced store. A width of 128 must not come here,
// since it would be answered with uint64_t; formatStore deals with it beforehand.
const char* storeType(int width) {
  switch (width) {
    case 8: return "uint8_t";
    case 16: return "uint16_t";
    case 32: return "uint32_t";
    default: return "uint64_t";
  }
}

// "ADD32(GPR_U32(ctx, rs), offset)": the effective address of a load or
// store, the offset written as the unsigned decimal of its 32-bit form.
std::string baseAddress(const Instruction& inst) {
  // The cast turns a negative offset into its two's complement: -16 is printed as 4294967280, and
  // adding that modulo 2^32 subtracts 16.
  return fmt::format("ADD32(GPR_U32(ctx, {}), {})", inst.rs, static_cast<uint32_t>(inst.simmediate));
}

// The sign-extended immediate as an unsigned 32-bit number. Templates that need the signed value
// must cast the printed decimal back through int32_t before widening it: -1 is printed as
// 4294967295 and would otherwise stay a large positive number in 64 bits.
uint32_t simm(const Instruction& inst) { return static_cast<uint32_t>(inst.simmediate); }

// Builds the left and right halves of an unaligned access. The emitted block accesses the aligned
// word or doubleword around the address, then merges it with the register by shift and mask,
// counting bytes in little-endian order. A left form handles the bytes from the aligned base up to
// addr, a right form those from addr to the end of the unit, so a pair of them covers an unaligned
// value.
std::string unalignedAccess(const Instruction& inst) {
  // aligned_addr and new_data are locals of the emitted blocks, so a template must declare them
  // under exactly these names before the point where the access is spliced in. No constant address
  // is passed on, which leaves the address to be computed when the block runs.
  const std::string load32 = formatLoad(inst, {}, 32, "aligned_addr");
  const std::string load64 = formatLoad(inst, {}, 64, "aligned_addr");
  const std::string store32 = formatStore(inst, {}, 32, "aligned_addr", "new_data");
  const std::string store64 = formatStore(inst, {}, 64, "aligned_addr", "new_data");
  const uint32_t rs = inst.rs, rt = inst.rt, imm = simm(inst);
  switch (inst.id) {
    // With addr & 7 = 2 the shift is 40: the low five register bytes are kept and memory bytes 0
    // to 2 land in the top three. At offset 7 the mask is zero and the whole doubleword is
    // replaced.
    case Id::Ldl:
      return fmt::format(
          "{{ uint32_t addr = ADD32(GPR_U32(ctx, {}), {}); uint32_t aligned_addr = addr & ~7u; uint32_t offset = "
          "addr & 7u; uint64_t mem = {}; uint32_t shift = (7u - offset) << 3; uint64_t keepMask = (shift == 0) ? "
          "0ull : ((1ull << shift) - 1ull); SET_GPR_U64(ctx, {}, (GPR_U64(ctx, {}) & keepMask) | (mem << shift)); }}",
          rs, imm, load64, rt, rt);
    // With addr & 7 = 2 the shift is 16: memory bytes 2 to 7 become the low six register bytes and
    // the top two are kept. Offset 0 needs its own mask value, because the general formula would
    // shift a 64-bit number by 64, which is undefined in C++.
    case Id::Ldr:
      return fmt::format(
          "{{ uint32_t addr = ADD32(GPR_U32(ctx, {}), {}); uint32_t aligned_addr = addr & ~7u; uint32_t offset = "
          "addr & 7u; uint64_t mem = {}; uint32_t shift = offset << 3; uint64_t keepMask = (offset == 0) ? 0ull : "
          "(0xFFFFFFFFFFFFFFFFull << ((8u - offset) << 3)); SET_GPR_U64(ctx, {}, (GPR_U64(ctx, {}) & keepMask) | "
          "(mem >> shift)); }}",
          rs, imm, load64, rt, rt);
    // The merge is done in 32 bits and then sign-extended. Bit 31 comes from memory at any offset,
    // as the shift is at most 24. With addr & 3 = 1 the shift is 16 and the low two register bytes
    // survive.
    case Id::Lwl:
      return fmt::format(
          "{{ uint32_t addr = ADD32(GPR_U32(ctx, {}), {}); uint32_t aligned_addr = addr & ~3u; uint32_t offset = "
          "addr & 3u; uint32_t mem = {}; uint32_t shift = (3u - offset) << 3; uint32_t keepMask = (shift == 0) ? 0u "
          ": ((1u << shift) - 1u); uint32_t merged = (GPR_U32(ctx, {}) & keepMask) | (mem << shift); "
          "SET_GPR_S32(ctx, {}, (int32_t)merged); }}",
          rs, imm, load32, rt, rt);
    // Bits 32 to 63 of the register are kept unless the offset is 0; then the full word is loaded
    // and its sign fills the upper half. With addr & 3 = 1 the shift is 8, the mask is 0xFF000000
    // and the top byte of the low word survives. The offset test for the mask also avoids a shift
    // by 32.
    case Id::Lwr:
      return fmt::format(
          "{{ uint32_t addr = ADD32(GPR_U32(ctx, {}), {}); uint32_t aligned_addr = addr & ~3u; uint32_t offset = "
          "addr & 3u; uint32_t mem = {}; uint32_t shift = offset << 3; uint32_t keepMask = (offset == 0) ? 0u : "
          "(0xFFFFFFFFu << ((4u - offset) << 3)); uint32_t merged32 = (GPR_U32(ctx, {}) & keepMask) | (mem >> "
          "shift); uint64_t merged64 = (GPR_U64(ctx, {}) & 0xFFFFFFFF00000000ull) | (uint64_t)merged32; if (offset "
          "== 0) merged64 = (uint64_t)(int64_t)(int32_t)merged32; SET_GPR_U64(ctx, {}, merged64); }}",
          rs, imm, load32, rt, rt, rt);
    // Read, merge and write back. With addr & 3 = 1 the shift is 16 and the mask 0x0000FFFF, so
    // the upper two register bytes go to memory bytes 0 and 1 while bytes 2 and 3 are written back
    // as they were read.
    case Id::Swl:
      return fmt::format(
          "{{ uint32_t addr = ADD32(GPR_U32(ctx, {}), {}); uint32_t aligned_addr = addr & ~3u; uint32_t offset = "
          "addr & 3u; uint32_t shift = (3u - offset) << 3; uint32_t mask = 0xFFFFFFFFu >> shift; uint32_t old_data "
          "= {}; uint32_t val = GPR_U32(ctx, {}); uint32_t new_data = (old_data & ~mask) | ((val >> shift) & mask); "
          "{}; }}",
          rs, imm, load32, rt, store32);
    // The counterpart of SWL: with addr & 3 = 1 the shift is 8 and the mask 0xFFFFFF00, so the low
    // three register bytes go to memory bytes 1 to 3 and byte 0 keeps its old value.
    case Id::Swr:
      return fmt::format(
          "{{ uint32_t addr = ADD32(GPR_U32(ctx, {}), {}); uint32_t aligned_addr = addr & ~3u; uint32_t offset = "
          "addr & 3u; uint32_t shift = offset << 3; uint32_t mask = 0xFFFFFFFFu << shift; uint32_t old_data = {}; "
          "uint32_t val = GPR_U32(ctx, {}); uint32_t new_data = (old_data & ~mask) | ((val << shift) & mask); {}; }}",
          rs, imm, load32, rt, store32);
    // As SWL on eight bytes: with addr & 7 = 2 the shift is 40 and the mask covers the low 24
    // bits, which receive the top three register bytes.
    case Id::Sdl:
      return fmt::format(
          "{{ uint32_t addr = ADD32(GPR_U32(ctx, {}), {}); uint32_t aligned_addr = addr & ~7u; uint32_t offset = "
          "addr & 7u; uint32_t shift = (7u - offset) << 3; uint64_t mask = 0xFFFFFFFFFFFFFFFFull >> shift; uint64_t "
          "old_data = {}; uint64_t val = GPR_U64(ctx, {}); uint64_t new_data = (old_data & ~mask) | ((val >> shift) "
          "& mask); {}; }}",
          rs, imm, load64, rt, store64);
    // emitPrimary sends eight ids here and seven have a case above, which leaves SDR. With addr &
    // 7 = 2 the shift is 16, so the lowest two memory bytes are kept.
    default:  // SDR
      return fmt::format(
          "{{ uint32_t addr = ADD32(GPR_U32(ctx, {}), {}); uint32_t aligned_addr = addr & ~7u; uint32_t offset = "
          "addr & 7u; uint32_t shift = offset << 3; uint64_t mask = 0xFFFFFFFFFFFFFFFFull << shift; uint64_t "
          "old_data = {}; uint64_t val = GPR_U64(ctx, {}); uint64_t new_data = (old_data & ~mask) | ((val << shift) "
          "& mask); {}; }}",
          rs, imm, load64, rt, store64);
  }
}

// The plain loads and stores; the constant address, when known, picks the
// fast or the runtime path.
std::string plainAccess(const Instruction& inst, ConstAddress c) {
  // Used where the address is not known in advance; with a known constant address formatLoad and
  // formatStore print that constant and ignore this expression.
  const std::string a = baseAddress(inst);
  // A load is an expression and can be wrapped in casts and register writes; a store is a
  // statement, so its lambda supplies the semicolon that formatStore leaves off.
  const auto load = [&](int width) { return formatLoad(inst, c, width, a); };
  const auto store = [&](int width, const std::string& value) { return formatStore(inst, c, width, a, value) + ";"; };
  const uint32_t rt = inst.rt;
  switch (inst.id) {
    case Id::Lq: return fmt::format("SET_GPR_VEC(ctx, {}, {});", rt, load(128));
    case Id::Sq: return store(128, fmt::format("GPR_VEC(ctx, {})", rt));
    // The cast to the narrow signed type sets the extension: byte 0x80 becomes -128 before it is
    // widened. The unsigned loads further down cast to the unsigned type instead, and the same
    // byte gives 128.
    case Id::Lb: return fmt::format("SET_GPR_S32(ctx, {}, (int8_t){});", rt, load(8));
    case Id::Lh: return fmt::format("SET_GPR_S32(ctx, {}, (int16_t){});", rt, load(16));
    case Id::Lw: return fmt::format("SET_GPR_S32(ctx, {}, (int32_t){});", rt, load(32));
    case Id::Lbu: return fmt::format("SET_GPR_ZE32(ctx, {}, (uint8_t){});", rt, load(8));
    case Id::Lhu: return fmt::format("SET_GPR_ZE32(ctx, {}, (uint16_t){});", rt, load(16));
    case Id::Lwu: return fmt::format("SET_GPR_ZE32(ctx, {}, {});", rt, load(32));
    case Id::Sb: return store(8, fmt::format("(uint8_t)GPR_U32(ctx, {})", rt));
    case Id::Sh: return store(16, fmt::format("(uint16_t)GPR_U32(ctx, {})", rt));
    case Id::Sw: return store(32, fmt::format("GPR_U32(ctx, {})", rt));
    // The register number in rt names a floating-point register here. The bits are copied with
    // memcpy so that the pattern arrives unchanged; a numeric conversion would alter it, and a
    // pointer cast would break the aliasing rules.
    case Id::Lwc1:
      return fmt::format("{{ uint32_t bits = {}; float f; std::memcpy(&f, &bits, sizeof(f)); ctx->f[{}] = f; }}",
                         load(32), rt);
    // VF0 is a constant register, so a load into it still performs the read, which matters at a
    // hardware address, but drops the result.
    case Id::Lqc2:
      if (rt == 0) return fmt::format("(void){};", load(128));
      return fmt::format("ctx->vu0_vf[{}] = _mm_castsi128_ps({});", rt, load(128));
    case Id::Ld: return fmt::format("SET_GPR_U64(ctx, {}, {});", rt, load(64));
    // Calls formatStore directly because the template already ends the statement with its own
    // semicolon. The value passed, bits, is the local declared just before it in the same block.
    case Id::Swc1:
      return fmt::format("{{ float f = ctx->f[{}]; uint32_t bits; std::memcpy(&bits, &f, sizeof(bits)); {}; }}", rt,
                         formatStore(inst, c, 32, a, "bits"));
    case Id::Sqc2: return store(128, fmt::format("_mm_castps_si128(ctx->vu0_vf[{}])", rt));
    // An id that isPlainLoadStore accepts but that has no case above would come out as a 64-bit
    // store, so the two must be kept in step.
    default: return store(64, fmt::format("GPR_U64(ctx, {})", rt));  // SD
  }
}

// 64-bit add and subtract with the overflow trap. The sum is formed in
// unsigned arithmetic (signed overflow would be undefined in C++); it
// overflowed when both operands of the sum share a sign the result lacks.
std::string checkedAdd64(const std::string& a, const std::string& b, uint32_t rd) {
  // For 0x7FFFFFFFFFFFFFFF + 1 the result is 0x8000000000000000; both operands then differ from it
  // in bit 63, the AND keeps that bit and the exception is raised. In that case the destination is
  // not written. Both operands are read into locals first, so the destination may be one of the
  // sources.
  return fmt::format(
      "{{ uint64_t a = {}; uint64_t b = {}; uint64_t r = a + b; if ((((a ^ r) & (b ^ r)) >> 63) != 0) "
      "runtime->SignalException(ctx, EXCEPTION_INTEGER_OVERFLOW); else SET_GPR_U64(ctx, {}, r); }}",
      a, b, rd);
}

}  // namespace

// Decides whether a constant address must go through the runtime. Addresses from 0xC0000000 up
// always do; for the range below, down to 0x80000000, the top three bits are stripped first, so
// 0xBFC00000 is looked up as 0x1FC00000 and found in the boot ROM.
bool isSpecialAddress(uint32_t address) {
  if (address >= 0xC0000000u) return true;
  if (address >= 0x80000000u) address &= 0x1FFFFFFFu;
  for (const AddressRange& r : kSpecialRanges) {
    // The first test must come before the subtraction, which would wrap around for an address
    // below the start. The end is exclusive: 0x70003FFF is in the scratchpad window, 0x70004000 is
    // not.
    if (address >= r.start && address - r.start < r.length) return true;
  }
  return false;
}

// Returns an expression without a semicolon. The access goes to the runtime when the instruction
// is marked hasMmio or its constant address is special; with an unknown address hasMmio alone
// decides, and READ gets whatever address comes out at run time.
std::string formatLoad(const Instruction& inst, ConstAddress c, int width, const std::string& address) {
  if (c.known) {
    // Quadword accesses ignore the low four address bits: a load from 0x1237 reads at 0x1230. The
    // alignment is applied before the range check, so the address checked is the one accessed.
    // Segment bits are stripped inside the check alone and remain in the printed address.
    const uint32_t at = width == 128 ? (c.address & ~0xFu) : c.address;
    if (inst.hasMmio || isSpecialAddress(at)) return fmt::format("runtime->Load{}(rdram, ctx, 0x{:X}u)", width, at);
    return fmt::format("FAST_READ{}(0x{:X}u)", width, at);
  }
  const std::string e = width == 128 ? fmt::format("(({}) & ~0xFu)", address) : address;
  if (inst.hasMmio) return fmt::format("runtime->Load{}(rdram, ctx, {})", width, e);
  return fmt::format("READ{}({})", width, e);
}

// Makes the same choice of path as formatLoad and must stay in step with it, or a load and a store
// at one address could take different routes. The text has no final semicolon; the do/while (0)
// forms rely on the caller to add it.
std::string formatStore(const Instruction& inst, ConstAddress c, int width, const std::string& address,
                        const std::string& value) {
  if (c.known) {
    const uint32_t at = width == 128 ? (c.address & ~0xFu) : c.address;
    if (inst.hasMmio || isSpecialAddress(at))
      return fmt::format("runtime->Store{}(rdram, ctx, 0x{:X}u, {})", width, at, value);
    // The value expression is evaluated once into _value, since both the trace call and the write
    // use it. The trace takes the quadword as two 64-bit halves, low half first, and runs before
    // memory changes.
    if (width == 128) {
      return fmt::format(
          "do {{ __m128i _value = ({}); const uint64_t _lo = static_cast<uint64_t>(PS2_EXTRACT_EPI64_0(_value)); "
          "const uint64_t _hi = static_cast<uint64_t>(PS2_EXTRACT_EPI64_1(_value)); ps2TraceGuestWrite(rdram, "
          "0x{:X}u, 16u, _lo, _hi, \"WRITE128\", ctx); FAST_WRITE128(0x{:X}u, _value); }} while (0)",
          value, at, at);
    }
    const char* type = storeType(width);
    // The trace gets the size in bytes, so a 32-bit store reports 4, and zero as the upper half of
    // the value.
    return fmt::format(
        "do {{ {} _value = static_cast<{}>({}); ps2TraceGuestWrite(rdram, 0x{:X}u, {}u, _value, 0u, \"WRITE{}\", "
        "ctx); FAST_WRITE{}(0x{:X}u, _value); }} while (0)",
        type, type, value, at, width / 8, width, width, at);
  }
  const std::string e = width == 128 ? fmt::format("(({}) & ~0xFu)", address) : address;
  if (inst.hasMmio) return fmt::format("runtime->Store{}(rdram, ctx, {}, {})", width, e, value);
  return fmt::format("WRITE{}({}, {})", width, e, value);
}

// Handles instructions selected by the main opcode field. The constant address reaches just the
// plain loads and stores, which are split off before the switch; the unaligned forms compute
// theirs at run time.
std::string emitPrimary(CodeGenerator& gen, const Instruction& inst, ConstAddress constAddress) {
  const uint32_t rs = inst.rs, rt = inst.rt, imm = simm(inst), uimm = inst.immediate;
  if (r5900::isPlainLoadStore(inst.id)) return plainAccess(inst, constAddress);
  switch (inst.id) {
    case Id::J:
    case Id::Jal: {
      // The upper four bits come from the address of the delay slot, not of the jump itself: a
      // jump at 0x0FFFFFFC takes them from 0x10000000. The 26-bit field counts words and is
      // shifted left by two.
      const uint32_t target = ((inst.address + 4) & 0xF0000000u) | (inst.target << 2);
      return fmt::format("// {} 0x{:X} - Handled by branch logic", inst.id == Id::J ? "J" : "JAL", target);
    }
    // Normal and likely branches share one placeholder, and the address it shows is that of the
    // branch, not of its target.
    case Id::Beq:
    case Id::Bne:
    case Id::Blez:
    case Id::Bgtz:
    case Id::Beql:
    case Id::Bnel:
    case Id::Blezl:
    case Id::Bgtzl:
      return fmt::format("// Likely branch instruction at 0x{:X} - Handled by branch logic", inst.address);
    case Id::Addi:
      if (rt == 0) return "// NOP (addi to $zero)";
      // Either the exception is signalled or the register is written, never both, so rt keeps its
      // old value when the sum does not fit in 32 signed bits, as with 0x7FFFFFFF + 1.
      return fmt::format(
          "{{ uint32_t tmp; bool ov; ADD32_OV(GPR_U32(ctx, {}), (int32_t){}, tmp, ov); if (ov) "
          "runtime->SignalException(ctx, EXCEPTION_INTEGER_OVERFLOW); else SET_GPR_S32(ctx, {}, (int32_t)tmp); }}",
          rs, imm, rt);
    // Has no overflow check: the 32-bit sum wraps and its bit 31 is then extended through the
    // upper half of the register.
    case Id::Addiu:
      if (rt == 0) return "// NOP (addiu $zero, ...)";
      return fmt::format("SET_GPR_S32(ctx, {}, (int32_t)ADD32(GPR_U32(ctx, {}), {}));", rt, rs, imm);
    // Compares full 64-bit registers. The cast through int32_t restores the sign of the printed
    // immediate, so 4294967295 compares as -1.
    case Id::Slti:
      return fmt::format("SET_GPR_U64(ctx, {}, ((int64_t)GPR_S64(ctx, {}) < (int64_t)(int32_t){}) ? 1 : 0);", rt, rs,
                         imm);
    // The immediate is sign-extended first and taken as unsigned afterwards, so -1 becomes
    // 0xFFFFFFFFFFFFFFFF, the largest value, and not 0xFFFF.
    case Id::Sltiu:
      return fmt::format("SET_GPR_U64(ctx, {}, ((uint64_t)GPR_U64(ctx, {}) < (uint64_t)(int64_t)(int32_t){}) ? 1 : 0);",
                         rt, rs, imm);
    // The three logical immediates are zero-extended from 16 bits: ANDI therefore clears bits 16
    // to 63, while ORI and XORI leave them as they were.
    case Id::Andi: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) & (uint64_t)(uint16_t){});", rt, rs, uimm);
    case Id::Ori: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) | (uint64_t)(uint16_t){});", rt, rs, uimm);
    case Id::Xori: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) ^ (uint64_t)(uint16_t){});", rt, rs, uimm);
    // The shift is done unsigned, then the word is sign-extended: 0x8000 gives 0xFFFFFFFF80000000.
    case Id::Lui: return fmt::format("SET_GPR_S32(ctx, {}, (int32_t)((uint32_t){} << 16));", rt, uimm);
    // The destination of an immediate form is rt, which is passed in the place that checkedAdd64
    // calls rd.
    case Id::Daddi:
      return checkedAdd64(fmt::format("GPR_U64(ctx, {})", rs), fmt::format("(uint64_t)(int64_t)(int32_t){}", imm), rt);
    case Id::Daddiu:
      return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) + (uint64_t)(int64_t)(int32_t){});", rt, rs, imm);
    case Id::Ldl:
    case Id::Ldr:
    case Id::Lwl:
    case Id::Lwr:
    case Id::Swl:
    case Id::Sdl:
    case Id::Sdr:
    case Id::Swr: return unalignedAccess(inst);
    case Id::Cache: return "// CACHE instruction (ignored)";
    // The address is put in a local before rt is written, because rt may be the base register; the
    // reservation must hold the address that was read.
    case Id::Ll:
      return fmt::format(
          "{{ uint32_t addr = ADD32(GPR_U32(ctx, {}), {}); SET_GPR_S32(ctx, {}, (int32_t)READ32(addr)); ctx->llbit = "
          "1; ctx->lladdr = addr; }}",
          rs, imm, rt);
    case Id::Pref: return "// PREF instruction (ignored)";
    // Stores just when a reservation exists for the same address. The register value is written to
    // memory before rt is overwritten with the result, 1 for success and 0 for failure. The
    // reservation is dropped either way, so a second SC fails until another LL has run.
    case Id::Sc:
      return fmt::format(
          "{{ uint32_t addr = ADD32(GPR_U32(ctx, {}), {}); if (ctx->llbit && ctx->lladdr == addr) {{ WRITE32(addr, "
          "GPR_U32(ctx, {})); SET_GPR_S32(ctx, {}, 1); }} else {{ SET_GPR_S32(ctx, {}, 0); }} ctx->llbit = 0; "
          "ctx->lladdr = 0; }}",
          rs, imm, rt, rt, rt);
    default: return gen.emitUnhandled(inst, fmt::format("Unhandled opcode: 0x{:X}", inst.opcode));
  }
}

// Handles the instructions selected by the function field: shifts, register arithmetic, HI/LO
// transfers, multiply and divide, system calls and traps. Word results are sign-extended into the
// 64-bit register, even those of logical shifts and unsigned arithmetic.
std::string emitSpecial(CodeGenerator& gen, const Instruction& inst) {
  const uint32_t rd = inst.rd, rt = inst.rt, rs = inst.rs, sa = inst.sa;
  switch (inst.id) {
    case Id::Sll:
      if (rd != 0) return fmt::format("SET_GPR_S32(ctx, {}, (int32_t)SLL32(GPR_U32(ctx, {}), {}));", rd, rt, sa);
      // The all-zero encoding is the usual NOP and is labelled as such; other shifts into register
      // 0 have no effect and give empty text.
      return rt == 0 && sa == 0 ? "// NOP" : "";
    case Id::Srl: return fmt::format("SET_GPR_S32(ctx, {}, (int32_t)SRL32(GPR_U32(ctx, {}), {}));", rd, rt, sa);
    case Id::Sra: return fmt::format("SET_GPR_S32(ctx, {}, SRA32(GPR_S32(ctx, {}), {}));", rd, rt, sa);
    // Variable word shifts use the low five bits of rs, so a count of 33 shifts by 1. Without the
    // mask a count of 32 or more would be undefined in C++.
    case Id::Sllv:
      return fmt::format("SET_GPR_S32(ctx, {}, (int32_t)SLL32(GPR_U32(ctx, {}), GPR_U32(ctx, {}) & 0x1F));", rd, rt,
                         rs);
    case Id::Srlv:
      return fmt::format("SET_GPR_S32(ctx, {}, (int32_t)SRL32(GPR_U32(ctx, {}), GPR_U32(ctx, {}) & 0x1F));", rd, rt,
                         rs);
    case Id::Srav:
      return fmt::format("SET_GPR_S32(ctx, {}, SRA32(GPR_S32(ctx, {}), GPR_U32(ctx, {}) & 0x1F));", rd, rt, rs);
    // Neither the program counter nor, for JALR, the link register in rd is set by this text.
    case Id::Jr: return fmt::format("// JR ${} - Handled by branch logic", rs);
    case Id::Jalr: return fmt::format("// JALR ${}, ${} - Handled by branch logic", rd, rs);
    // The condition tests the whole 64-bit register; when it does not hold, rd keeps its value.
    case Id::Movz: return fmt::format("if (GPR_U64(ctx, {}) == 0) SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}));", rt, rd, rs);
    case Id::Movn: return fmt::format("if (GPR_U64(ctx, {}) != 0) SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}));", rt, rd, rs);
    case Id::Syscall:
      // The program counter is set to the following instruction before the handler is called, so
      // the handler finds the resume address in ctx. The second number is the 20-bit code field
      // above the six function bits: a raw word of 0xCC gives 3.
      return fmt::format("ctx->pc = 0x{:X}u;\nruntime->handleSyscall(rdram, ctx, 0x{:X}u);", inst.address + 4,
                         (inst.raw >> 6) & 0xFFFFFu);
    case Id::Break: return "runtime->handleBreak(rdram, ctx);";
    case Id::Sync:
    case Id::SyncP:
      return "// SYNC instruction - memory barrier\n// In recompiled code, we don't need explicit memory barriers";
    case Id::Mfhi: return fmt::format("SET_GPR_U64(ctx, {}, ctx->hi);", rd);
    case Id::Mthi: return fmt::format("ctx->hi = GPR_U64(ctx, {});", rs);
    case Id::Mflo: return fmt::format("SET_GPR_U64(ctx, {}, ctx->lo);", rd);
    case Id::Mtlo: return fmt::format("ctx->lo = GPR_U64(ctx, {});", rs);
    // Doubleword shifts use six bits of the count, 0 to 63. DSRAV reads the register as signed so
    // that the sign is shifted in.
    case Id::Dsllv:
      return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) << (GPR_U32(ctx, {}) & 0x3F));", rd, rt, rs);
    case Id::Dsrlv:
      return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) >> (GPR_U32(ctx, {}) & 0x3F));", rd, rt, rs);
    case Id::Dsrav:
      return fmt::format("SET_GPR_S64(ctx, {}, GPR_S64(ctx, {}) >> (GPR_U32(ctx, {}) & 0x3F));", rd, rt, rs);
    case Id::Mult:
    case Id::Multu: {  // the R5900 also writes LO to rd
      const bool isSigned = inst.id == Id::Mult;
      const std::string product =
          isSigned ? fmt::format("int64_t result = (int64_t)GPR_S32(ctx, {}) * (int64_t)GPR_S32(ctx, {});", rs, rt)
                   : fmt::format("uint64_t result = (uint64_t)GPR_U32(ctx, {}) * (uint64_t)GPR_U32(ctx, {});", rs, rt);
      // Both halves are sign-extended to 64 bits even for the unsigned multiply: 0xFFFFFFFF * 2 is
      // 0x1FFFFFFFE, which leaves LO = 0xFFFFFFFFFFFFFFFE and HI = 1.
      const std::string hilo =
          "ctx->lo = (uint64_t)(int64_t)(int32_t)result; ctx->hi = (uint64_t)(int64_t)(int32_t)(result >> 32);";
      if (rd == 0) return fmt::format("{{ {} {} }}", product, hilo);
      return fmt::format("{{ {} {} SET_GPR_S32(ctx, {}, (int32_t)result); }}", product, hilo, rd);
    }
    // The first field is the divisor, so rt comes before rs. -7 / 2 gives LO = -3 and HI = -1.
    // INT32_MIN / -1 is set by hand because the quotient does not fit and the C++ division would
    // be undefined. A zero divisor raises nothing: LO becomes 1 for a negative dividend and -1
    // otherwise, HI the dividend.
    case Id::Div:
      return fmt::format(
          "{{ int32_t divisor = GPR_S32(ctx, {});    int32_t dividend = GPR_S32(ctx, {});    if (divisor != 0) {{    "
          "    if (divisor == -1 && dividend == INT32_MIN) {{            ctx->lo = (uint64_t)(int64_t)INT32_MIN; "
          "ctx->hi = 0;        }} else {{            ctx->lo = (uint64_t)(int64_t)(dividend / divisor);            "
          "ctx->hi = (uint64_t)(int64_t)(dividend % divisor);        }}    }} else {{        ctx->lo = (dividend < "
          "0) "
          "? 1ull : 0xFFFFFFFFFFFFFFFFull; ctx->hi = (uint64_t)(int64_t)dividend;    }} }}",
          rt, rs);
    // The divisor fills the first field and the dividend the other three, hence rs is passed three
    // times. Division by zero sets LO to all ones and HI to the dividend; quotient and remainder
    // are sign-extended although the division is unsigned.
    case Id::Divu:
      return fmt::format(
          "{{ uint32_t divisor = GPR_U32(ctx, {}); if (divisor != 0) {{ ctx->lo = "
          "(uint64_t)(int64_t)(int32_t)(GPR_U32(ctx, {}) / divisor); ctx->hi = "
          "(uint64_t)(int64_t)(int32_t)(GPR_U32(ctx, "
          "{}) % divisor); }} else {{ ctx->lo = 0xFFFFFFFFFFFFFFFFull; ctx->hi = "
          "(uint64_t)(int64_t)(int32_t)GPR_U32(ctx,{}); }} }}",
          rt, rs, rs, rs);
    // Two 32-bit values cannot overflow a 64-bit sum, so a plain range check finds the overflow:
    // 0x7FFFFFFF + 1 is 2147483648, above INT32_MAX.
    case Id::Add:
      return fmt::format(
          "{{     int32_t rs_val = GPR_S32(ctx, {});     int32_t rt_val = GPR_S32(ctx, {});     int64_t result = "
          "(int64_t)rs_val + (int64_t)rt_val;     if (result > INT32_MAX || result < INT32_MIN) {{         "
          "runtime->SignalException(ctx, EXCEPTION_INTEGER_OVERFLOW);     }} else {{         SET_GPR_S32(ctx, {}, "
          "(int32_t)result);     }} }}",
          rs, rt, rd);
    case Id::Addu:
      return fmt::format("SET_GPR_S32(ctx, {}, (int32_t)ADD32(GPR_U32(ctx, {}), GPR_U32(ctx, {})));", rd, rs, rt);
    case Id::Sub:
      return fmt::format(
          "{{ uint32_t tmp; bool ov; SUB32_OV(GPR_U32(ctx, {}), GPR_U32(ctx, {}), tmp, ov); if (ov) "
          "runtime->SignalException(ctx, EXCEPTION_INTEGER_OVERFLOW); else SET_GPR_S32(ctx, {}, (int32_t)tmp); }}",
          rs, rt, rd);
    case Id::Subu:
      return fmt::format("SET_GPR_S32(ctx, {}, (int32_t)SUB32(GPR_U32(ctx, {}), GPR_U32(ctx, {})));", rd, rs, rt);
    case Id::And: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) & GPR_U64(ctx, {}));", rd, rs, rt);
    case Id::Or: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) | GPR_U64(ctx, {}));", rd, rs, rt);
    case Id::Xor: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) ^ GPR_U64(ctx, {}));", rd, rs, rt);
    case Id::Nor: return fmt::format("SET_GPR_U64(ctx, {}, ~(GPR_U64(ctx, {}) | GPR_U64(ctx, {})));", rd, rs, rt);
    case Id::Mfsa: return fmt::format("SET_GPR_U32(ctx, {}, ctx->sa);", rd);
    // SA is kept as a shift count in bits, 0 to 127.
    case Id::Mtsa: return fmt::format("ctx->sa = GPR_U32(ctx, {}) & 0x7F;", rs);
    case Id::Slt:
      return fmt::format("SET_GPR_U64(ctx, {}, ((int64_t)GPR_S64(ctx, {}) < (int64_t)GPR_S64(ctx, {})) ? 1 : 0);", rd,
                         rs, rt);
    case Id::Sltu:
      return fmt::format("SET_GPR_U64(ctx, {}, ((uint64_t)GPR_U64(ctx, {}) < (uint64_t)GPR_U64(ctx, {})) ? 1 : 0);", rd,
                         rs, rt);
    case Id::Dadd: return checkedAdd64(fmt::format("GPR_U64(ctx, {})", rs), fmt::format("GPR_U64(ctx, {})", rt), rd);
    case Id::Daddu:
      return fmt::format("SET_GPR_U64(ctx, {}, (uint64_t)GPR_U64(ctx, {}) + (uint64_t)GPR_U64(ctx, {}));", rd, rs, rt);
    case Id::Dsub:  // DSUB: overflow when the operands differ in sign and the result took the subtrahend's
      // For 0x8000000000000000 - 1 the result is 0x7FFFFFFFFFFFFFFF: a differs in bit 63 from both
      // b and the result, so the exception is raised and rd is left alone.
      return fmt::format(
          "{{ uint64_t a = GPR_U64(ctx, {}); uint64_t b = GPR_U64(ctx, {}); uint64_t r = a - b; if ((((a ^ b) & (a ^ "
          "r)) >> 63) != 0) runtime->SignalException(ctx, EXCEPTION_INTEGER_OVERFLOW); else SET_GPR_U64(ctx, {}, r); "
          "}}",
          rs, rt, rd);
    case Id::Dsubu: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) - GPR_U64(ctx, {}));", rd, rs, rt);
    case Id::Tge:
    case Id::Tgeu:
    case Id::Tlt:
    case Id::Tltu:
    case Id::Teq:
    case Id::Tne: {
      // Signedness matters for the ordered comparisons alone; TEQ and TNE give the same answer
      // either way and use the unsigned form.
      const char* type = (inst.id == Id::Tge || inst.id == Id::Tlt) ? "S64" : "U64";
      const char* op = inst.id == Id::Tge || inst.id == Id::Tgeu   ? ">="
                       : inst.id == Id::Tlt || inst.id == Id::Tltu ? "<"
                       : inst.id == Id::Teq                        ? "=="
                                                                   : "!=";
      return fmt::format("if (GPR_{}(ctx, {}) {} GPR_{}(ctx, {})) {{ runtime->handleTrap(rdram, ctx); }}", type, rs, op,
                         type, rt);
    }
    case Id::Dsll: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) << {});", rd, rt, sa);
    case Id::Dsrl: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) >> {});", rd, rt, sa);
    case Id::Dsra: return fmt::format("SET_GPR_S64(ctx, {}, GPR_S64(ctx, {}) >> {});", rd, rt, sa);
    // The field holds five bits, so these three forms add 32 to reach shifts of 32 to 63: a field
    // of 4 shifts by 36.
    case Id::Dsll32: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) << (32 + {}));", rd, rt, sa);
    case Id::Dsrl32: return fmt::format("SET_GPR_U64(ctx, {}, GPR_U64(ctx, {}) >> (32 + {}));", rd, rt, sa);
    case Id::Dsra32: return fmt::format("SET_GPR_S64(ctx, {}, GPR_S64(ctx, {}) >> (32 + {}));", rd, rt, sa);
    default: return gen.emitUnhandled(inst, fmt::format("Unhandled SPECIAL instruction: 0x{:X}", inst.function));
  }
}

// Handles the group whose operation is selected by the rt field, which is why the fallback message
// prints rt.
std::string emitRegimm(CodeGenerator& gen, const Instruction& inst) {
  const uint32_t rs = inst.rs, imm = simm(inst);
  // Formats in two steps: the condition is filled with the register and the immediate, then placed
  // in the if statement. A form must take the register first and the immediate second; since it
  // arrives as a run-time string, fmt checks it when it is used.
  const auto trap = [&](const char* form) {
    return fmt::format("if ({}) {{ runtime->handleTrap(rdram, ctx); }}", fmt::format(fmt::runtime(form), rs, imm));
  };
  switch (inst.id) {
    case Id::Bltz:
    case Id::Bgez:
    case Id::Bltzl:
    case Id::Bgezl:
    case Id::Bltzal:
    case Id::Bgezal:
    case Id::Bltzall:
    case Id::Bgezall:
      return fmt::format("// REGIMM branch instruction to 0x{:X} - Handled by branch logic",
                         inst.address + 4 + 4 * static_cast<uint32_t>(inst.simmediate));
    case Id::Tgei: return trap("GPR_S64(ctx, {}) >= (int64_t)(int32_t){}");
    // The unsigned forms sign-extend the immediate before comparing unsigned, as SLTIU does.
    case Id::Tgeiu: return trap("GPR_U64(ctx, {}) >= (uint64_t)(int64_t)(int32_t){}");
    case Id::Tlti: return trap("GPR_S64(ctx, {}) < (int64_t)(int32_t){}");
    case Id::Tltiu: return trap("GPR_U64(ctx, {}) < (uint64_t)(int64_t)(int32_t){}");
    case Id::Teqi: return trap("GPR_S64(ctx, {}) == (int64_t)(int32_t){}");
    case Id::Tnei: return trap("GPR_S64(ctx, {}) != (int64_t)(int32_t){}");
    // The XOR result counts bytes and is turned into bits: register 5 with immediate 1 gives 4,
    // stored as 32. MTSAH counts halfwords, hence three bits and a shift by 4; register 3 with
    // immediate 0 gives 48.
    case Id::Mtsab: return fmt::format("ctx->sa = ((GPR_U32(ctx, {}) ^ (uint32_t){}) & 0xF) << 3;", rs, imm);
    case Id::Mtsah: return fmt::format("ctx->sa = ((GPR_U32(ctx, {}) ^ (uint32_t){}) & 0x7) << 4;", rs, imm);
    default: return gen.emitUnhandled(inst, fmt::format("Unhandled REGIMM instruction: 0x{:X}", inst.rt));
  }
}
