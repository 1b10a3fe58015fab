/*
 * Turns one instruction word into a line of text. The word is looked up in the opcode table, its
 * bit fields are split into a Fields value, and the alias step gets the first chance to write the
 * entire line. If no alias fits, the mnemonic goes out, then a destination suffix for many VU
 * macro operations, then the operands in the layout the opcode's format selects. Each step appends
 * to the same buffer, so the order of calls is the order of the text. Apart from constant name
 * tables, no state is kept between calls.
 */
#include "r5900/r5900_disasm.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "r5900/r5900_opcodes.h"

namespace r5900 {
namespace {

// The whole line is built in one stack buffer and copied into the result
// once: the decoder disassembles every guest word of the program, and small
// temporary strings per operand cost more than the formatting itself.
using Buffer = fmt::memory_buffer;

// Appends formatted text at the buffer's end, so consecutive calls build the line from left to
// right.
template <typename... Args>
void put(Buffer& out, fmt::format_string<Args...> format, Args&&... args) {
  fmt::format_to(fmt::appender(out), format, std::forward<Args>(args)...);
}

// Copies text verbatim. A bare literal such as "nop" fits both overloads, and the non-template one
// wins, so braces in it would not be read as placeholders. Names picked from a table at run time
// also come through here.
void put(Buffer& out, std::string_view text) { out.append(text.data(), text.data() + text.size()); }

// Indexed directly by a 5-bit register field. The & 31 masks in disassemble keep the index below
// 32, so no lookup checks it. Register 30 reads as s8.
constexpr std::array<std::string_view, 32> kGpr = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};

// COP0 register names; an empty entry is written as "$n".
constexpr std::array<std::string_view, 32> kCop0 = {"c0_index",
                                                    "c0_random",
                                                    "c0_entrylo0",
                                                    "c0_entrylo1",
                                                    "c0_context",
                                                    "c0_pagemask",
                                                    "c0_wired",
                                                    "",
                                                    "c0_badvaddr",
                                                    "c0_count",
                                                    "c0_entryhi",
                                                    "c0_compare",
                                                    "c0_sr",
                                                    "c0_cause",
                                                    "c0_epc",
                                                    "c0_prid",
                                                    "c0_config",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "c0_badpaddr",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "c0_taglo",
                                                    "c0_taghi",
                                                    "c0_errorepc",
                                                    ""};

// Only the low two bits count, so callers may pass a wider field unmasked: fn 61 gives 61 & 3 = 1,
// which is y.
char fieldChar(uint32_t selector) { return "xyzw"[selector & 3]; }

// The bit fields of one word, all extracted whether or not the format uses them. They carry the
// integer instruction names; the COP1 and VU layouts read the same bits as other registers, with
// sa as fd, rd as fs and rt as ft.
struct Fields {
  uint32_t word, address;
  uint32_t rs, rt, rd, sa, fn, imm, target;
  // The low 16 bits sign-extended, where imm holds the same bits zero-extended: 0xFFFF is -1 here
  // and 65535 there.
  int32_t simm;
  // VU destination suffix: bit 3 of the mask is x, bit 0 is w.
  char destText[4] = {};
  // destText has no terminator, so this length bounds the view. It stays 0 until setDest runs,
  // which makes dest() empty for instructions outside the VU macro set.
  uint32_t destSize = 0;

