#include "r5900/r5900_disasm.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "r5900/r5900_opcodes.h"

namespace r5900 {
namespace {

constexpr std::array<std::string_view, 32> kGpr = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};

// COP0 register names; an empty entry is written as "$n".
constexpr std::array<std::string_view, 32> kCop0 = {
    "c0_index", "c0_random", "c0_entrylo0", "c0_entrylo1", "c0_context", "c0_pagemask", "c0_wired", "",
    "c0_badvaddr", "c0_count", "c0_entryhi", "c0_compare", "c0_sr", "c0_cause", "c0_epc", "c0_prid",
    "c0_config", "", "", "", "", "", "", "c0_badpaddr",
    "", "", "", "", "c0_taglo", "c0_taghi", "c0_errorepc", ""};

// VU destination mask: bit 3 is x, bit 0 is w.
std::string destText(uint32_t dest) {
    std::string s;
    if (dest & 8) s += 'x';
    if (dest & 4) s += 'y';
    if (dest & 2) s += 'z';
    if (dest & 1) s += 'w';
    return s;
}

char fieldChar(uint32_t selector) { return "xyzw"[selector & 3]; }

struct Fields {
    uint32_t word, address;
    uint32_t rs, rt, rd, sa, fn, imm, target;
    int32_t simm;
    std::string dest;  // VU destination suffix text

