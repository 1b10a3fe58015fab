/*
 * Builds kTable, a compile-time array with which 32-bit instruction words are matched and named.
 * Small constexpr builders turn a group's selector numbers into a row's mask, match and key, so
 * the bit positions are written once and the rows read like an opcode map. A lookup first tests
 * the mask and match of the rows that share the word's opcode and function bits; if none fits, the
 * key alone may still give the word a name, and then the earlier row wins. There are no includes
 * here, so Id, Opcode, Format, the flags and the group enums must be declared before this point.
 */
#pragma once

// The R5900 instruction set as data: one row per instruction encoding.
// Included by r5900_opcodes.h, which declares the row type and the
// questions asked of the table; use those.
//
// Word layout:
//   [31..26 op][25..21 rs][20..16 rt][15..11 rd][10..6 sa][5..0 fn]
//   [31..26 op][25..21 rs][20..16 rt][15..0 imm]
//   [31..26 op][25..0 target]
// COP2 VU macro operations (rs 16..31, bit 25 set):
//   [31..26 18][25 1][24..21 dest][20..16 ft][15..11 fs][10..6 fd][5..0 fn]

namespace r5900::table {

// Field masks and placers.
constexpr uint32_t OP = 0xFC000000u;
// Bits 25..21. For the COP2 macro operations the same five bits are CO on top and DEST below it,
// which is why those rows use CO in their key and not RS.
constexpr uint32_t RS = 0x03E00000u;
// Bits 20..16: a plain operand in most groups, the selector in REGIMM, the condition in
// coprocessor branches and ft in VU operations. When it is passed as `zero`, a set bit spoils the
// exact match but not the name: 0x18410000 (op 6, rt 1) has no row, yet still reads as blez.
constexpr uint32_t RT = 0x001F0000u;
// Bits 15..11; these hold fs in FPU and VU operations. In COP0 moves the values 24 (0xC000) and 25
// (0xC800) lead to separate sets of instructions.
constexpr uint32_t RD = 0x0000F800u;
// Bits 10..6, in one of three roles: an operand (shift amount, fd), a field that must be zero, or
// the second selector of the MMI groups and of the second VU table.
constexpr uint32_t SA = 0x000007C0u;
// Bits 5..0. Having this whole field in a key also decides how the row is indexed: it then sits in
// the one bucket of its function, while a row without it is entered in all 64 buckets of its
// opcode. Leave it out of the key wherever these bits belong to an immediate or an offset.
constexpr uint32_t FN = 0x0000003Fu;
// Coprocessor moves use it to pin all the bits below rd, either to zero or, in the COP2
// interlocked forms, to exactly 1.
constexpr uint32_t LOW11 = 0x000007FFu;  // sa and fn together
// The top bit of the rs field, so it equals rs(16). Set, it turns rs values 0..15 (moves and
// branches) into 16..31 (operations), which keeps the two kinds of row disjoint.
constexpr uint32_t CO = 1u << 25;        // COPz operation bit
// Bits 24..21, one per vector field with x highest: 8 is x, 4 is y, 2 is z and 1 is w. The value
// 0xE therefore selects xyz. Operations without a destination mask pass this as `zero`.
constexpr uint32_t DEST = 0x01E00000u;   // VU destination mask
// Bits 24..23, the upper half of DEST. Operations that pick a single source field reuse the
// destination bits for two 2-bit selectors, so a row that reads only fs requires this half to be
// zero.
constexpr uint32_t FTF = 0x01800000u;    // VU ft field selector
constexpr uint32_t FSF = 0x00600000u;    // VU fs field selector

// The placers shift without masking, so the argument must fit its field. For example op(28) gives
// 0x70000000, while op(64) would shift out completely and yield opcode 0.
constexpr uint32_t op(uint32_t v) { return v << 26; }
// Needs v below 32. A larger value carries into the opcode: rs(32) is the same bit as op(1). Since
// the opcode is part of each mask, the well-formedness check does not notice such a carry.
constexpr uint32_t rs(uint32_t v) { return v << 21; }
// Needs v below 32; rt(32) would land on the lowest rs bit. In a REGIMM row that bit is outside
// the mask, so rowsWellFormed would stop the build.
constexpr uint32_t rt(uint32_t v) { return v << 16; }
// Needs v below 32. As an example, rd(24) is 0xC000, the value shared by the COP0 debug moves.
constexpr uint32_t rd(uint32_t v) { return v << 11; }
// Needs v below 32. As an example, sa(16) is 0x400, which together with function 15 makes the
// sync.p word 0x40F.
constexpr uint32_t sa(uint32_t v) { return v << 6; }
// The field starts at bit 0, so nothing is shifted; the call keeps a row's fields readable side by
// side. Values above 63 would spill into sa.
constexpr uint32_t fn(uint32_t v) { return v; }

using F = Format;
// Says that bits 15..11 name the general-purpose destination. Multiplies carry it too, even though
// their rd may be 0; that register is $zero, so a reader of the flag must still look at the
// field's value.
constexpr uint16_t WRd = kWritesRd;
// Says that bits 20..16 name the general-purpose destination, as in immediates, loads and moves
// from a coprocessor. Plain stores go without it, but sc and scd have it because they write their
// success result to rt. lwc1 and lqc2 go without it since they load FPU and VU registers.
constexpr uint16_t WRt = kWritesRt;
// For instructions that write both halves. The second-pipeline forms such as mult1 and div1 carry
// the same two flags as mult and div, so the flags alone do not tell HI1:LO1 from HI:LO; use the
// id for that.
constexpr uint16_t HL = kWritesHi | kWritesLo;
// Enough for hasDelaySlot to answer true. Branches that also store a return address add kLinks in
// their row.
constexpr uint16_t Br = kBranch;
// Keeps kBranch beside kLikely because hasDelaySlot tests only for kBranch or kJump; with kLikely
// alone a likely branch would seem to have no delay slot.
constexpr uint16_t BrL = kBranch | kLikely;

// Row builders per encoding group; `zero` names fields that must be 0. The
// key of a row is the fields that name it: the group's selectors, without
// the fields that must be 0 or hold a fixed value.
constexpr Opcode special(Id id, std::string_view m, uint32_t f, uint32_t zero, F fmt, uint16_t flags) {
  // The bits of `zero` go into the mask but not into the match, which is what forces them to 0.
  // For sllv (function 4, SA zero) the mask is 0xFC0007FF and the match 4: the word 0x44 has sa 1,
  // gives 0x44 under the mask and so has no row, but its key bits still name it sllv. The all-zero
  // word, the usual nop, matches sll. syscall, break and the traps pass 0, since their spare bits
  // carry a code.
  return {id, m, OP | FN | zero, op(kSpecial) | fn(f), OP | FN, fmt, flags};
}
// Takes no `zero` because rs and the low 16 bits are operands throughout this group. The flags
// have to come from the caller, as the group mixes branches, traps and the two shift-amount moves.
constexpr Opcode regimm(Id id, std::string_view m, uint32_t r, F fmt, uint16_t flags) {
  // The low six bits belong to the immediate, so the key leaves FN out and the row is found from
  // each of the opcode's 64 buckets. bgez becomes mask 0xFC1F0000 and match 0x04010000. As rt is
  // in the key, a value without a row, such as 4, gives no name at all and identify answers
  // Id::Invalid.
  return {id, m, OP | RT, op(kRegimm) | rt(r), OP | RT, fmt, flags};
}
// For opcodes that need no further selector. Its rows are the ones primaryOpcodes accepts, because
// that function throws during compilation for any key other than OP; adding a field to this key
// would break such sets.
constexpr Opcode primary(Id id, std::string_view m, uint32_t o, uint32_t zero, F fmt, uint16_t flags) {
  // A field in `zero` is checked by lookup but ignored for the name. lui gets mask 0xFFE00000 and
  // match 0x3C000000, so 0x3C210000, with rs 1, has no row and is still named lui.
  return {id, m, OP | zero, op(o), OP, fmt, flags};
}
// `z` is the coprocessor number, 0 to 2 here, and is added to kCop0 to give opcode 16, 17 or 18.
// `r` is the rs value and must stay below 16, because from 16 on the CO bit is set and the word is
// an operation.
constexpr Opcode cop(Id id, std::string_view m, uint32_t z, uint32_t r, uint32_t zero, F fmt, uint16_t flags) {
  // The low bits are checked by the mask but kept out of the key, so qmfc2 and its interlocked row
  // share one key. The word 0x48200002 fits neither, as its low 11 bits are 2, and reads as qmfc2
  // because that row comes first. Swapping the two rows would change the name.
  return {id, m, OP | RS | zero, op(kCop0 + z) | rs(r), OP | RS, fmt, flags};
}
// The condition (rt) is no part of a branch's name: a word with a condition
// outside the four defined ones reads as the first.
constexpr Opcode copBranch(Id id, std::string_view m, uint32_t z, uint32_t cond, uint16_t flags) {
  // rs 8 marks a branch, and rt is matched but not part of the key. bc1t is 0x45010000 plus the
  // offset; 0x45040000, with condition 4, has no row and reads as bc1f, so the false form must
  // stay first of its four. It also follows that is<Id::Bc1t> accepts a bc1f word: to tell the
  // four conditions apart, go through lookup or identify.
  return {id, m, OP | RS | RT, op(kCop0 + z) | rs(8) | rt(cond), OP | RS, F::Branch0, flags};
}
// COP0 moves whose rd lies in a range given by its high bits; rd 24 and 25
// hold the debug and performance registers, which have moves of their own.
// The register (rd) is no part of a COP0 move's name.
constexpr Opcode cop0Move(Id id, std::string_view m, uint32_t r, uint32_t rdMask, uint32_t rdMatch, uint16_t flags) {
  // One mask and match pair can cover only an aligned block whose size is a power of two, so the
  // 30 registers other than 24 and 25 take four rows. Register 24 (binary 11000) fails each: 0x10
  // leaves 0x10, not 0; 0x18 leaves 0x18, not 0x10; 0x1E leaves 0x18, not 0x1A; 0x1C leaves 0x18,
  // not 0x1C. A single row with rd free would overlap the debug and performance rows and fail
  // rowsDisjoint. `rdMatch` must lie within `rdMask`.
  return {id, m, OP | RS | (rdMask << 11) | LOW11, op(kCop0) | rs(r) | rd(rdMatch), OP | RS, F::Cop0Move, flags};
}
// `low` is the whole value of bits 10..0 and picks the register behind rd 24, so it must stay
// below 0x800 or it would alter rd. `r` gives the direction: 0 reads into rt, 4 writes from it.
constexpr Opcode cop0Debug(Id id, std::string_view m, uint32_t r, uint32_t low, uint16_t flags) {
  // Everything but rt is fixed: mfbpc has mask 0xFFE0FFFF and match 0x4000C000. The key is the
  // same as that of mfc0, whose rows come earlier, so the unassigned word 0x4000C001 reads as
  // mfc0. It also means that is<Id::Mfbpc> would accept any mfc0 word.
  return {id, m, OP | RS | RD | LOW11, op(kCop0) | rs(r) | rd(24) | low, OP | RS, F::Cop0Debug, flags};
}
// `counter` lands in bit 0 and must be 0 or 1: 0 gives the mfps and mtps rows, 1 the mfpc and mtpc
// rows.
constexpr Opcode cop0Perf(Id id, std::string_view m, uint32_t r, uint32_t counter, uint16_t flags) {
  // Bits 5..1 are left out of the mask because they hold the register operand, which is why the
  // mask has SA and bit 0 in place of LOW11. The word 0x4000C803 (rd 25, operand 1, bit 0 set)
  // gives 0x4000C801 under mask 0xFFE0FFC1 and so matches mfpc; with LOW11 in the mask, nonzero
  // operands would be refused.
  return {id, m, OP | RS | RD | SA | 1u, op(kCop0) | rs(r) | rd(25) | counter, OP | RS, F::Cop0Perf, flags};
}
// These operations have no operands, hence Format::None and no flags. That includes eret, which
// has no delay slot: code that looks for changes of control flow by flags will not see it and has
// to test its id.
constexpr Opcode cop0Op(Id id, std::string_view m, uint32_t f) {
  // All 32 bits are fixed, so exactly one word matches; eret is 0x42000018. The key is looser, so
  // 0x42000058, with a stray sa bit, has no row but is still named eret.
  return {id, m, 0xFFFFFFFFu, op(kCop0) | CO | fn(f), OP | RS | FN, F::None, 0};
}
// Takes no flags, since results go to FPU registers, the accumulator or the condition bit, none of
// which the flags describe.
constexpr Opcode fpuS(Id id, std::string_view m, uint32_t f, uint32_t zero, F fmt) {
  // rs 16 is the single-precision format; the word format (rs 20) has one instruction and is
  // written out in the table. ft, fs and fd lie in rt, rd and sa, so a unary operation passes RT
  // as `zero` and one without fd passes SA. abs.s gets mask 0xFFFF003F and match 0x46000005.
  return {id, m, OP | RS | FN | zero, op(kCop1) | rs(16) | fn(f), OP | RS | FN, fmt, 0};
}
// For MMI functions that need no second selector. `f` must not be one of the MmiGroup values: such
// a row would match words that belong to the sa-selected rows, and rowsDisjoint would reject the
// table.
constexpr Opcode mmi(Id id, std::string_view m, uint32_t f, uint32_t zero, F fmt, uint16_t flags) {
  // Shifts by a constant pass RS as `zero` and keep sa as the amount; register operations pass SA.
  // psllh gets mask 0xFFE0003F and match 0x70000034.
  return {id, m, OP | FN | zero, op(kMmi) | fn(f), OP | FN, fmt, flags};
}
// `group` is the function number, one of the MmiGroup values, and `s` the operation inside that
// group, 0 to 31.
constexpr Opcode mmiSub(Id id, std::string_view m, uint32_t group, uint32_t s, uint32_t zero, F fmt, uint16_t flags) {
  // sa is in the key here, unlike in mmi, because it names the operation. pand is function 9 with
  // sa 18, which gives 0x480 + 9 and the match 0x70000489. An sa value without a row, such as 11
  // in MMI0, therefore gets no name. All rows of one group share one bucket, and the lookup walks
  // through them.
  return {id, m, OP | FN | SA | zero, op(kMmi) | fn(group) | sa(s), OP | FN | SA, fmt, flags};
}
// VU macro operations: first table by fn (0..59), second table by
// index = sa*4 + (fn & 3) with fn 60..63.
constexpr Opcode vu1(Id id, std::string_view m, uint32_t f, uint32_t zero, F fmt) {
  // Fixing CO rather than all of RS leaves the four destination bits free, so one row serves each
  // destination mask: vadd.xyzw has the top bits 0x4BE00028, and mask 0xFE00003F reduces it to the
  // match 0x4A000028. `f` must stay below 60, since 60 to 63 lead to the second table.
  return {id, m, OP | CO | FN | zero, op(kCop2) | CO | fn(f), OP | CO | FN, fmt, 0};
}
// `index` may run from 0 to 127. Beyond that its upper part no longer fits sa and would spill into
// the fs field.
constexpr Opcode vu2(Id id, std::string_view m, uint32_t index, uint32_t zero, F fmt) {
  // The index is split over two fields: its low two bits pick function 60 to 63 and the rest goes
  // to sa. vdiv is 56, so sa is 14 and the function 60, giving 0x4A0003BC. secondTableIndex undoes
  // this as 14 * 4 + (60 & 3) = 56, which works because 60 is a multiple of 4; change the two
  // together.
  return {id,  m, OP | CO | SA | FN | zero, op(kCop2) | CO | sa(index >> 2) | fn(60 + (index & 3)), OP | CO | SA | FN,
          fmt, 0};
}
// `dest` must have a single bit set: 8, 4, 2 or 1. Each name needs one row per value, because one
// mask and match pair cannot express "exactly one of four bits".
constexpr Opcode vu2Field(Id id, std::string_view m, uint32_t index, uint32_t dest) {
  // DEST is in the mask but not in the key, so the four rows of a name agree on the key, as
  // namesCovered demands. vilwr.x (index 62, dest 8) matches 0x4B0003FE; with two destination
  // bits, or none, the word has no row but still reads as vilwr. The flags are 0 because the
  // integer registers it loads belong to the VU.
  return {id,
          m,
          OP | CO | DEST | SA | FN,
          op(kCop2) | CO | (dest << 21) | sa(index >> 2) | fn(60 + (index & 3)),
          OP | CO | SA | FN,
          F::VuIlwr,
          0};
}

// A row of another MIPS processor's instruction set (kNotR5900).
constexpr Opcode foreign(Opcode row) {
  // The parameter is a copy, and the bit is added to the flags the builder set, so ll keeps its rt
  // write. isR5900Match tests this bit before the mask. The row still takes part in rowsDisjoint,
  // so its encoding must not overlap a native one.
  row.flags |= kNotR5900;
  // For a word such as 0xC0000000 (op 48) the marked row makes lookup return nullptr, while
  // identify returns a null row with Id::Ll, since naming looks at the key and not at the flags.
  return row;
}

// clang-format off
inline constexpr Opcode kTable[] = {
    // SPECIAL (op 0), by fn.
    special(Id::Sll, "sll", 0, RS, F::RdRtSa, WRd),
    special(Id::Srl, "srl", 2, RS, F::RdRtSa, WRd),
    special(Id::Sra, "sra", 3, RS, F::RdRtSa, WRd),
    special(Id::Sllv, "sllv", 4, SA, F::RdRtRs, WRd),
    special(Id::Srlv, "srlv", 6, SA, F::RdRtRs, WRd),
    special(Id::Srav, "srav", 7, SA, F::RdRtRs, WRd),
    special(Id::Jr, "jr", 8, RT | RD | SA, F::Jr, kJump),
    special(Id::Jalr, "jalr", 9, RT | SA, F::Jalr, kJump | WRd),
    special(Id::Movz, "movz", 10, SA, F::RdRsRt, WRd),
    special(Id::Movn, "movn", 11, SA, F::RdRsRt, WRd),
    special(Id::Syscall, "syscall", 12, 0, F::Syscall, 0),
    special(Id::Break, "break", 13, 0, F::Break, 0),
    {Id::Sync, "sync", 0xFFFFFFFFu, fn(15), OP | FN, F::Sync, 0},
    {Id::SyncP, "sync.p", 0xFFFFFFFFu, sa(16) | fn(15), OP | FN, F::Sync, 0},
    special(Id::Mfhi, "mfhi", 16, RS | RT | SA, F::Rd, WRd),
    special(Id::Mthi, "mthi", 17, RT | RD | SA, F::Rs, kWritesHi),
    special(Id::Mflo, "mflo", 18, RS | RT | SA, F::Rd, WRd),
    special(Id::Mtlo, "mtlo", 19, RT | RD | SA, F::Rs, kWritesLo),
    special(Id::Dsllv, "dsllv", 20, SA, F::RdRtRs, WRd),
    special(Id::Dsrlv, "dsrlv", 22, SA, F::RdRtRs, WRd),
    special(Id::Dsrav, "dsrav", 23, SA, F::RdRtRs, WRd),
    special(Id::Mult, "mult", 24, SA, F::MulRdRsRt, WRd | HL),
    special(Id::Multu, "multu", 25, SA, F::MulRdRsRt, WRd | HL),
    special(Id::Div, "div", 26, RD | SA, F::ZeroRsRt, HL),
    special(Id::Divu, "divu", 27, RD | SA, F::ZeroRsRt, HL),
    special(Id::Add, "add", 32, SA, F::RdRsRt, WRd),
    special(Id::Addu, "addu", 33, SA, F::RdRsRt, WRd),
    special(Id::Sub, "sub", 34, SA, F::RdRsRt, WRd),
    special(Id::Subu, "subu", 35, SA, F::RdRsRt, WRd),
    special(Id::And, "and", 36, SA, F::RdRsRt, WRd),
    special(Id::Or, "or", 37, SA, F::RdRsRt, WRd),
    special(Id::Xor, "xor", 38, SA, F::RdRsRt, WRd),
    special(Id::Nor, "nor", 39, SA, F::RdRsRt, WRd),
    special(Id::Mfsa, "mfsa", 40, RS | RT | SA, F::Rd, WRd),
    special(Id::Mtsa, "mtsa", 41, RT | RD | SA, F::Rs, 0),
    special(Id::Slt, "slt", 42, SA, F::RdRsRt, WRd),
    special(Id::Sltu, "sltu", 43, SA, F::RdRsRt, WRd),
    special(Id::Dadd, "dadd", 44, SA, F::RdRsRt, WRd),
    special(Id::Daddu, "daddu", 45, SA, F::RdRsRt, WRd),
    special(Id::Dsub, "dsub", 46, SA, F::RdRsRt, WRd),
    special(Id::Dsubu, "dsubu", 47, SA, F::RdRsRt, WRd),
    special(Id::Tge, "tge", 48, 0, F::TrapRsRt, kTrap),
    special(Id::Tgeu, "tgeu", 49, 0, F::TrapRsRt, kTrap),
    special(Id::Tlt, "tlt", 50, 0, F::TrapRsRt, kTrap),
    special(Id::Tltu, "tltu", 51, 0, F::TrapRsRt, kTrap),
    special(Id::Teq, "teq", 52, 0, F::TrapRsRt, kTrap),
    special(Id::Tne, "tne", 54, 0, F::TrapRsRt, kTrap),
    special(Id::Dsll, "dsll", 56, RS, F::RdRtSa, WRd),
    special(Id::Dsrl, "dsrl", 58, RS, F::RdRtSa, WRd),
    special(Id::Dsra, "dsra", 59, RS, F::RdRtSa, WRd),
    special(Id::Dsll32, "dsll32", 60, RS, F::RdRtSa, WRd),
    special(Id::Dsrl32, "dsrl32", 62, RS, F::RdRtSa, WRd),
    special(Id::Dsra32, "dsra32", 63, RS, F::RdRtSa, WRd),

    // REGIMM (op 1), by rt.
    regimm(Id::Bltz, "bltz", 0, F::Branch1, Br),
    regimm(Id::Bgez, "bgez", 1, F::Branch1, Br),
    regimm(Id::Bltzl, "bltzl", 2, F::Branch1, BrL),
    regimm(Id::Bgezl, "bgezl", 3, F::Branch1, BrL),
    regimm(Id::Tgei, "tgei", 8, F::RsSImm, kTrap),
    regimm(Id::Tgeiu, "tgeiu", 9, F::RsSImm, kTrap),
    regimm(Id::Tlti, "tlti", 10, F::RsSImm, kTrap),
    regimm(Id::Tltiu, "tltiu", 11, F::RsSImm, kTrap),
    regimm(Id::Teqi, "teqi", 12, F::RsSImm, kTrap),
    regimm(Id::Tnei, "tnei", 14, F::RsSImm, kTrap),
    regimm(Id::Bltzal, "bltzal", 16, F::Branch1, Br | kLinks),
    regimm(Id::Bgezal, "bgezal", 17, F::Branch1, Br | kLinks),
    regimm(Id::Bltzall, "bltzall", 18, F::Branch1, BrL | kLinks),
    regimm(Id::Bgezall, "bgezall", 19, F::Branch1, BrL | kLinks),
    regimm(Id::Mtsab, "mtsab", 24, F::RsImm, 0),
    regimm(Id::Mtsah, "mtsah", 25, F::RsImm, 0),

    // Primary opcodes.
    primary(Id::J, "j", 2, 0, F::Jump, kJump),
    primary(Id::Jal, "jal", 3, 0, F::Jump, kJump | kLinks),
    primary(Id::Beq, "beq", 4, 0, F::Branch2, Br),
    primary(Id::Bne, "bne", 5, 0, F::Branch2, Br),
    primary(Id::Blez, "blez", 6, RT, F::Branch1, Br),
    primary(Id::Bgtz, "bgtz", 7, RT, F::Branch1, Br),
    primary(Id::Addi, "addi", 8, 0, F::RtRsSImm, WRt),
    primary(Id::Addiu, "addiu", 9, 0, F::RtRsSImm, WRt),
    primary(Id::Slti, "slti", 10, 0, F::RtRsSImm, WRt),
    primary(Id::Sltiu, "sltiu", 11, 0, F::RtRsSImm, WRt),
    primary(Id::Andi, "andi", 12, 0, F::RtRsUImm, WRt),
    primary(Id::Ori, "ori", 13, 0, F::RtRsUImm, WRt),
    primary(Id::Xori, "xori", 14, 0, F::RtRsUImm, WRt),
    primary(Id::Lui, "lui", 15, RS, F::RtUImm, WRt),
    primary(Id::Beql, "beql", 20, 0, F::Branch2, BrL),
    primary(Id::Bnel, "bnel", 21, 0, F::Branch2, BrL),
    primary(Id::Blezl, "blezl", 22, RT, F::Branch1, BrL),
    primary(Id::Bgtzl, "bgtzl", 23, RT, F::Branch1, BrL),
    primary(Id::Daddi, "daddi", 24, 0, F::RtRsSImm, WRt),
    primary(Id::Daddiu, "daddiu", 25, 0, F::RtRsSImm, WRt),
    primary(Id::Ldl, "ldl", 26, 0, F::Mem, WRt),
    primary(Id::Ldr, "ldr", 27, 0, F::Mem, WRt),
    primary(Id::Lq, "lq", 30, 0, F::Mem, WRt),
    primary(Id::Sq, "sq", 31, 0, F::Mem, 0),
    primary(Id::Lb, "lb", 32, 0, F::Mem, WRt),
    primary(Id::Lh, "lh", 33, 0, F::Mem, WRt),
    primary(Id::Lwl, "lwl", 34, 0, F::Mem, WRt),
    primary(Id::Lw, "lw", 35, 0, F::Mem, WRt),
    primary(Id::Lbu, "lbu", 36, 0, F::Mem, WRt),
    primary(Id::Lhu, "lhu", 37, 0, F::Mem, WRt),
    primary(Id::Lwr, "lwr", 38, 0, F::Mem, WRt),
    primary(Id::Lwu, "lwu", 39, 0, F::Mem, WRt),
    primary(Id::Sb, "sb", 40, 0, F::Mem, 0),
    primary(Id::Sh, "sh", 41, 0, F::Mem, 0),
    primary(Id::Swl, "swl", 42, 0, F::Mem, 0),
    primary(Id::Sw, "sw", 43, 0, F::Mem, 0),
    primary(Id::Sdl, "sdl", 44, 0, F::Mem, 0),
    primary(Id::Sdr, "sdr", 45, 0, F::Mem, 0),
    primary(Id::Swr, "swr", 46, 0, F::Mem, 0),
    primary(Id::Cache, "cache", 47, 0, F::MemOp, 0),
    primary(Id::Lwc1, "lwc1", 49, 0, F::MemFt, 0),
    primary(Id::Pref, "pref", 51, 0, F::MemOp, 0),
    primary(Id::Lqc2, "lqc2", 54, 0, F::MemVf, 0),
    primary(Id::Ld, "ld", 55, 0, F::Mem, WRt),
    primary(Id::Swc1, "swc1", 57, 0, F::MemFt, 0),
    primary(Id::Sqc2, "sqc2", 62, 0, F::MemVf, 0),
    primary(Id::Sd, "sd", 63, 0, F::Mem, 0),

    // COP0 (op 16), by rs; rd 24 and 25 are the debug and performance
    // registers (bits 15..11 = 11000 and 11001).
    cop0Move(Id::Mfc0, "mfc0", 0, 0x10, 0x00, WRt),  // rd 0..15
    cop0Move(Id::Mfc0, "mfc0", 0, 0x18, 0x10, WRt),  // rd 16..23
    cop0Move(Id::Mfc0, "mfc0", 0, 0x1E, 0x1A, WRt),  // rd 26..27
    cop0Move(Id::Mfc0, "mfc0", 0, 0x1C, 0x1C, WRt),  // rd 28..31
    cop0Move(Id::Mtc0, "mtc0", 4, 0x10, 0x00, 0),
    cop0Move(Id::Mtc0, "mtc0", 4, 0x18, 0x10, 0),
    cop0Move(Id::Mtc0, "mtc0", 4, 0x1E, 0x1A, 0),
    cop0Move(Id::Mtc0, "mtc0", 4, 0x1C, 0x1C, 0),
    cop0Debug(Id::Mfbpc, "mfbpc", 0, 0, WRt),
    cop0Debug(Id::Mfiab, "mfiab", 0, 2, WRt),
    cop0Debug(Id::Mfiabm, "mfiabm", 0, 3, WRt),
    cop0Debug(Id::Mfdab, "mfdab", 0, 4, WRt),
    cop0Debug(Id::Mfdabm, "mfdabm", 0, 5, WRt),
    cop0Debug(Id::Mfdvb, "mfdvb", 0, 6, WRt),
    cop0Debug(Id::Mfdvbm, "mfdvbm", 0, 7, WRt),
    cop0Debug(Id::Mtbpc, "mtbpc", 4, 0, 0),
    cop0Debug(Id::Mtiab, "mtiab", 4, 2, 0),
    cop0Debug(Id::Mtiabm, "mtiabm", 4, 3, 0),
    cop0Debug(Id::Mtdab, "mtdab", 4, 4, 0),
    cop0Debug(Id::Mtdabm, "mtdabm", 4, 5, 0),
    cop0Debug(Id::Mtdvb, "mtdvb", 4, 6, 0),
    cop0Debug(Id::Mtdvbm, "mtdvbm", 4, 7, 0),
    cop0Perf(Id::Mfps, "mfps", 0, 0, WRt),
    cop0Perf(Id::Mfpc, "mfpc", 0, 1, WRt),
    cop0Perf(Id::Mtps, "mtps", 4, 0, 0),
    cop0Perf(Id::Mtpc, "mtpc", 4, 1, 0),
    cop(Id::Cfc0, "cfc0", 0, 2, LOW11, F::Cop0CtlMove, WRt),
    cop(Id::Ctc0, "ctc0", 0, 6, LOW11, F::Cop0CtlMove, 0),
    copBranch(Id::Bc0f, "bc0f", 0, 0, Br),
    copBranch(Id::Bc0t, "bc0t", 0, 1, Br),
    copBranch(Id::Bc0fl, "bc0fl", 0, 2, BrL),
    copBranch(Id::Bc0tl, "bc0tl", 0, 3, BrL),
    cop0Op(Id::Tlbr, "tlbr", 1),
    cop0Op(Id::Tlbwi, "tlbwi", 2),
    cop0Op(Id::Tlbwr, "tlbwr", 6),
    cop0Op(Id::Tlbp, "tlbp", 8),
    cop0Op(Id::Eret, "eret", 24),
    cop0Op(Id::Ei, "ei", 56),
    cop0Op(Id::Di, "di", 57),

    // COP1 (op 17): moves, branches and the single-precision set.
    cop(Id::Mfc1, "mfc1", 1, 0, LOW11, F::Cop1Move, WRt),
    cop(Id::Cfc1, "cfc1", 1, 2, LOW11, F::Cop1CtlMove, WRt),
    cop(Id::Mtc1, "mtc1", 1, 4, LOW11, F::Cop1Move, 0),
    cop(Id::Ctc1, "ctc1", 1, 6, LOW11, F::Cop1CtlMove, 0),
    copBranch(Id::Bc1f, "bc1f", 1, 0, Br),
    copBranch(Id::Bc1t, "bc1t", 1, 1, Br),
    copBranch(Id::Bc1fl, "bc1fl", 1, 2, BrL),
    copBranch(Id::Bc1tl, "bc1tl", 1, 3, BrL),
    fpuS(Id::AddS, "add.s", 0, 0, F::FdFsFt),
    fpuS(Id::SubS, "sub.s", 1, 0, F::FdFsFt),
    fpuS(Id::MulS, "mul.s", 2, 0, F::FdFsFt),
    fpuS(Id::DivS, "div.s", 3, 0, F::FdFsFt),
    fpuS(Id::SqrtS, "sqrt.s", 4, 0, F::FdFt),  // the operand is ft; fs is ignored
    fpuS(Id::AbsS, "abs.s", 5, RT, F::FdFs),
    fpuS(Id::MovS, "mov.s", 6, RT, F::FdFs),
    fpuS(Id::NegS, "neg.s", 7, RT, F::FdFs),
    fpuS(Id::RsqrtS, "rsqrt.s", 22, 0, F::FdFsFt),
    fpuS(Id::AddaS, "adda.s", 24, SA, F::FsFt),
    fpuS(Id::SubaS, "suba.s", 25, SA, F::FsFt),
    fpuS(Id::MulaS, "mula.s", 26, SA, F::FsFt),
    fpuS(Id::MaddS, "madd.s", 28, 0, F::FdFsFt),
    fpuS(Id::MsubS, "msub.s", 29, 0, F::FdFsFt),
    fpuS(Id::MaddaS, "madda.s", 30, SA, F::FsFt),
    fpuS(Id::MsubaS, "msuba.s", 31, SA, F::FsFt),
    fpuS(Id::CvtWS, "cvt.w.s", 36, RT, F::FdFs),  // rounds toward zero
    fpuS(Id::MaxS, "max.s", 40, 0, F::FdFsFt),
    fpuS(Id::MinS, "min.s", 41, 0, F::FdFsFt),
    fpuS(Id::CFS, "c.f.s", 48, SA, F::FsFt),
    fpuS(Id::CEqS, "c.eq.s", 50, SA, F::FsFt),
    fpuS(Id::CLtS, "c.lt.s", 52, SA, F::FsFt),
    fpuS(Id::CLeS, "c.le.s", 54, SA, F::FsFt),
    {Id::CvtSW, "cvt.s.w", OP | RS | RT | FN, op(17) | rs(20) | fn(32), OP | RS | FN, F::FdFs, 0},

    // COP2 (op 18): moves (bit 0 asks for a VU0 interlock) and branches.
    cop(Id::Qmfc2, "qmfc2", 2, 1, LOW11, F::Cop2Move, WRt),
    {Id::Qmfc2I, "qmfc2.i", OP | RS | LOW11, op(18) | rs(1) | 1u, OP | RS, F::Cop2Move, WRt},
    cop(Id::Cfc2, "cfc2", 2, 2, LOW11, F::Cop2CtlMove, WRt),
    {Id::Cfc2I, "cfc2.i", OP | RS | LOW11, op(18) | rs(2) | 1u, OP | RS, F::Cop2CtlMove, WRt},
    cop(Id::Qmtc2, "qmtc2", 2, 5, LOW11, F::Cop2Move, 0),
    {Id::Qmtc2I, "qmtc2.i", OP | RS | LOW11, op(18) | rs(5) | 1u, OP | RS, F::Cop2Move, 0},
    cop(Id::Ctc2, "ctc2", 2, 6, LOW11, F::Cop2CtlMove, 0),
    {Id::Ctc2I, "ctc2.i", OP | RS | LOW11, op(18) | rs(6) | 1u, OP | RS, F::Cop2CtlMove, 0},
    copBranch(Id::Bc2f, "bc2f", 2, 0, Br),
    copBranch(Id::Bc2t, "bc2t", 2, 1, Br),
    copBranch(Id::Bc2fl, "bc2fl", 2, 2, BrL),
    copBranch(Id::Bc2tl, "bc2tl", 2, 3, BrL),

    // VU0 macro operations, first table (fn 0..59).
    vu1(Id::Vaddx, "vaddx", 0, 0, F::VuFdFsFtBc),   vu1(Id::Vaddy, "vaddy", 1, 0, F::VuFdFsFtBc),
    vu1(Id::Vaddz, "vaddz", 2, 0, F::VuFdFsFtBc),   vu1(Id::Vaddw, "vaddw", 3, 0, F::VuFdFsFtBc),
    vu1(Id::Vsubx, "vsubx", 4, 0, F::VuFdFsFtBc),   vu1(Id::Vsuby, "vsuby", 5, 0, F::VuFdFsFtBc),
    vu1(Id::Vsubz, "vsubz", 6, 0, F::VuFdFsFtBc),   vu1(Id::Vsubw, "vsubw", 7, 0, F::VuFdFsFtBc),
    vu1(Id::Vmaddx, "vmaddx", 8, 0, F::VuFdFsFtBc),  vu1(Id::Vmaddy, "vmaddy", 9, 0, F::VuFdFsFtBc),
    vu1(Id::Vmaddz, "vmaddz", 10, 0, F::VuFdFsFtBc), vu1(Id::Vmaddw, "vmaddw", 11, 0, F::VuFdFsFtBc),
    vu1(Id::Vmsubx, "vmsubx", 12, 0, F::VuFdFsFtBc), vu1(Id::Vmsuby, "vmsuby", 13, 0, F::VuFdFsFtBc),
    vu1(Id::Vmsubz, "vmsubz", 14, 0, F::VuFdFsFtBc), vu1(Id::Vmsubw, "vmsubw", 15, 0, F::VuFdFsFtBc),
    vu1(Id::Vmaxx, "vmaxx", 16, 0, F::VuFdFsFtBc),  vu1(Id::Vmaxy, "vmaxy", 17, 0, F::VuFdFsFtBc),
    vu1(Id::Vmaxz, "vmaxz", 18, 0, F::VuFdFsFtBc),  vu1(Id::Vmaxw, "vmaxw", 19, 0, F::VuFdFsFtBc),
    vu1(Id::Vminix, "vminix", 20, 0, F::VuFdFsFtBc), vu1(Id::Vminiy, "vminiy", 21, 0, F::VuFdFsFtBc),
    vu1(Id::Vminiz, "vminiz", 22, 0, F::VuFdFsFtBc), vu1(Id::Vminiw, "vminiw", 23, 0, F::VuFdFsFtBc),
    vu1(Id::Vmulx, "vmulx", 24, 0, F::VuFdFsFtBc),  vu1(Id::Vmuly, "vmuly", 25, 0, F::VuFdFsFtBc),
    vu1(Id::Vmulz, "vmulz", 26, 0, F::VuFdFsFtBc),  vu1(Id::Vmulw, "vmulw", 27, 0, F::VuFdFsFtBc),
    vu1(Id::Vmulq, "vmulq", 28, RT, F::VuFdFsQ),
    vu1(Id::Vmaxi, "vmaxi", 29, RT, F::VuFdFsI),
    vu1(Id::Vmuli, "vmuli", 30, RT, F::VuFdFsI),
    vu1(Id::Vminii, "vminii", 31, RT, F::VuFdFsI),
    vu1(Id::Vaddq, "vaddq", 32, RT, F::VuFdFsQ),
    vu1(Id::Vmaddq, "vmaddq", 33, RT, F::VuFdFsQ),
    vu1(Id::Vaddi, "vaddi", 34, RT, F::VuFdFsI),
    vu1(Id::Vmaddi, "vmaddi", 35, RT, F::VuFdFsI),
    vu1(Id::Vsubq, "vsubq", 36, RT, F::VuFdFsQ),
    vu1(Id::Vmsubq, "vmsubq", 37, RT, F::VuFdFsQ),
    vu1(Id::Vsubi, "vsubi", 38, RT, F::VuFdFsI),
    vu1(Id::Vmsubi, "vmsubi", 39, RT, F::VuFdFsI),
    vu1(Id::Vadd, "vadd", 40, 0, F::VuFdFsFt),
    vu1(Id::Vmadd, "vmadd", 41, 0, F::VuFdFsFt),
    vu1(Id::Vmul, "vmul", 42, 0, F::VuFdFsFt),
    vu1(Id::Vmax, "vmax", 43, 0, F::VuFdFsFt),
    vu1(Id::Vsub, "vsub", 44, 0, F::VuFdFsFt),
    vu1(Id::Vmsub, "vmsub", 45, 0, F::VuFdFsFt),
    {Id::Vopmsub, "vopmsub", OP | CO | DEST | FN, op(18) | CO | (0xEu << 21) | fn(46), OP | CO | FN, F::VuFdFsFt, 0},  // dest is always xyz
    vu1(Id::Vmini, "vmini", 47, 0, F::VuFdFsFt),
    vu1(Id::Viadd, "viadd", 48, DEST, F::VuIdIsIt),
    vu1(Id::Visub, "visub", 49, DEST, F::VuIdIsIt),
    vu1(Id::Viaddi, "viaddi", 50, DEST, F::VuItIsImm5),
    vu1(Id::Viand, "viand", 52, DEST, F::VuIdIsIt),
    vu1(Id::Vior, "vior", 53, DEST, F::VuIdIsIt),
    vu1(Id::Vcallms, "vcallms", 56, DEST, F::VuCallms),
    vu1(Id::Vcallmsr, "vcallmsr", 57, DEST | RT | SA, F::VuCallmsr),  // the address is in $vi27 by convention

    // VU0 macro operations, second table (fn 60..63).
    vu2(Id::Vaddax, "vaddax", 0, 0, F::VuAccFsFtBc),   vu2(Id::Vadday, "vadday", 1, 0, F::VuAccFsFtBc),
    vu2(Id::Vaddaz, "vaddaz", 2, 0, F::VuAccFsFtBc),   vu2(Id::Vaddaw, "vaddaw", 3, 0, F::VuAccFsFtBc),
    vu2(Id::Vsubax, "vsubax", 4, 0, F::VuAccFsFtBc),   vu2(Id::Vsubay, "vsubay", 5, 0, F::VuAccFsFtBc),
    vu2(Id::Vsubaz, "vsubaz", 6, 0, F::VuAccFsFtBc),   vu2(Id::Vsubaw, "vsubaw", 7, 0, F::VuAccFsFtBc),
    vu2(Id::Vmaddax, "vmaddax", 8, 0, F::VuAccFsFtBc),  vu2(Id::Vmadday, "vmadday", 9, 0, F::VuAccFsFtBc),
    vu2(Id::Vmaddaz, "vmaddaz", 10, 0, F::VuAccFsFtBc), vu2(Id::Vmaddaw, "vmaddaw", 11, 0, F::VuAccFsFtBc),
    vu2(Id::Vmsubax, "vmsubax", 12, 0, F::VuAccFsFtBc), vu2(Id::Vmsubay, "vmsubay", 13, 0, F::VuAccFsFtBc),
    vu2(Id::Vmsubaz, "vmsubaz", 14, 0, F::VuAccFsFtBc), vu2(Id::Vmsubaw, "vmsubaw", 15, 0, F::VuAccFsFtBc),
    vu2(Id::Vitof0, "vitof0", 16, 0, F::VuFtFs),  vu2(Id::Vitof4, "vitof4", 17, 0, F::VuFtFs),
    vu2(Id::Vitof12, "vitof12", 18, 0, F::VuFtFs), vu2(Id::Vitof15, "vitof15", 19, 0, F::VuFtFs),
    vu2(Id::Vftoi0, "vftoi0", 20, 0, F::VuFtFs),  vu2(Id::Vftoi4, "vftoi4", 21, 0, F::VuFtFs),
    vu2(Id::Vftoi12, "vftoi12", 22, 0, F::VuFtFs), vu2(Id::Vftoi15, "vftoi15", 23, 0, F::VuFtFs),
    vu2(Id::Vmulax, "vmulax", 24, 0, F::VuAccFsFtBc), vu2(Id::Vmulay, "vmulay", 25, 0, F::VuAccFsFtBc),
    vu2(Id::Vmulaz, "vmulaz", 26, 0, F::VuAccFsFtBc), vu2(Id::Vmulaw, "vmulaw", 27, 0, F::VuAccFsFtBc),
    vu2(Id::Vmulaq, "vmulaq", 28, RT, F::VuAccFsQ),
    vu2(Id::Vabs, "vabs", 29, 0, F::VuFtFs),
    vu2(Id::Vmulai, "vmulai", 30, RT, F::VuAccFsI),
    {Id::Vclipw, "vclipw", OP | CO | DEST | SA | FN, op(18) | CO | (0xEu << 21) | sa(31 >> 2) | fn(60 + (31 & 3)), OP | CO | SA | FN, F::VuClip, 0},
    vu2(Id::Vaddaq, "vaddaq", 32, RT, F::VuAccFsQ),
    vu2(Id::Vmaddaq, "vmaddaq", 33, RT, F::VuAccFsQ),
    vu2(Id::Vaddai, "vaddai", 34, RT, F::VuAccFsI),
    vu2(Id::Vmaddai, "vmaddai", 35, RT, F::VuAccFsI),
    vu2(Id::Vsubaq, "vsubaq", 36, RT, F::VuAccFsQ),
    vu2(Id::Vmsubaq, "vmsubaq", 37, RT, F::VuAccFsQ),
    vu2(Id::Vsubai, "vsubai", 38, RT, F::VuAccFsI),
    vu2(Id::Vmsubai, "vmsubai", 39, RT, F::VuAccFsI),
    vu2(Id::Vadda, "vadda", 40, 0, F::VuAccFsFt),
    vu2(Id::Vmadda, "vmadda", 41, 0, F::VuAccFsFt),
    vu2(Id::Vmula, "vmula", 42, 0, F::VuAccFsFt),
    vu2(Id::Vsuba, "vsuba", 44, 0, F::VuAccFsFt),
    vu2(Id::Vmsuba, "vmsuba", 45, 0, F::VuAccFsFt),
    {Id::Vopmula, "vopmula", OP | CO | DEST | SA | FN, op(18) | CO | (0xEu << 21) | sa(46 >> 2) | fn(60 + (46 & 3)), OP | CO | SA | FN, F::VuAccFsFt, 0},
    vu2(Id::Vnop, "vnop", 47, DEST | RT | RD, F::None),
    vu2(Id::Vmove, "vmove", 48, 0, F::VuFtFs),
    vu2(Id::Vmr32, "vmr32", 49, 0, F::VuFtFs),
    vu2(Id::Vlqi, "vlqi", 52, 0, F::VuLqi),
    vu2(Id::Vsqi, "vsqi", 53, 0, F::VuSqi),
    vu2(Id::Vlqd, "vlqd", 54, 0, F::VuLqd),
    vu2(Id::Vsqd, "vsqd", 55, 0, F::VuSqd),
    vu2(Id::Vdiv, "vdiv", 56, 0, F::VuDiv),
    vu2(Id::Vsqrt, "vsqrt", 57, 0, F::VuSqrt),  // fs and its field are not read
    vu2(Id::Vrsqrt, "vrsqrt", 58, 0, F::VuDiv),
    vu2(Id::Vwaitq, "vwaitq", 59, DEST | RT | RD, F::None),
    vu2(Id::Vmtir, "vmtir", 60, FTF, F::VuMtir),
    vu2(Id::Vmfir, "vmfir", 61, 0, F::VuMfir),
    // Integer loads and stores name exactly one field of the vector.
    vu2Field(Id::Vilwr, "vilwr", 62, 8), vu2Field(Id::Vilwr, "vilwr", 62, 4), vu2Field(Id::Vilwr, "vilwr", 62, 2), vu2Field(Id::Vilwr, "vilwr", 62, 1),
    vu2Field(Id::Viswr, "viswr", 63, 8), vu2Field(Id::Viswr, "viswr", 63, 4), vu2Field(Id::Viswr, "viswr", 63, 2), vu2Field(Id::Viswr, "viswr", 63, 1),
    vu2(Id::Vrnext, "vrnext", 64, RD, F::VuFtR),
    vu2(Id::Vrget, "vrget", 65, RD, F::VuFtR),
    vu2(Id::Vrinit, "vrinit", 66, FTF | RT, F::VuRFs),
    vu2(Id::Vrxor, "vrxor", 67, FTF | RT, F::VuRFs),

    // MMI (op 28), by fn; the four groups MMI0..MMI3 by sa.
    mmi(Id::Madd, "madd", 0, SA, F::MulRdRsRt, WRd | HL),
    mmi(Id::Maddu, "maddu", 1, SA, F::MulRdRsRt, WRd | HL),
    mmi(Id::Plzcw, "plzcw", 4, RT | SA, F::RdRs, WRd),
    mmi(Id::Mfhi1, "mfhi1", 16, RS | RT | SA, F::Rd, WRd),
    mmi(Id::Mthi1, "mthi1", 17, RT | RD | SA, F::Rs, kWritesHi),
    mmi(Id::Mflo1, "mflo1", 18, RS | RT | SA, F::Rd, WRd),
    mmi(Id::Mtlo1, "mtlo1", 19, RT | RD | SA, F::Rs, kWritesLo),
    mmi(Id::Mult1, "mult1", 24, SA, F::MulRdRsRt, WRd | HL),
    mmi(Id::Multu1, "multu1", 25, SA, F::MulRdRsRt, WRd | HL),
    mmi(Id::Div1, "div1", 26, RD | SA, F::ZeroRsRt, HL),
    mmi(Id::Divu1, "divu1", 27, RD | SA, F::ZeroRsRt, HL),
    mmi(Id::Madd1, "madd1", 32, SA, F::MulRdRsRt, WRd | HL),
    mmi(Id::Maddu1, "maddu1", 33, SA, F::MulRdRsRt, WRd | HL),
    mmiSub(Id::PmfhlLw, "pmfhl.lw", kPmfhl, 0, RS | RT, F::Rd, WRd),
    mmiSub(Id::PmfhlUw, "pmfhl.uw", kPmfhl, 1, RS | RT, F::Rd, WRd),
    mmiSub(Id::PmfhlSlw, "pmfhl.slw", kPmfhl, 2, RS | RT, F::Rd, WRd),
    mmiSub(Id::PmfhlLh, "pmfhl.lh", kPmfhl, 3, RS | RT, F::Rd, WRd),
    mmiSub(Id::PmfhlSh, "pmfhl.sh", kPmfhl, 4, RS | RT, F::Rd, WRd),
    mmiSub(Id::PmthlLw, "pmthl.lw", kPmthl, 0, RT | RD, F::Rs, HL),
    mmi(Id::Psllh, "psllh", 52, RS, F::RdRtSa, WRd),
    mmi(Id::Psrlh, "psrlh", 54, RS, F::RdRtSa, WRd),
    mmi(Id::Psrah, "psrah", 55, RS, F::RdRtSa, WRd),
    mmi(Id::Psllw, "psllw", 60, RS, F::RdRtSa, WRd),
    mmi(Id::Psrlw, "psrlw", 62, RS, F::RdRtSa, WRd),
    mmi(Id::Psraw, "psraw", 63, RS, F::RdRtSa, WRd),

    // MMI0 (fn 8).
    mmiSub(Id::Paddw, "paddw", kMmi0, 0, 0, F::RdRsRt, WRd),   mmiSub(Id::Psubw, "psubw", kMmi0, 1, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pcgtw, "pcgtw", kMmi0, 2, 0, F::RdRsRt, WRd),   mmiSub(Id::Pmaxw, "pmaxw", kMmi0, 3, 0, F::RdRsRt, WRd),
    mmiSub(Id::Paddh, "paddh", kMmi0, 4, 0, F::RdRsRt, WRd),   mmiSub(Id::Psubh, "psubh", kMmi0, 5, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pcgth, "pcgth", kMmi0, 6, 0, F::RdRsRt, WRd),   mmiSub(Id::Pmaxh, "pmaxh", kMmi0, 7, 0, F::RdRsRt, WRd),
    mmiSub(Id::Paddb, "paddb", kMmi0, 8, 0, F::RdRsRt, WRd),   mmiSub(Id::Psubb, "psubb", kMmi0, 9, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pcgtb, "pcgtb", kMmi0, 10, 0, F::RdRsRt, WRd),
    mmiSub(Id::Paddsw, "paddsw", kMmi0, 16, 0, F::RdRsRt, WRd), mmiSub(Id::Psubsw, "psubsw", kMmi0, 17, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pextlw, "pextlw", kMmi0, 18, 0, F::RdRsRt, WRd), mmiSub(Id::Ppacw, "ppacw", kMmi0, 19, 0, F::RdRsRt, WRd),
    mmiSub(Id::Paddsh, "paddsh", kMmi0, 20, 0, F::RdRsRt, WRd), mmiSub(Id::Psubsh, "psubsh", kMmi0, 21, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pextlh, "pextlh", kMmi0, 22, 0, F::RdRsRt, WRd), mmiSub(Id::Ppach, "ppach", kMmi0, 23, 0, F::RdRsRt, WRd),
    mmiSub(Id::Paddsb, "paddsb", kMmi0, 24, 0, F::RdRsRt, WRd), mmiSub(Id::Psubsb, "psubsb", kMmi0, 25, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pextlb, "pextlb", kMmi0, 26, 0, F::RdRsRt, WRd), mmiSub(Id::Ppacb, "ppacb", kMmi0, 27, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pext5, "pext5", kMmi0, 30, RS, F::RdRt, WRd),   mmiSub(Id::Ppac5, "ppac5", kMmi0, 31, RS, F::RdRt, WRd),

    // MMI1 (fn 40).
    mmiSub(Id::Pabsw, "pabsw", kMmi1, 1, RS, F::RdRt, WRd),    mmiSub(Id::Pceqw, "pceqw", kMmi1, 2, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pminw, "pminw", kMmi1, 3, 0, F::RdRsRt, WRd),   mmiSub(Id::Padsbh, "padsbh", kMmi1, 4, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pabsh, "pabsh", kMmi1, 5, RS, F::RdRt, WRd),    mmiSub(Id::Pceqh, "pceqh", kMmi1, 6, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pminh, "pminh", kMmi1, 7, 0, F::RdRsRt, WRd),   mmiSub(Id::Pceqb, "pceqb", kMmi1, 10, 0, F::RdRsRt, WRd),
    mmiSub(Id::Padduw, "padduw", kMmi1, 16, 0, F::RdRsRt, WRd), mmiSub(Id::Psubuw, "psubuw", kMmi1, 17, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pextuw, "pextuw", kMmi1, 18, 0, F::RdRsRt, WRd), mmiSub(Id::Padduh, "padduh", kMmi1, 20, 0, F::RdRsRt, WRd),
    mmiSub(Id::Psubuh, "psubuh", kMmi1, 21, 0, F::RdRsRt, WRd), mmiSub(Id::Pextuh, "pextuh", kMmi1, 22, 0, F::RdRsRt, WRd),
    mmiSub(Id::Paddub, "paddub", kMmi1, 24, 0, F::RdRsRt, WRd), mmiSub(Id::Psubub, "psubub", kMmi1, 25, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pextub, "pextub", kMmi1, 26, 0, F::RdRsRt, WRd), mmiSub(Id::Qfsrv, "qfsrv", kMmi1, 27, 0, F::RdRsRt, WRd),

    // MMI2 (fn 9).
    mmiSub(Id::Pmaddw, "pmaddw", kMmi2, 0, 0, F::RdRsRt, WRd | HL), mmiSub(Id::Psllvw, "psllvw", kMmi2, 2, 0, F::RdRtRs, WRd),
    mmiSub(Id::Psrlvw, "psrlvw", kMmi2, 3, 0, F::RdRtRs, WRd),      mmiSub(Id::Pmsubw, "pmsubw", kMmi2, 4, 0, F::RdRsRt, WRd | HL),
    mmiSub(Id::Pmfhi, "pmfhi", kMmi2, 8, RS | RT, F::Rd, WRd),     mmiSub(Id::Pmflo, "pmflo", kMmi2, 9, RS | RT, F::Rd, WRd),
    mmiSub(Id::Pinth, "pinth", kMmi2, 10, 0, F::RdRsRt, WRd),      mmiSub(Id::Pmultw, "pmultw", kMmi2, 12, 0, F::RdRsRt, WRd | HL),
    mmiSub(Id::Pdivw, "pdivw", kMmi2, 13, RD, F::RsRt, HL),        mmiSub(Id::Pcpyld, "pcpyld", kMmi2, 14, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pmaddh, "pmaddh", kMmi2, 16, 0, F::RdRsRt, WRd | HL), mmiSub(Id::Phmadh, "phmadh", kMmi2, 17, 0, F::RdRsRt, WRd | HL),
    mmiSub(Id::Pand, "pand", kMmi2, 18, 0, F::RdRsRt, WRd),       mmiSub(Id::Pxor, "pxor", kMmi2, 19, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pmsubh, "pmsubh", kMmi2, 20, 0, F::RdRsRt, WRd | HL), mmiSub(Id::Phmsbh, "phmsbh", kMmi2, 21, 0, F::RdRsRt, WRd | HL),
    mmiSub(Id::Pexeh, "pexeh", kMmi2, 26, RS, F::RdRt, WRd),       mmiSub(Id::Prevh, "prevh", kMmi2, 27, RS, F::RdRt, WRd),
    mmiSub(Id::Pmulth, "pmulth", kMmi2, 28, 0, F::RdRsRt, WRd | HL), mmiSub(Id::Pdivbw, "pdivbw", kMmi2, 29, RD, F::RsRt, HL),
    mmiSub(Id::Pexew, "pexew", kMmi2, 30, RS, F::RdRt, WRd),       mmiSub(Id::Prot3w, "prot3w", kMmi2, 31, RS, F::RdRt, WRd),

    // MMI3 (fn 41).
    mmiSub(Id::Pmadduw, "pmadduw", kMmi3, 0, 0, F::RdRsRt, WRd | HL), mmiSub(Id::Psravw, "psravw", kMmi3, 3, 0, F::RdRtRs, WRd),
    mmiSub(Id::Pmthi, "pmthi", kMmi3, 8, RT | RD, F::Rs, kWritesHi), mmiSub(Id::Pmtlo, "pmtlo", kMmi3, 9, RT | RD, F::Rs, kWritesLo),
    mmiSub(Id::Pinteh, "pinteh", kMmi3, 10, 0, F::RdRsRt, WRd),      mmiSub(Id::Pmultuw, "pmultuw", kMmi3, 12, 0, F::RdRsRt, WRd | HL),
    mmiSub(Id::Pdivuw, "pdivuw", kMmi3, 13, RD, F::RsRt, HL),        mmiSub(Id::Pcpyud, "pcpyud", kMmi3, 14, 0, F::RdRsRt, WRd),
    mmiSub(Id::Por, "por", kMmi3, 18, 0, F::RdRsRt, WRd),         mmiSub(Id::Pnor, "pnor", kMmi3, 19, 0, F::RdRsRt, WRd),
    mmiSub(Id::Pexch, "pexch", kMmi3, 26, RS, F::RdRt, WRd),        mmiSub(Id::Pcpyh, "pcpyh", kMmi3, 27, RS, F::RdRt, WRd),
    mmiSub(Id::Pexcw, "pexcw", kMmi3, 30, RS, F::RdRt, WRd),

    // Encodings of other MIPS processors that the R5900 does not have. The
    // decoder answers nothing for them and the disassembly shows them as
    // data, but the code generator translates them for code that was
    // assembled with them.
    foreign(primary(Id::Ll, "ll", 48, 0, F::Mem, WRt)),
    foreign(primary(Id::Lld, "lld", 52, 0, F::Mem, WRt)),
    foreign(primary(Id::Sc, "sc", 56, 0, F::Mem, WRt)),
    foreign(primary(Id::Scd, "scd", 60, 0, F::Mem, WRt)),
    foreign(fpuS(Id::RoundWS, "round.w.s", 12, RT, F::FdFs)),
    foreign(fpuS(Id::TruncWS, "trunc.w.s", 13, RT, F::FdFs)),
    foreign(fpuS(Id::CeilWS, "ceil.w.s", 14, RT, F::FdFs)),
    foreign(fpuS(Id::FloorWS, "floor.w.s", 15, RT, F::FdFs)),
    // The compares beyond the R5900's four; its c.lt.s and c.le.s are the
    // ordered quiet compares of function 52 and 54, these two the
    // signalling ones.
    foreign(fpuS(Id::CUnS, "c.un.s", 49, SA, F::FsFt)),
    foreign(fpuS(Id::CUeqS, "c.ueq.s", 51, SA, F::FsFt)),
    foreign(fpuS(Id::CUltS, "c.ult.s", 53, SA, F::FsFt)),
    foreign(fpuS(Id::CUleS, "c.ule.s", 55, SA, F::FsFt)),
    foreign(fpuS(Id::CSfS, "c.sf.s", 56, SA, F::FsFt)),
    foreign(fpuS(Id::CNgleS, "c.ngle.s", 57, SA, F::FsFt)),
    foreign(fpuS(Id::CSeqS, "c.seq.s", 58, SA, F::FsFt)),
    foreign(fpuS(Id::CNglS, "c.ngl.s", 59, SA, F::FsFt)),
    foreign(fpuS(Id::CLtSignallingS, "c.lt.s", 60, SA, F::FsFt)),
    foreign(fpuS(Id::CNgeS, "c.nge.s", 61, SA, F::FsFt)),
    foreign(fpuS(Id::CLeSignallingS, "c.le.s", 62, SA, F::FsFt)),
    foreign(fpuS(Id::CNgtS, "c.ngt.s", 63, SA, F::FsFt)),
    // Multiply-subtract into HI:LO in the MMI opcode's functions 2 and 3.
    foreign(mmi(Id::Msub, "msub", 2, SA, F::MulRdRsRt, WRd | HL)),
    foreign(mmi(Id::Msubu, "msubu", 3, SA, F::MulRdRsRt, WRd | HL)),
};
// clang-format on

}  // namespace r5900::table