  std::string_view dest() const { return {destText, destSize}; }
  // Letters come out in x, y, z, w order: mask 0b1010 gives "xz". Resetting the length first lets
  // a second call replace the old suffix.
  void setDest(uint32_t mask) {
    destSize = 0;
    if (mask & 8) destText[destSize++] = 'x';
    if (mask & 4) destText[destSize++] = 'y';
    if (mask & 2) destText[destSize++] = 'z';
    if (mask & 1) destText[destSize++] = 'w';
  }
  std::string_view gs() const { return kGpr[rs]; }
  std::string_view gt() const { return kGpr[rt]; }
  std::string_view gd() const { return kGpr[rd]; }
  // The offset counts words from the delay slot. At 0x100000 an immediate of -1 becomes 0xFFFFFFFC
  // after the shift, and the unsigned sum wraps to 0x100000, the branch itself. The cast to
  // unsigned is what makes this wraparound well defined.
  uint32_t branchTarget() const { return address + 4 + (static_cast<uint32_t>(simm) << 2); }
  // The 26-bit target supplies the low 28 bits, and the top four come from the delay slot, not the
  // jump. A jump at 0x0FFFFFFC therefore lands in the 0x10000000 region.
  uint32_t jumpTarget() const { return ((address + 4) & 0xF0000000u) | (target << 2); }
};

// Register 7 has an empty table entry and so prints as "$7".
void putCop0Name(Buffer& out, uint32_t r) {
  if (kCop0[r].empty())
    put(out, "${}", r);
  else
    put(out, kCop0[r]);
}

void putCop1CtlName(Buffer& out, uint32_t r) {
  if (r == 0)
    put(out, "c1_fir");
  else if (r == 31)
    put(out, "c1_fcsr");
  else
    put(out, "${}", r);
}

// Aliases that make common idioms readable. Writes the whole line and gives
// true when one applies; writes nothing and gives false otherwise.
bool alias(Buffer& out, const Opcode& o, const Fields& f) {
  // Every alias below has rs or rt zero (the three special words too).
  if (f.rs != 0 && f.rt != 0) return false;
  // The tests below compare table mnemonics as text, so renaming a mnemonic in the table silently
  // turns its alias off. In each return, put gives void and the comma operator then supplies the
  // true.
  const std::string_view m = o.mnemonic;
  if (f.word == 0) return put(out, "nop"), true;
  if (m == "sll" && f.word == 0x40) return put(out, "ssnop"), true;
  if (m == "sll" && f.word == 0xC0) return put(out, "ehb"), true;
  // Only a zero rt is matched; addu with a zero rs and a nonzero rt keeps its full three-operand
  // form.
  if ((m == "addu" || m == "daddu" || m == "or") && f.rt == 0) return put(out, "move {},{}", f.gd(), f.gs()), true;
  if (m == "subu" && f.rs == 0) return put(out, "negu {},{}", f.gd(), f.gt()), true;
  if (m == "sub" && f.rs == 0) return put(out, "neg {},{}", f.gd(), f.gt()), true;
  if (m == "dsubu" && f.rs == 0) return put(out, "dnegu {},{}", f.gd(), f.gt()), true;
  if (m == "dsub" && f.rs == 0) return put(out, "dneg {},{}", f.gd(), f.gt()), true;
  // This must precede the compare-with-zero case below, which would also match and print "beqz
  // zero,...".
  if (m == "beq" && f.rs == 0 && f.rt == 0) return put(out, "b 0x{:x}", f.branchTarget()), true;
  if ((m == "beq" || m == "bne" || m == "beql" || m == "bnel") && f.rt == 0) {
    // The z goes between the base and the likely suffix: "beql" splits into "beq" and "l" and
    // becomes "beqzl".
    std::string_view base = m.substr(0, 3);
    std::string_view likely = m.size() == 4 ? "l" : "";
    return put(out, "{}z{} {},0x{:x}", base, likely, f.gs(), f.branchTarget()), true;
  }
  if (m == "bgez" && f.rs == 0) return put(out, "b 0x{:x}", f.branchTarget()), true;
  if (m == "bgezal" && f.rs == 0) return put(out, "bal 0x{:x}", f.branchTarget()), true;
  // addiu sign-extends its immediate, so the value prints as signed decimal; ori zero-extends, so
  // the next line prints hex. The low bits 0xFFFF read as -1 here and 0xffff there.
  if (m == "addiu" && f.rs == 0) return put(out, "li {},{}", f.gt(), f.simm), true;
  if (m == "ori" && f.rs == 0) return put(out, "li {},0x{:x}", f.gt(), f.imm), true;
  return false;
}

// Writes the operands alone, with no leading space, and may write nothing. VU formats read the
// destination suffix from f, so setDest has to run before this call.
void operands(Buffer& out, const Opcode& o, const Fields& f) {
  const std::string_view d = f.dest();
  switch (o.format) {
    case Format::None: return;
    case Format::RdRsRt: return put(out, "{},{},{}", f.gd(), f.gs(), f.gt());
    // The value register comes before rs, the reverse of the usual source order.
    case Format::RdRtRs: return put(out, "{},{},{}", f.gd(), f.gt(), f.gs());
    case Format::RdRtSa: return put(out, "{},{},0x{:x}", f.gd(), f.gt(), f.sa);
    case Format::RdRs: return put(out, "{},{}", f.gd(), f.gs());
    case Format::RdRt: return put(out, "{},{}", f.gd(), f.gt());
    case Format::RsRt: return put(out, "{},{}", f.gs(), f.gt());
    case Format::ZeroRsRt: return put(out, "zero,{},{}", f.gs(), f.gt());
    case Format::MulRdRsRt:
      // A zero rd means no general register receives the result, so it is left out.
      if (f.rd == 0) return put(out, "{},{}", f.gs(), f.gt());
      return put(out, "{},{},{}", f.gd(), f.gs(), f.gt());
    case Format::Rd: return put(out, "{}", f.gd());
    case Format::Rs: return put(out, "{}", f.gs());
    case Format::Jr: return put(out, "{}", f.gs());
    case Format::Jalr:
      // Register 31 is the customary link register and is implied; any other rd is printed.
      if (f.rd == 31) return put(out, "{}", f.gs());
      return put(out, "{},{}", f.gd(), f.gs());
    case Format::Syscall: {
      const uint32_t code = (f.word >> 6) & 0xFFFFF;
      if (code) put(out, "0x{:x}", code);
      return;
    }
    case Format::Break: {
      const uint32_t code1 = (f.word >> 16) & 0x3FF;
      const uint32_t code2 = (f.word >> 6) & 0x3FF;
      // A nonzero second code forces the first out as well, even when it is 0, so "0x0,0x5" cannot
      // be mistaken for a lone first code.
      if (code2) return put(out, "0x{:x},0x{:x}", code1, code2);
      if (code1) put(out, "0x{:x}", code1);
      return;
    }
    case Format::TrapRsRt: {
      const uint32_t code = (f.word >> 6) & 0x3FF;
      if (code) return put(out, "{},{},0x{:x}", f.gs(), f.gt(), code);
      return put(out, "{},{}", f.gs(), f.gt());
    }
    case Format::Sync: return;
    case Format::RtRsSImm: return put(out, "{},{},{}", f.gt(), f.gs(), f.simm);
    case Format::RtRsUImm: return put(out, "{},{},0x{:x}", f.gt(), f.gs(), f.imm);
    case Format::RtUImm: return put(out, "{},0x{:x}", f.gt(), f.imm);
    case Format::RsSImm: return put(out, "{},{}", f.gs(), f.simm);
    case Format::RsImm: return put(out, "{},{}", f.gs(), f.simm);
    case Format::Mem: return put(out, "{},{}({})", f.gt(), f.simm, f.gs());
    // rt is printed as a number here because it does not name a register in this layout.
    case Format::MemOp: return put(out, "0x{:x},{}({})", f.rt, f.simm, f.gs());
    case Format::MemFt: return put(out, "$f{},{}({})", f.rt, f.simm, f.gs());
    case Format::MemVf: return put(out, "$vf{},{}({})", f.rt, f.simm, f.gs());
    case Format::Branch2: return put(out, "{},{},0x{:x}", f.gs(), f.gt(), f.branchTarget());
    case Format::Branch1: return put(out, "{},0x{:x}", f.gs(), f.branchTarget());
    case Format::Branch0: return put(out, "0x{:x}", f.branchTarget());
    case Format::Jump: return put(out, "0x{:x}", f.jumpTarget());
    case Format::Cop0Move: put(out, "{},", f.gt()); return putCop0Name(out, f.rd);
    case Format::Cop0CtlMove: return put(out, "{},${}", f.gt(), f.rd);
    case Format::Cop0Debug: return put(out, "{}", f.gt());
    // The register number sits in bits 5..1, so bit 0 is shifted away.
    case Format::Cop0Perf: return put(out, "{},{}", f.gt(), (f.word >> 1) & 31);
    case Format::Cop1Move: return put(out, "{},$f{}", f.gt(), f.rd);
    case Format::Cop1CtlMove: put(out, "{},", f.gt()); return putCop1CtlName(out, f.rd);
    case Format::Cop2Move: return put(out, "{},$vf{}", f.gt(), f.rd);
    case Format::Cop2CtlMove: return put(out, "{},$vi{}", f.gt(), f.rd);
    case Format::FdFsFt: return put(out, "$f{},$f{},$f{}", f.sa, f.rd, f.rt);
    case Format::FdFs: return put(out, "$f{},$f{}", f.sa, f.rd);
    case Format::FdFt: return put(out, "$f{},$f{}", f.sa, f.rt);
    case Format::FsFt: return put(out, "$f{},$f{}", f.rd, f.rt);
    // VU fields: ft = bits 20..16, fs = bits 15..11, fd = bits 10..6.
    case Format::VuFdFsFt: return put(out, "$vf{}{},$vf{}{},$vf{}{}", f.sa, d, f.rd, d, f.rt, d);
    // The last operand shows a single broadcast field chosen by the low bits of fn, while the
    // other two carry the full destination suffix.
    case Format::VuFdFsFtBc: return put(out, "$vf{}{},$vf{}{},$vf{}{}", f.sa, d, f.rd, d, f.rt, fieldChar(f.fn));
    case Format::VuFdFsQ: return put(out, "$vf{}{},$vf{}{},$Q", f.sa, d, f.rd, d);
    case Format::VuFdFsI: return put(out, "$vf{}{},$vf{}{},$I", f.sa, d, f.rd, d);
    case Format::VuAccFsFt: return put(out, "$ACC{},$vf{}{},$vf{}{}", d, f.rd, d, f.rt, d);
    case Format::VuAccFsFtBc: return put(out, "$ACC{},$vf{}{},$vf{}{}", d, f.rd, d, f.rt, fieldChar(f.fn));
    case Format::VuAccFsQ: return put(out, "$ACC{},$vf{}{},$Q", d, f.rd, d);
    case Format::VuAccFsI: return put(out, "$ACC{},$vf{}{},$I", d, f.rd, d);
    case Format::VuFtFs: return put(out, "$vf{}{},$vf{}{}", f.rt, d, f.rd, d);
    case Format::VuClip: return put(out, "$vf{}{},$vf{}w", f.rd, d, f.rt);
    // rs holds two selectors here: bits 1..0 pick the field of fs and bits 3..2 that of ft. With
    // low four bits 0b1101, fs reads y and ft reads w.
    case Format::VuDiv: return put(out, "$Q,$vf{}{},$vf{}{}", f.rd, fieldChar(f.rs >> 0), f.rt, fieldChar(f.rs >> 2));
    case Format::VuSqrt: return put(out, "$Q,$vf{}{}", f.rt, fieldChar(f.rs >> 2));
    case Format::VuMtir: return put(out, "$vi{},$vf{}{}", f.rt, f.rd, fieldChar(f.rs));
    case Format::VuRFs: return put(out, "$R,$vf{}{}", f.rd, fieldChar(f.rs));
    case Format::VuFtR: return put(out, "$vf{}{},$R", f.rt, d);
    case Format::VuLqi: return put(out, "$vf{}{},($vi{}++)", f.rt, d, f.rd);
    // Compared with the load above, the roles swap: the stored vector is in rd and the address
    // register in rt.
    case Format::VuSqi: return put(out, "$vf{}{},($vi{}++)", f.rd, d, f.rt);
    case Format::VuLqd: return put(out, "$vf{}{},(--$vi{})", f.rt, d, f.rd);
    case Format::VuSqd: return put(out, "$vf{}{},(--$vi{})", f.rd, d, f.rt);
    case Format::VuMfir: return put(out, "$vf{}{},$vi{}", f.rt, d, f.rd);
    case Format::VuIlwr: return put(out, "$vi{},($vi{})", f.rt, f.rd);
    case Format::VuIdIsIt: return put(out, "$vi{},$vi{},$vi{}", f.sa, f.rd, f.rt);
    case Format::VuItIsImm5: {
      // Moves the 5-bit field to the top and shifts back arithmetically to extend its sign: 31
      // becomes -1, 16 becomes -16 and 15 stays 15.
      const int32_t imm5 = static_cast<int32_t>(f.sa << 27) >> 27;
      return put(out, "$vi{},$vi{},{}", f.rt, f.rd, imm5);
    }
    // The field counts 8-byte units, so a value of 2 prints as 0x10.
    case Format::VuCallms: return put(out, "0x{:x}", ((f.word >> 6) & 0x7FFF) << 3);
    case Format::VuCallmsr: return put(out, "$vi{}", f.rd);
  }
  return;
}

}  // namespace