    std::string_view gs() const { return kGpr[rs]; }
    std::string_view gt() const { return kGpr[rt]; }
    std::string_view gd() const { return kGpr[rd]; }
    uint32_t branchTarget() const { return address + 4 + (static_cast<uint32_t>(simm) << 2); }
    uint32_t jumpTarget() const { return ((address + 4) & 0xF0000000u) | (target << 2); }
};

std::string cop0Name(uint32_t r) {
    return kCop0[r].empty() ? fmt::format("${}", r) : std::string(kCop0[r]);
}

std::string cop1CtlName(uint32_t r) {
    if (r == 0) return "c1_fir";
    if (r == 31) return "c1_fcsr";
    return fmt::format("${}", r);
}

std::string hex(uint32_t v) { return fmt::format("0x{:x}", v); }

// Aliases that make common idioms readable; nullopt-like empty result when
// the plain form applies.
std::string alias(const Opcode& o, const Fields& f) {
    const std::string_view m = o.mnemonic;
    if (f.word == 0) return "nop";
    if (m == "sll" && f.word == 0x40) return "ssnop";
    if (m == "sll" && f.word == 0xC0) return "ehb";
    if ((m == "addu" || m == "daddu" || m == "or") && f.rt == 0) return fmt::format("move {},{}", f.gd(), f.gs());
    if (m == "subu" && f.rs == 0) return fmt::format("negu {},{}", f.gd(), f.gt());
    if (m == "sub" && f.rs == 0) return fmt::format("neg {},{}", f.gd(), f.gt());
    if (m == "dsubu" && f.rs == 0) return fmt::format("dnegu {},{}", f.gd(), f.gt());
    if (m == "dsub" && f.rs == 0) return fmt::format("dneg {},{}", f.gd(), f.gt());
    if (m == "beq" && f.rs == 0 && f.rt == 0) return "b " + hex(f.branchTarget());
    if ((m == "beq" || m == "bne" || m == "beql" || m == "bnel") && f.rt == 0) {
        std::string_view base = m.substr(0, 3);
        std::string_view likely = m.size() == 4 ? "l" : "";
        return fmt::format("{}z{} {},{}", base, likely, f.gs(), hex(f.branchTarget()));
    }
    if (m == "bgez" && f.rs == 0) return "b " + hex(f.branchTarget());
    if (m == "bgezal" && f.rs == 0) return "bal " + hex(f.branchTarget());
    if (m == "addiu" && f.rs == 0) return fmt::format("li {},{}", f.gt(), f.simm);
    if (m == "ori" && f.rs == 0) return fmt::format("li {},{}", f.gt(), hex(f.imm));
    return {};
}

std::string operands(const Opcode& o, const Fields& f) {
    const std::string& d = f.dest;
    switch (o.format) {
    case Format::None: return {};
    case Format::RdRsRt: return fmt::format("{},{},{}", f.gd(), f.gs(), f.gt());
    case Format::RdRtRs: return fmt::format("{},{},{}", f.gd(), f.gt(), f.gs());
    case Format::RdRtSa: return fmt::format("{},{},{}", f.gd(), f.gt(), hex(f.sa));
    case Format::RdRs: return fmt::format("{},{}", f.gd(), f.gs());
    case Format::RdRt: return fmt::format("{},{}", f.gd(), f.gt());
    case Format::RsRt: return fmt::format("{},{}", f.gs(), f.gt());
    case Format::ZeroRsRt: return fmt::format("zero,{},{}", f.gs(), f.gt());
    case Format::MulRdRsRt:
        if (f.rd == 0) return fmt::format("{},{}", f.gs(), f.gt());
        return fmt::format("{},{},{}", f.gd(), f.gs(), f.gt());
    case Format::Rd: return std::string(f.gd());
    case Format::Rs: return std::string(f.gs());
    case Format::Jr: return std::string(f.gs());
    case Format::Jalr:
        if (f.rd == 31) return std::string(f.gs());
        return fmt::format("{},{}", f.gd(), f.gs());
    case Format::Syscall: {
        const uint32_t code = (f.word >> 6) & 0xFFFFF;
        return code ? hex(code) : std::string();
    }
    case Format::Break: {
        const uint32_t code1 = (f.word >> 16) & 0x3FF;
        const uint32_t code2 = (f.word >> 6) & 0x3FF;
        if (code2) return fmt::format("{},{}", hex(code1), hex(code2));
        return code1 ? hex(code1) : std::string();
    }
    case Format::TrapRsRt: {
        const uint32_t code = (f.word >> 6) & 0x3FF;
        if (code) return fmt::format("{},{},{}", f.gs(), f.gt(), hex(code));
        return fmt::format("{},{}", f.gs(), f.gt());
    }
    case Format::Sync: return {};
    case Format::RtRsSImm: return fmt::format("{},{},{}", f.gt(), f.gs(), f.simm);
    case Format::RtRsUImm: return fmt::format("{},{},{}", f.gt(), f.gs(), hex(f.imm));
    case Format::RtUImm: return fmt::format("{},{}", f.gt(), hex(f.imm));
    case Format::RsSImm: return fmt::format("{},{}", f.gs(), f.simm);
    case Format::RsImm: return fmt::format("{},{}", f.gs(), f.simm);
    case Format::Mem: return fmt::format("{},{}({})", f.gt(), f.simm, f.gs());
    case Format::MemOp: return fmt::format("{},{}({})", hex(f.rt), f.simm, f.gs());
    case Format::MemFt: return fmt::format("$f{},{}({})", f.rt, f.simm, f.gs());
    case Format::MemVf: return fmt::format("$vf{},{}({})", f.rt, f.simm, f.gs());
    case Format::Branch2: return fmt::format("{},{},{}", f.gs(), f.gt(), hex(f.branchTarget()));
    case Format::Branch1: return fmt::format("{},{}", f.gs(), hex(f.branchTarget()));
    case Format::Branch0: return hex(f.branchTarget());
    case Format::Jump: return hex(f.jumpTarget());
    case Format::Cop0Move: return fmt::format("{},{}", f.gt(), cop0Name(f.rd));
    case Format::Cop0CtlMove: return fmt::format("{},${}", f.gt(), f.rd);
    case Format::Cop0Debug: return std::string(f.gt());
    case Format::Cop0Perf: return fmt::format("{},{}", f.gt(), (f.word >> 1) & 31);
    case Format::Cop1Move: return fmt::format("{},$f{}", f.gt(), f.rd);
    case Format::Cop1CtlMove: return fmt::format("{},{}", f.gt(), cop1CtlName(f.rd));
    case Format::Cop2Move: return fmt::format("{},$vf{}", f.gt(), f.rd);
    case Format::Cop2CtlMove: return fmt::format("{},$vi{}", f.gt(), f.rd);
    case Format::FdFsFt: return fmt::format("$f{},$f{},$f{}", f.sa, f.rd, f.rt);
    case Format::FdFs: return fmt::format("$f{},$f{}", f.sa, f.rd);
    case Format::FdFt: return fmt::format("$f{},$f{}", f.sa, f.rt);
    case Format::FsFt: return fmt::format("$f{},$f{}", f.rd, f.rt);
    // VU fields: ft = bits 20..16, fs = bits 15..11, fd = bits 10..6.
    case Format::VuFdFsFt: return fmt::format("$vf{}{},$vf{}{},$vf{}{}", f.sa, d, f.rd, d, f.rt, d);
    case Format::VuFdFsFtBc:
        return fmt::format("$vf{}{},$vf{}{},$vf{}{}", f.sa, d, f.rd, d, f.rt, fieldChar(f.fn));
    case Format::VuFdFsQ: return fmt::format("$vf{}{},$vf{}{},$Q", f.sa, d, f.rd, d);
    case Format::VuFdFsI: return fmt::format("$vf{}{},$vf{}{},$I", f.sa, d, f.rd, d);
    case Format::VuAccFsFt: return fmt::format("$ACC{},$vf{}{},$vf{}{}", d, f.rd, d, f.rt, d);
    case Format::VuAccFsFtBc: return fmt::format("$ACC{},$vf{}{},$vf{}{}", d, f.rd, d, f.rt, fieldChar(f.fn));
    case Format::VuAccFsQ: return fmt::format("$ACC{},$vf{}{},$Q", d, f.rd, d);
    case Format::VuAccFsI: return fmt::format("$ACC{},$vf{}{},$I", d, f.rd, d);
    case Format::VuFtFs: return fmt::format("$vf{}{},$vf{}{}", f.rt, d, f.rd, d);
    case Format::VuClip: return fmt::format("$vf{}{},$vf{}w", f.rd, d, f.rt);
    case Format::VuDiv:
        return fmt::format("$Q,$vf{}{},$vf{}{}", f.rd, fieldChar(f.rs >> 0), f.rt, fieldChar(f.rs >> 2));
    case Format::VuSqrt: return fmt::format("$Q,$vf{}{}", f.rt, fieldChar(f.rs >> 2));
    case Format::VuMtir: return fmt::format("$vi{},$vf{}{}", f.rt, f.rd, fieldChar(f.rs));
    case Format::VuRFs: return fmt::format("$R,$vf{}{}", f.rd, fieldChar(f.rs));
    case Format::VuFtR: return fmt::format("$vf{}{},$R", f.rt, d);
    case Format::VuLqi: return fmt::format("$vf{}{},($vi{}++)", f.rt, d, f.rd);
    case Format::VuSqi: return fmt::format("$vf{}{},($vi{}++)", f.rd, d, f.rt);
    case Format::VuLqd: return fmt::format("$vf{}{},(--$vi{})", f.rt, d, f.rd);
    case Format::VuSqd: return fmt::format("$vf{}{},(--$vi{})", f.rd, d, f.rt);
    case Format::VuMfir: return fmt::format("$vf{}{},$vi{}", f.rt, d, f.rd);
    case Format::VuIlwr: return fmt::format("$vi{},($vi{})", f.rt, f.rd);
    case Format::VuIdIsIt: return fmt::format("$vi{},$vi{},$vi{}", f.sa, f.rd, f.rt);
    case Format::VuItIsImm5: {
        const int32_t imm5 = static_cast<int32_t>(f.sa << 27) >> 27;
        return fmt::format("$vi{},$vi{},{}", f.rt, f.rd, imm5);
    }
    case Format::VuCallms: return hex(((f.word >> 6) & 0x7FFF) << 3);
    case Format::VuCallmsr: return fmt::format("$vi{}", f.rd);
    }
    return {};
}

}  // namespace

std::string disassemble(uint32_t word, uint32_t address) {
    const Opcode* o = lookup(word);
    if (!o) return fmt::format(".word {}", hex(word));
    Fields f{word, address,
             (word >> 21) & 31, (word >> 16) & 31, (word >> 11) & 31, (word >> 6) & 31, word & 63,
             word & 0xFFFF, word & 0x03FFFFFF,
             static_cast<int16_t>(word & 0xFFFF), {}};
    const bool vuOp = (word >> 26) == 18 && (word & (1u << 25)) != 0;
    std::string mnemonic(o->mnemonic);
    if (vuOp) {
        f.dest = destText(f.rs & 15);
        // Operations that carry a destination mask show it on the mnemonic.
        switch (o->format) {
        case Format::VuDiv: case Format::VuSqrt: case Format::VuMtir: case Format::VuRFs:
        case Format::VuIdIsIt: case Format::VuItIsImm5: case Format::VuCallms: case Format::VuCallmsr:
        case Format::None:
            break;
        default:
            mnemonic += "." + f.dest;
        }
    }
    if (std::string a = alias(*o, f); !a.empty()) return a;
    std::string ops = operands(*o, f);
    return ops.empty() ? mnemonic : mnemonic + " " + ops;
}

}  // namespace r5900
