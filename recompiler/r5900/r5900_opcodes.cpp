#include "r5900/r5900_opcodes.h"

#include <array>

namespace r5900 {
namespace {

// Field masks and placers.
constexpr uint32_t OP = 0xFC000000u;
constexpr uint32_t RS = 0x03E00000u;
constexpr uint32_t RT = 0x001F0000u;
constexpr uint32_t RD = 0x0000F800u;
constexpr uint32_t SA = 0x000007C0u;
constexpr uint32_t FN = 0x0000003Fu;
constexpr uint32_t LOW11 = 0x000007FFu;  // sa and fn together
constexpr uint32_t CO = 1u << 25;                     // COPz operation bit
constexpr uint32_t DEST = 0x01E00000u;                // VU destination mask
constexpr uint32_t FTF = 0x01800000u;                 // VU ft field selector
constexpr uint32_t FSF = 0x00600000u;                 // VU fs field selector

constexpr uint32_t op(uint32_t v) { return v << 26; }
constexpr uint32_t rs(uint32_t v) { return v << 21; }
constexpr uint32_t rt(uint32_t v) { return v << 16; }
constexpr uint32_t rd(uint32_t v) { return v << 11; }
constexpr uint32_t sa(uint32_t v) { return v << 6; }
constexpr uint32_t fn(uint32_t v) { return v; }

using F = Format;
constexpr uint16_t WRd = kWritesRd;
constexpr uint16_t WRt = kWritesRt;
constexpr uint16_t HL = kWritesHi | kWritesLo;
constexpr uint16_t Br = kBranch;
constexpr uint16_t BrL = kBranch | kLikely;

// Row builders per encoding group; `zero` names fields that must be 0.
constexpr Opcode special(std::string_view m, uint32_t f, uint32_t zero, F fmt, uint16_t flags) {
    return {m, OP | FN | zero, op(0) | fn(f), fmt, flags};
}
constexpr Opcode regimm(std::string_view m, uint32_t r, F fmt, uint16_t flags) {
    return {m, OP | RT, op(1) | rt(r), fmt, flags};
}
constexpr Opcode primary(std::string_view m, uint32_t o, uint32_t zero, F fmt, uint16_t flags) {
    return {m, OP | zero, op(o), fmt, flags};
}
constexpr Opcode cop(std::string_view m, uint32_t z, uint32_t r, uint32_t zero, F fmt, uint16_t flags) {
    return {m, OP | RS | zero, op(16 + z) | rs(r), fmt, flags};
}
constexpr Opcode copBranch(std::string_view m, uint32_t z, uint32_t cond, uint16_t flags) {
    return {m, OP | RS | RT, op(16 + z) | rs(8) | rt(cond), F::Branch0, flags};
}
// COP0 moves whose rd lies in a range given by its high bits; rd 24 and 25
// hold the debug and performance registers, which have moves of their own.
constexpr Opcode cop0Move(std::string_view m, uint32_t r, uint32_t rdMask, uint32_t rdMatch, uint16_t flags) {
    return {m, OP | RS | (rdMask << 11) | LOW11, op(16) | rs(r) | rd(rdMatch), F::Cop0Move, flags};
}
constexpr Opcode cop0Debug(std::string_view m, uint32_t r, uint32_t low, uint16_t flags) {
    return {m, OP | RS | RD | LOW11, op(16) | rs(r) | rd(24) | low, F::Cop0Debug, flags};
}
constexpr Opcode cop0Perf(std::string_view m, uint32_t r, uint32_t counter, uint16_t flags) {
    return {m, OP | RS | RD | SA | 1u, op(16) | rs(r) | rd(25) | counter, F::Cop0Perf, flags};
}
constexpr Opcode cop0Op(std::string_view m, uint32_t f) {
    return {m, 0xFFFFFFFFu, op(16) | CO | fn(f), F::None, 0};
}
constexpr Opcode fpuS(std::string_view m, uint32_t f, uint32_t zero, F fmt) {
    return {m, OP | RS | FN | zero, op(17) | rs(16) | fn(f), fmt, 0};
}
constexpr Opcode mmi(std::string_view m, uint32_t f, uint32_t zero, F fmt, uint16_t flags) {
    return {m, OP | FN | zero, op(28) | fn(f), fmt, flags};
}
constexpr Opcode mmiSub(std::string_view m, uint32_t group, uint32_t s, uint32_t zero, F fmt, uint16_t flags) {
    return {m, OP | FN | SA | zero, op(28) | fn(group) | sa(s), fmt, flags};
}
// VU macro operations: first table by fn (0..59), second table by
// index = sa*4 + (fn & 3) with fn 60..63.
constexpr Opcode vu1(std::string_view m, uint32_t f, uint32_t zero, F fmt) {
    return {m, OP | CO | FN | zero, op(18) | CO | fn(f), fmt, 0};
}
constexpr Opcode vu2(std::string_view m, uint32_t index, uint32_t zero, F fmt) {
    return {m, OP | CO | SA | FN | zero, op(18) | CO | sa(index >> 2) | fn(60 + (index & 3)), fmt, 0};
}

constexpr Opcode vu2Field(std::string_view m, uint32_t index, uint32_t dest) {
    return {m, OP | CO | DEST | SA | FN, op(18) | CO | (dest << 21) | sa(index >> 2) | fn(60 + (index & 3)),
            F::VuIlwr, 0};
}

constexpr Opcode kTable[] = {
    // SPECIAL (op 0), by fn.
    special("sll", 0, RS, F::RdRtSa, WRd),
    special("srl", 2, RS, F::RdRtSa, WRd),
    special("sra", 3, RS, F::RdRtSa, WRd),
    special("sllv", 4, SA, F::RdRtRs, WRd),
    special("srlv", 6, SA, F::RdRtRs, WRd),
    special("srav", 7, SA, F::RdRtRs, WRd),
    special("jr", 8, RT | RD | SA, F::Jr, kJump),
    special("jalr", 9, RT | SA, F::Jalr, kJump | WRd),
    special("movz", 10, SA, F::RdRsRt, WRd),
    special("movn", 11, SA, F::RdRsRt, WRd),
    special("syscall", 12, 0, F::Syscall, 0),
    special("break", 13, 0, F::Break, 0),
    {"sync", 0xFFFFFFFFu, fn(15), F::Sync, 0},
    {"sync.p", 0xFFFFFFFFu, sa(16) | fn(15), F::Sync, 0},
    special("mfhi", 16, RS | RT | SA, F::Rd, WRd),
    special("mthi", 17, RT | RD | SA, F::Rs, kWritesHi),
    special("mflo", 18, RS | RT | SA, F::Rd, WRd),
    special("mtlo", 19, RT | RD | SA, F::Rs, kWritesLo),
    special("dsllv", 20, SA, F::RdRtRs, WRd),
    special("dsrlv", 22, SA, F::RdRtRs, WRd),
    special("dsrav", 23, SA, F::RdRtRs, WRd),
    special("mult", 24, SA, F::MulRdRsRt, WRd | HL),
    special("multu", 25, SA, F::MulRdRsRt, WRd | HL),
    special("div", 26, RD | SA, F::ZeroRsRt, HL),
    special("divu", 27, RD | SA, F::ZeroRsRt, HL),
    special("add", 32, SA, F::RdRsRt, WRd),
    special("addu", 33, SA, F::RdRsRt, WRd),
    special("sub", 34, SA, F::RdRsRt, WRd),
    special("subu", 35, SA, F::RdRsRt, WRd),
    special("and", 36, SA, F::RdRsRt, WRd),
    special("or", 37, SA, F::RdRsRt, WRd),
    special("xor", 38, SA, F::RdRsRt, WRd),
    special("nor", 39, SA, F::RdRsRt, WRd),
    special("mfsa", 40, RS | RT | SA, F::Rd, WRd),
    special("mtsa", 41, RT | RD | SA, F::Rs, 0),
    special("slt", 42, SA, F::RdRsRt, WRd),
    special("sltu", 43, SA, F::RdRsRt, WRd),
    special("dadd", 44, SA, F::RdRsRt, WRd),
    special("daddu", 45, SA, F::RdRsRt, WRd),
    special("dsub", 46, SA, F::RdRsRt, WRd),
    special("dsubu", 47, SA, F::RdRsRt, WRd),
    special("tge", 48, 0, F::TrapRsRt, kTrap),
    special("tgeu", 49, 0, F::TrapRsRt, kTrap),
    special("tlt", 50, 0, F::TrapRsRt, kTrap),
    special("tltu", 51, 0, F::TrapRsRt, kTrap),
    special("teq", 52, 0, F::TrapRsRt, kTrap),
    special("tne", 54, 0, F::TrapRsRt, kTrap),
    special("dsll", 56, RS, F::RdRtSa, WRd),
    special("dsrl", 58, RS, F::RdRtSa, WRd),
    special("dsra", 59, RS, F::RdRtSa, WRd),
    special("dsll32", 60, RS, F::RdRtSa, WRd),
    special("dsrl32", 62, RS, F::RdRtSa, WRd),
    special("dsra32", 63, RS, F::RdRtSa, WRd),

    // REGIMM (op 1), by rt.
    regimm("bltz", 0, F::Branch1, Br),
    regimm("bgez", 1, F::Branch1, Br),
    regimm("bltzl", 2, F::Branch1, BrL),
    regimm("bgezl", 3, F::Branch1, BrL),
    regimm("tgei", 8, F::RsSImm, kTrap),
    regimm("tgeiu", 9, F::RsSImm, kTrap),
    regimm("tlti", 10, F::RsSImm, kTrap),
    regimm("tltiu", 11, F::RsSImm, kTrap),
    regimm("teqi", 12, F::RsSImm, kTrap),
    regimm("tnei", 14, F::RsSImm, kTrap),
    regimm("bltzal", 16, F::Branch1, Br | kLinks),
    regimm("bgezal", 17, F::Branch1, Br | kLinks),
    regimm("bltzall", 18, F::Branch1, BrL | kLinks),
    regimm("bgezall", 19, F::Branch1, BrL | kLinks),
    regimm("mtsab", 24, F::RsImm, 0),
    regimm("mtsah", 25, F::RsImm, 0),

    // Primary opcodes.
    primary("j", 2, 0, F::Jump, kJump),
    primary("jal", 3, 0, F::Jump, kJump | kLinks),
    primary("beq", 4, 0, F::Branch2, Br),
    primary("bne", 5, 0, F::Branch2, Br),
    primary("blez", 6, RT, F::Branch1, Br),
    primary("bgtz", 7, RT, F::Branch1, Br),
    primary("addi", 8, 0, F::RtRsSImm, WRt),
    primary("addiu", 9, 0, F::RtRsSImm, WRt),
    primary("slti", 10, 0, F::RtRsSImm, WRt),
    primary("sltiu", 11, 0, F::RtRsSImm, WRt),
    primary("andi", 12, 0, F::RtRsUImm, WRt),
    primary("ori", 13, 0, F::RtRsUImm, WRt),
    primary("xori", 14, 0, F::RtRsUImm, WRt),
    primary("lui", 15, RS, F::RtUImm, WRt),
    primary("beql", 20, 0, F::Branch2, BrL),
    primary("bnel", 21, 0, F::Branch2, BrL),
    primary("blezl", 22, RT, F::Branch1, BrL),
    primary("bgtzl", 23, RT, F::Branch1, BrL),
    primary("daddi", 24, 0, F::RtRsSImm, WRt),
    primary("daddiu", 25, 0, F::RtRsSImm, WRt),
    primary("ldl", 26, 0, F::Mem, WRt),
    primary("ldr", 27, 0, F::Mem, WRt),
    primary("lq", 30, 0, F::Mem, WRt),
    primary("sq", 31, 0, F::Mem, 0),
    primary("lb", 32, 0, F::Mem, WRt),
    primary("lh", 33, 0, F::Mem, WRt),
    primary("lwl", 34, 0, F::Mem, WRt),
    primary("lw", 35, 0, F::Mem, WRt),
    primary("lbu", 36, 0, F::Mem, WRt),
    primary("lhu", 37, 0, F::Mem, WRt),
    primary("lwr", 38, 0, F::Mem, WRt),
    primary("lwu", 39, 0, F::Mem, WRt),
    primary("sb", 40, 0, F::Mem, 0),
    primary("sh", 41, 0, F::Mem, 0),
    primary("swl", 42, 0, F::Mem, 0),
    primary("sw", 43, 0, F::Mem, 0),
    primary("sdl", 44, 0, F::Mem, 0),
    primary("sdr", 45, 0, F::Mem, 0),
    primary("swr", 46, 0, F::Mem, 0),
    primary("cache", 47, 0, F::MemOp, 0),
    primary("lwc1", 49, 0, F::MemFt, 0),
    primary("pref", 51, 0, F::MemOp, 0),
    primary("lqc2", 54, 0, F::MemVf, 0),
    primary("ld", 55, 0, F::Mem, WRt),
    primary("swc1", 57, 0, F::MemFt, 0),
    primary("sqc2", 62, 0, F::MemVf, 0),
    primary("sd", 63, 0, F::Mem, 0),

    // COP0 (op 16), by rs; rd 24 and 25 are the debug and performance
    // registers (bits 15..11 = 11000 and 11001).
    cop0Move("mfc0", 0, 0x10, 0x00, WRt),  // rd 0..15
    cop0Move("mfc0", 0, 0x18, 0x10, WRt),  // rd 16..23
    cop0Move("mfc0", 0, 0x1E, 0x1A, WRt),  // rd 26..27
    cop0Move("mfc0", 0, 0x1C, 0x1C, WRt),  // rd 28..31
    cop0Move("mtc0", 4, 0x10, 0x00, 0),
    cop0Move("mtc0", 4, 0x18, 0x10, 0),
    cop0Move("mtc0", 4, 0x1E, 0x1A, 0),
    cop0Move("mtc0", 4, 0x1C, 0x1C, 0),
    cop0Debug("mfbpc", 0, 0, WRt),
    cop0Debug("mfiab", 0, 2, WRt),
    cop0Debug("mfiabm", 0, 3, WRt),
    cop0Debug("mfdab", 0, 4, WRt),
    cop0Debug("mfdabm", 0, 5, WRt),
    cop0Debug("mfdvb", 0, 6, WRt),
    cop0Debug("mfdvbm", 0, 7, WRt),
    cop0Debug("mtbpc", 4, 0, 0),
    cop0Debug("mtiab", 4, 2, 0),
    cop0Debug("mtiabm", 4, 3, 0),
    cop0Debug("mtdab", 4, 4, 0),
    cop0Debug("mtdabm", 4, 5, 0),
    cop0Debug("mtdvb", 4, 6, 0),
    cop0Debug("mtdvbm", 4, 7, 0),
    cop0Perf("mfps", 0, 0, WRt),
    cop0Perf("mfpc", 0, 1, WRt),
    cop0Perf("mtps", 4, 0, 0),
    cop0Perf("mtpc", 4, 1, 0),
    cop("cfc0", 0, 2, LOW11, F::Cop0CtlMove, WRt),
    cop("ctc0", 0, 6, LOW11, F::Cop0CtlMove, 0),
    copBranch("bc0f", 0, 0, Br),
    copBranch("bc0t", 0, 1, Br),
    copBranch("bc0fl", 0, 2, BrL),
    copBranch("bc0tl", 0, 3, BrL),
    cop0Op("tlbr", 1),
    cop0Op("tlbwi", 2),
    cop0Op("tlbwr", 6),
    cop0Op("tlbp", 8),
    cop0Op("eret", 24),
    cop0Op("ei", 56),
    cop0Op("di", 57),

    // COP1 (op 17): moves, branches and the single-precision set.
    cop("mfc1", 1, 0, LOW11, F::Cop1Move, WRt),
    cop("cfc1", 1, 2, LOW11, F::Cop1CtlMove, WRt),
    cop("mtc1", 1, 4, LOW11, F::Cop1Move, 0),
    cop("ctc1", 1, 6, LOW11, F::Cop1CtlMove, 0),
    copBranch("bc1f", 1, 0, Br),
    copBranch("bc1t", 1, 1, Br),
    copBranch("bc1fl", 1, 2, BrL),
    copBranch("bc1tl", 1, 3, BrL),
    fpuS("add.s", 0, 0, F::FdFsFt),
    fpuS("sub.s", 1, 0, F::FdFsFt),
    fpuS("mul.s", 2, 0, F::FdFsFt),
    fpuS("div.s", 3, 0, F::FdFsFt),
    fpuS("sqrt.s", 4, 0, F::FdFt),  // the operand is ft; fs is ignored
    fpuS("abs.s", 5, RT, F::FdFs),
    fpuS("mov.s", 6, RT, F::FdFs),
    fpuS("neg.s", 7, RT, F::FdFs),
    fpuS("rsqrt.s", 22, 0, F::FdFsFt),
    fpuS("adda.s", 24, SA, F::FsFt),
    fpuS("suba.s", 25, SA, F::FsFt),
    fpuS("mula.s", 26, SA, F::FsFt),
    fpuS("madd.s", 28, 0, F::FdFsFt),
    fpuS("msub.s", 29, 0, F::FdFsFt),
    fpuS("madda.s", 30, SA, F::FsFt),
    fpuS("msuba.s", 31, SA, F::FsFt),
    fpuS("cvt.w.s", 36, RT, F::FdFs),  // rounds toward zero
    fpuS("max.s", 40, 0, F::FdFsFt),
    fpuS("min.s", 41, 0, F::FdFsFt),
    fpuS("c.f.s", 48, SA, F::FsFt),
    fpuS("c.eq.s", 50, SA, F::FsFt),
    fpuS("c.lt.s", 52, SA, F::FsFt),
    fpuS("c.le.s", 54, SA, F::FsFt),
    {"cvt.s.w", OP | RS | RT | FN, op(17) | rs(20) | fn(32), F::FdFs, 0},

    // COP2 (op 18): moves (bit 0 asks for a VU0 interlock) and branches.
    cop("qmfc2", 2, 1, LOW11, F::Cop2Move, WRt),
    {"qmfc2.i", OP | RS | LOW11, op(18) | rs(1) | 1u, F::Cop2Move, WRt},
    cop("cfc2", 2, 2, LOW11, F::Cop2CtlMove, WRt),
    {"cfc2.i", OP | RS | LOW11, op(18) | rs(2) | 1u, F::Cop2CtlMove, WRt},
    cop("qmtc2", 2, 5, LOW11, F::Cop2Move, 0),
    {"qmtc2.i", OP | RS | LOW11, op(18) | rs(5) | 1u, F::Cop2Move, 0},
    cop("ctc2", 2, 6, LOW11, F::Cop2CtlMove, 0),
    {"ctc2.i", OP | RS | LOW11, op(18) | rs(6) | 1u, F::Cop2CtlMove, 0},
    copBranch("bc2f", 2, 0, Br),
    copBranch("bc2t", 2, 1, Br),
    copBranch("bc2fl", 2, 2, BrL),
    copBranch("bc2tl", 2, 3, BrL),

    // VU0 macro operations, first table (fn 0..59).
    vu1("vaddx", 0, 0, F::VuFdFsFtBc),   vu1("vaddy", 1, 0, F::VuFdFsFtBc),
    vu1("vaddz", 2, 0, F::VuFdFsFtBc),   vu1("vaddw", 3, 0, F::VuFdFsFtBc),
    vu1("vsubx", 4, 0, F::VuFdFsFtBc),   vu1("vsuby", 5, 0, F::VuFdFsFtBc),
    vu1("vsubz", 6, 0, F::VuFdFsFtBc),   vu1("vsubw", 7, 0, F::VuFdFsFtBc),
    vu1("vmaddx", 8, 0, F::VuFdFsFtBc),  vu1("vmaddy", 9, 0, F::VuFdFsFtBc),
    vu1("vmaddz", 10, 0, F::VuFdFsFtBc), vu1("vmaddw", 11, 0, F::VuFdFsFtBc),
    vu1("vmsubx", 12, 0, F::VuFdFsFtBc), vu1("vmsuby", 13, 0, F::VuFdFsFtBc),
    vu1("vmsubz", 14, 0, F::VuFdFsFtBc), vu1("vmsubw", 15, 0, F::VuFdFsFtBc),
    vu1("vmaxx", 16, 0, F::VuFdFsFtBc),  vu1("vmaxy", 17, 0, F::VuFdFsFtBc),
    vu1("vmaxz", 18, 0, F::VuFdFsFtBc),  vu1("vmaxw", 19, 0, F::VuFdFsFtBc),
    vu1("vminix", 20, 0, F::VuFdFsFtBc), vu1("vminiy", 21, 0, F::VuFdFsFtBc),
    vu1("vminiz", 22, 0, F::VuFdFsFtBc), vu1("vminiw", 23, 0, F::VuFdFsFtBc),
    vu1("vmulx", 24, 0, F::VuFdFsFtBc),  vu1("vmuly", 25, 0, F::VuFdFsFtBc),
    vu1("vmulz", 26, 0, F::VuFdFsFtBc),  vu1("vmulw", 27, 0, F::VuFdFsFtBc),
    vu1("vmulq", 28, RT, F::VuFdFsQ),
    vu1("vmaxi", 29, RT, F::VuFdFsI),
    vu1("vmuli", 30, RT, F::VuFdFsI),
    vu1("vminii", 31, RT, F::VuFdFsI),
    vu1("vaddq", 32, RT, F::VuFdFsQ),
    vu1("vmaddq", 33, RT, F::VuFdFsQ),
    vu1("vaddi", 34, RT, F::VuFdFsI),
    vu1("vmaddi", 35, RT, F::VuFdFsI),
    vu1("vsubq", 36, RT, F::VuFdFsQ),
    vu1("vmsubq", 37, RT, F::VuFdFsQ),
    vu1("vsubi", 38, RT, F::VuFdFsI),
    vu1("vmsubi", 39, RT, F::VuFdFsI),
    vu1("vadd", 40, 0, F::VuFdFsFt),
    vu1("vmadd", 41, 0, F::VuFdFsFt),
    vu1("vmul", 42, 0, F::VuFdFsFt),
    vu1("vmax", 43, 0, F::VuFdFsFt),
    vu1("vsub", 44, 0, F::VuFdFsFt),
    vu1("vmsub", 45, 0, F::VuFdFsFt),
    {"vopmsub", OP | CO | DEST | FN, op(18) | CO | (0xEu << 21) | fn(46), F::VuFdFsFt, 0},  // dest is always xyz
    vu1("vmini", 47, 0, F::VuFdFsFt),
    vu1("viadd", 48, DEST, F::VuIdIsIt),
    vu1("visub", 49, DEST, F::VuIdIsIt),
    vu1("viaddi", 50, DEST, F::VuItIsImm5),
    vu1("viand", 52, DEST, F::VuIdIsIt),
    vu1("vior", 53, DEST, F::VuIdIsIt),
    vu1("vcallms", 56, DEST, F::VuCallms),
    vu1("vcallmsr", 57, DEST | RT | SA, F::VuCallmsr),  // the address is in $vi27 by convention

    // VU0 macro operations, second table (fn 60..63).
    vu2("vaddax", 0, 0, F::VuAccFsFtBc),   vu2("vadday", 1, 0, F::VuAccFsFtBc),
    vu2("vaddaz", 2, 0, F::VuAccFsFtBc),   vu2("vaddaw", 3, 0, F::VuAccFsFtBc),
    vu2("vsubax", 4, 0, F::VuAccFsFtBc),   vu2("vsubay", 5, 0, F::VuAccFsFtBc),
    vu2("vsubaz", 6, 0, F::VuAccFsFtBc),   vu2("vsubaw", 7, 0, F::VuAccFsFtBc),
    vu2("vmaddax", 8, 0, F::VuAccFsFtBc),  vu2("vmadday", 9, 0, F::VuAccFsFtBc),
    vu2("vmaddaz", 10, 0, F::VuAccFsFtBc), vu2("vmaddaw", 11, 0, F::VuAccFsFtBc),
    vu2("vmsubax", 12, 0, F::VuAccFsFtBc), vu2("vmsubay", 13, 0, F::VuAccFsFtBc),
    vu2("vmsubaz", 14, 0, F::VuAccFsFtBc), vu2("vmsubaw", 15, 0, F::VuAccFsFtBc),
    vu2("vitof0", 16, 0, F::VuFtFs),  vu2("vitof4", 17, 0, F::VuFtFs),
    vu2("vitof12", 18, 0, F::VuFtFs), vu2("vitof15", 19, 0, F::VuFtFs),
    vu2("vftoi0", 20, 0, F::VuFtFs),  vu2("vftoi4", 21, 0, F::VuFtFs),
    vu2("vftoi12", 22, 0, F::VuFtFs), vu2("vftoi15", 23, 0, F::VuFtFs),
    vu2("vmulax", 24, 0, F::VuAccFsFtBc), vu2("vmulay", 25, 0, F::VuAccFsFtBc),
    vu2("vmulaz", 26, 0, F::VuAccFsFtBc), vu2("vmulaw", 27, 0, F::VuAccFsFtBc),
    vu2("vmulaq", 28, RT, F::VuAccFsQ),
    vu2("vabs", 29, 0, F::VuFtFs),
    vu2("vmulai", 30, RT, F::VuAccFsI),
    {"vclipw", OP | CO | DEST | SA | FN, op(18) | CO | (0xEu << 21) | sa(31 >> 2) | fn(60 + (31 & 3)), F::VuClip, 0},
    vu2("vaddaq", 32, RT, F::VuAccFsQ),
    vu2("vmaddaq", 33, RT, F::VuAccFsQ),
    vu2("vaddai", 34, RT, F::VuAccFsI),
    vu2("vmaddai", 35, RT, F::VuAccFsI),
    vu2("vsubaq", 36, RT, F::VuAccFsQ),
    vu2("vmsubaq", 37, RT, F::VuAccFsQ),
    vu2("vsubai", 38, RT, F::VuAccFsI),
    vu2("vmsubai", 39, RT, F::VuAccFsI),
    vu2("vadda", 40, 0, F::VuAccFsFt),
    vu2("vmadda", 41, 0, F::VuAccFsFt),
    vu2("vmula", 42, 0, F::VuAccFsFt),
    vu2("vsuba", 44, 0, F::VuAccFsFt),
    vu2("vmsuba", 45, 0, F::VuAccFsFt),
    {"vopmula", OP | CO | DEST | SA | FN, op(18) | CO | (0xEu << 21) | sa(46 >> 2) | fn(60 + (46 & 3)), F::VuAccFsFt, 0},
    vu2("vnop", 47, DEST | RT | RD, F::None),
    vu2("vmove", 48, 0, F::VuFtFs),
    vu2("vmr32", 49, 0, F::VuFtFs),
    vu2("vlqi", 52, 0, F::VuLqi),
    vu2("vsqi", 53, 0, F::VuSqi),
    vu2("vlqd", 54, 0, F::VuLqd),
    vu2("vsqd", 55, 0, F::VuSqd),
    vu2("vdiv", 56, 0, F::VuDiv),
    vu2("vsqrt", 57, 0, F::VuSqrt),  // fs and its field are not read
    vu2("vrsqrt", 58, 0, F::VuDiv),
    vu2("vwaitq", 59, DEST | RT | RD, F::None),
    vu2("vmtir", 60, FTF, F::VuMtir),
    vu2("vmfir", 61, 0, F::VuMfir),
    // Integer loads and stores name exactly one field of the vector.
    vu2Field("vilwr", 62, 8), vu2Field("vilwr", 62, 4), vu2Field("vilwr", 62, 2), vu2Field("vilwr", 62, 1),
    vu2Field("viswr", 63, 8), vu2Field("viswr", 63, 4), vu2Field("viswr", 63, 2), vu2Field("viswr", 63, 1),
    vu2("vrnext", 64, RD, F::VuFtR),
    vu2("vrget", 65, RD, F::VuFtR),
    vu2("vrinit", 66, FTF | RT, F::VuRFs),
    vu2("vrxor", 67, FTF | RT, F::VuRFs),

    // MMI (op 28), by fn; the four groups MMI0..MMI3 by sa.
    mmi("madd", 0, SA, F::MulRdRsRt, WRd | HL),
    mmi("maddu", 1, SA, F::MulRdRsRt, WRd | HL),
    mmi("plzcw", 4, RT | SA, F::RdRs, WRd),
    mmi("mfhi1", 16, RS | RT | SA, F::Rd, WRd),
    mmi("mthi1", 17, RT | RD | SA, F::Rs, kWritesHi),
    mmi("mflo1", 18, RS | RT | SA, F::Rd, WRd),
    mmi("mtlo1", 19, RT | RD | SA, F::Rs, kWritesLo),
    mmi("mult1", 24, SA, F::MulRdRsRt, WRd | HL),
    mmi("multu1", 25, SA, F::MulRdRsRt, WRd | HL),
    mmi("div1", 26, RD | SA, F::ZeroRsRt, HL),
    mmi("divu1", 27, RD | SA, F::ZeroRsRt, HL),
    mmi("madd1", 32, SA, F::MulRdRsRt, WRd | HL),
    mmi("maddu1", 33, SA, F::MulRdRsRt, WRd | HL),
    mmiSub("pmfhl.lw", 48, 0, RS | RT, F::Rd, WRd),
    mmiSub("pmfhl.uw", 48, 1, RS | RT, F::Rd, WRd),
    mmiSub("pmfhl.slw", 48, 2, RS | RT, F::Rd, WRd),
    mmiSub("pmfhl.lh", 48, 3, RS | RT, F::Rd, WRd),
    mmiSub("pmfhl.sh", 48, 4, RS | RT, F::Rd, WRd),
    mmiSub("pmthl.lw", 49, 0, RT | RD, F::Rs, HL),
    mmi("psllh", 52, RS, F::RdRtSa, WRd),
    mmi("psrlh", 54, RS, F::RdRtSa, WRd),
    mmi("psrah", 55, RS, F::RdRtSa, WRd),
    mmi("psllw", 60, RS, F::RdRtSa, WRd),
    mmi("psrlw", 62, RS, F::RdRtSa, WRd),
    mmi("psraw", 63, RS, F::RdRtSa, WRd),

    // MMI0 (fn 8).
    mmiSub("paddw", 8, 0, 0, F::RdRsRt, WRd),   mmiSub("psubw", 8, 1, 0, F::RdRsRt, WRd),
    mmiSub("pcgtw", 8, 2, 0, F::RdRsRt, WRd),   mmiSub("pmaxw", 8, 3, 0, F::RdRsRt, WRd),
    mmiSub("paddh", 8, 4, 0, F::RdRsRt, WRd),   mmiSub("psubh", 8, 5, 0, F::RdRsRt, WRd),
    mmiSub("pcgth", 8, 6, 0, F::RdRsRt, WRd),   mmiSub("pmaxh", 8, 7, 0, F::RdRsRt, WRd),
    mmiSub("paddb", 8, 8, 0, F::RdRsRt, WRd),   mmiSub("psubb", 8, 9, 0, F::RdRsRt, WRd),
    mmiSub("pcgtb", 8, 10, 0, F::RdRsRt, WRd),
    mmiSub("paddsw", 8, 16, 0, F::RdRsRt, WRd), mmiSub("psubsw", 8, 17, 0, F::RdRsRt, WRd),
    mmiSub("pextlw", 8, 18, 0, F::RdRsRt, WRd), mmiSub("ppacw", 8, 19, 0, F::RdRsRt, WRd),
    mmiSub("paddsh", 8, 20, 0, F::RdRsRt, WRd), mmiSub("psubsh", 8, 21, 0, F::RdRsRt, WRd),
    mmiSub("pextlh", 8, 22, 0, F::RdRsRt, WRd), mmiSub("ppach", 8, 23, 0, F::RdRsRt, WRd),
    mmiSub("paddsb", 8, 24, 0, F::RdRsRt, WRd), mmiSub("psubsb", 8, 25, 0, F::RdRsRt, WRd),
    mmiSub("pextlb", 8, 26, 0, F::RdRsRt, WRd), mmiSub("ppacb", 8, 27, 0, F::RdRsRt, WRd),
    mmiSub("pext5", 8, 30, RS, F::RdRt, WRd),   mmiSub("ppac5", 8, 31, RS, F::RdRt, WRd),

    // MMI1 (fn 40).
    mmiSub("pabsw", 40, 1, RS, F::RdRt, WRd),    mmiSub("pceqw", 40, 2, 0, F::RdRsRt, WRd),
    mmiSub("pminw", 40, 3, 0, F::RdRsRt, WRd),   mmiSub("padsbh", 40, 4, 0, F::RdRsRt, WRd),
    mmiSub("pabsh", 40, 5, RS, F::RdRt, WRd),    mmiSub("pceqh", 40, 6, 0, F::RdRsRt, WRd),
    mmiSub("pminh", 40, 7, 0, F::RdRsRt, WRd),   mmiSub("pceqb", 40, 10, 0, F::RdRsRt, WRd),
    mmiSub("padduw", 40, 16, 0, F::RdRsRt, WRd), mmiSub("psubuw", 40, 17, 0, F::RdRsRt, WRd),
    mmiSub("pextuw", 40, 18, 0, F::RdRsRt, WRd), mmiSub("padduh", 40, 20, 0, F::RdRsRt, WRd),
    mmiSub("psubuh", 40, 21, 0, F::RdRsRt, WRd), mmiSub("pextuh", 40, 22, 0, F::RdRsRt, WRd),
    mmiSub("paddub", 40, 24, 0, F::RdRsRt, WRd), mmiSub("psubub", 40, 25, 0, F::RdRsRt, WRd),
    mmiSub("pextub", 40, 26, 0, F::RdRsRt, WRd), mmiSub("qfsrv", 40, 27, 0, F::RdRsRt, WRd),

    // MMI2 (fn 9).
    mmiSub("pmaddw", 9, 0, 0, F::RdRsRt, WRd | HL), mmiSub("psllvw", 9, 2, 0, F::RdRtRs, WRd),
    mmiSub("psrlvw", 9, 3, 0, F::RdRtRs, WRd),      mmiSub("pmsubw", 9, 4, 0, F::RdRsRt, WRd | HL),
    mmiSub("pmfhi", 9, 8, RS | RT, F::Rd, WRd),     mmiSub("pmflo", 9, 9, RS | RT, F::Rd, WRd),
    mmiSub("pinth", 9, 10, 0, F::RdRsRt, WRd),      mmiSub("pmultw", 9, 12, 0, F::RdRsRt, WRd | HL),
    mmiSub("pdivw", 9, 13, RD, F::RsRt, HL),        mmiSub("pcpyld", 9, 14, 0, F::RdRsRt, WRd),
    mmiSub("pmaddh", 9, 16, 0, F::RdRsRt, WRd | HL), mmiSub("phmadh", 9, 17, 0, F::RdRsRt, WRd | HL),
    mmiSub("pand", 9, 18, 0, F::RdRsRt, WRd),       mmiSub("pxor", 9, 19, 0, F::RdRsRt, WRd),
    mmiSub("pmsubh", 9, 20, 0, F::RdRsRt, WRd | HL), mmiSub("phmsbh", 9, 21, 0, F::RdRsRt, WRd | HL),
    mmiSub("pexeh", 9, 26, RS, F::RdRt, WRd),       mmiSub("prevh", 9, 27, RS, F::RdRt, WRd),
    mmiSub("pmulth", 9, 28, 0, F::RdRsRt, WRd | HL), mmiSub("pdivbw", 9, 29, RD, F::RsRt, HL),
    mmiSub("pexew", 9, 30, RS, F::RdRt, WRd),       mmiSub("prot3w", 9, 31, RS, F::RdRt, WRd),

    // MMI3 (fn 41).
    mmiSub("pmadduw", 41, 0, 0, F::RdRsRt, WRd | HL), mmiSub("psravw", 41, 3, 0, F::RdRtRs, WRd),
    mmiSub("pmthi", 41, 8, RT | RD, F::Rs, kWritesHi), mmiSub("pmtlo", 41, 9, RT | RD, F::Rs, kWritesLo),
    mmiSub("pinteh", 41, 10, 0, F::RdRsRt, WRd),      mmiSub("pmultuw", 41, 12, 0, F::RdRsRt, WRd | HL),
    mmiSub("pdivuw", 41, 13, RD, F::RsRt, HL),        mmiSub("pcpyud", 41, 14, 0, F::RdRsRt, WRd),
    mmiSub("por", 41, 18, 0, F::RdRsRt, WRd),         mmiSub("pnor", 41, 19, 0, F::RdRsRt, WRd),
    mmiSub("pexch", 41, 26, RS, F::RdRt, WRd),        mmiSub("pcpyh", 41, 27, RS, F::RdRt, WRd),
    mmiSub("pexcw", 41, 30, RS, F::RdRt, WRd),
};

constexpr size_t kRows = std::size(kTable);

// Every row is well formed: the primary opcode is always part of the mask
// and the match sets no bit outside the mask.
constexpr bool rowsWellFormed() {
    for (const Opcode& o : kTable) {
        if ((o.mask & OP) != OP || (o.match & ~o.mask) != 0 || o.mnemonic.empty()) return false;
    }
    return true;
}
static_assert(rowsWellFormed());

// No word matches two rows: two rows overlap exactly when their matches agree
// on every bit that both masks fix.
constexpr bool rowsDisjoint() {
    for (size_t i = 0; i < kRows; ++i) {
        for (size_t j = i + 1; j < kRows; ++j) {
            const Opcode& a = kTable[i];
            const Opcode& b = kTable[j];
            if (((a.match ^ b.match) & a.mask & b.mask) == 0) return false;
        }
    }
    return true;
}
static_assert(rowsDisjoint());

// Rows grouped by primary opcode, so a lookup scans one group only.
struct OpcodeIndex {
    std::array<uint16_t, kRows> rows{};
    std::array<uint16_t, 65> begin{};
};

constexpr OpcodeIndex buildIndex() {
    OpcodeIndex index;
    size_t n = 0;
    for (uint32_t o = 0; o < 64; ++o) {
        index.begin[o] = static_cast<uint16_t>(n);
        for (size_t i = 0; i < kRows; ++i) {
            if ((kTable[i].match >> 26) == o) index.rows[n++] = static_cast<uint16_t>(i);
        }
    }
    index.begin[64] = static_cast<uint16_t>(n);
    return index;
}
constexpr OpcodeIndex kIndex = buildIndex();
static_assert(kIndex.begin[64] == kRows);

}  // namespace

const Opcode* lookup(uint32_t word) {
    const uint32_t o = word >> 26;
    for (uint16_t k = kIndex.begin[o]; k < kIndex.begin[o + 1]; ++k) {
        const Opcode& row = kTable[kIndex.rows[k]];
        if ((word & row.mask) == row.match) return &row;
    }
    return nullptr;
}

OpcodeTable allOpcodes() { return {kTable, kRows}; }

}  // namespace r5900