std::string disassemble(uint32_t word, uint32_t address) {
  Buffer out;
  const Opcode* o = lookup(word);
  // A word without a table row still yields a line, so the caller needs no error path.
  if (!o) {
    put(out, ".word 0x{:x}", word);
    return fmt::to_string(out);
  }
  // Filled by position, so the values must follow the declaration order in Fields; most members
  // share a type, and a swap would compile unnoticed.
  Fields f{word,
           address,
           (word >> 21) & 31,
           (word >> 16) & 31,
           (word >> 11) & 31,
           (word >> 6) & 31,
           word & 63,
           word & 0xFFFF,
           word & 0x03FFFFFF,
           static_cast<int16_t>(word & 0xFFFF)};
  // Has to come before the mnemonic is written, because an alias supplies the whole line itself.
  if (alias(out, *o, f)) return fmt::to_string(out);
  put(out, o->mnemonic);
  // Bit 25 separates macro operations from COP2 moves and branches, whose rs bits are not a
  // destination mask.
  const bool vuOp = (word >> 26) == kCop2 && (word & (1u << 25)) != 0;
  if (vuOp) {
    // Bit 25 is the top bit of rs, so & 15 drops it and leaves the four mask bits.
    f.setDest(f.rs & 15);
    // Operations that carry a destination mask show it on the mnemonic.
    switch (o->format) {
      case Format::VuDiv:
      case Format::VuSqrt:
      case Format::VuMtir:
      case Format::VuRFs:
      case Format::VuIdIsIt:
      case Format::VuItIsImm5:
      case Format::VuCallms:
      case Format::VuCallmsr:
      case Format::None: break;
      default: put(out, "."); put(out, f.dest());
    }
  }
  // Measured after any suffix, so the check below can tell whether operands added text: "syscall"
  // with code 0 adds none and loses the space again.
  const std::size_t mnemonicEnd = out.size();
  put(out, " ");
  operands(out, *o, f);
  // An instruction without operands has no trailing space.
  if (out.size() == mnemonicEnd + 1) out.resize(mnemonicEnd);
  return fmt::to_string(out);
}

}  // namespace r5900
