// The VU instruction set: one row per instruction, in the order of the
// opcode map. Included by vu_instruction_set.h, which declares the row type
// and the questions asked of the rows; use those.
//
// A row: the mnemonic, its slot (table and index; the key bits follow from
// them, see vuKey), its operand class, its register-usage class, the pipe it
// issues to with the latency of its result, its flag use, and the units
// that run it. Upper rows issue to the FMAC pipe unless idle.
//
// Checked at compile time (vu_instruction_set.cpp): every mnemonic has one
// row; no two rows and no row and dispatcher share a key; every one of the
// 512 slots holds a row, a dispatcher or nothing (the unassigned entry) and
// each second-level table is reached by one dispatcher; the instructions of
// one register-usage class share their pipe and latency (they share a
// decoder).
#pragma once

namespace vutable {

using Op = VuOp;
using O = VuOperands;
using R = VuRegs;
// Short names for the pipes, so that a row fits on one line. They sit beside scoped enumerators of
// the same spelling: in the row of B, O::Branch is the operand class and the bare Branch is the
// pipe, and O::None is likewise distinct from None. The compile-time checks in the same namespace
// use None and Fmac unqualified too.
constexpr PipeKind None = kPipeNone, Fmac = kPipeFmac, Fdiv = kPipeFdiv, Efu = kPipeEfu, Ialu = kPipeIalu,
                   Branch = kPipeBranch, Xgkick = kPipeXgkick;

// Builds a row of the main upper table, where index is the value of the word's bits 0-5. ADDq at
// 32 therefore gets mask 0x3F and match 0x20 from vuKey. Indexes 60-63 belong to dispatchers, so a
// row placed there fails keysDisjoint. Pipe, latency and units are not parameters because they are
// the same for each row built here.
constexpr VuInstruction upper(Op op, u8 index, O operands, R regs, u8 flags) {
  // The initializer is positional and must follow the member order of VuInstruction. Latency,
  // flags and units are all u8, so exchanging two of them would still compile and only show up if
  // one of the static checks happened to catch it. The latency is 0 because upper results are not
  // counted through that field.
  return {op, {VuTable::Upper, index}, operands, regs, Fmac, 0, flags, kVuOnBoth};
}
// Builds a row of a second-level upper table; group picks the table and index is the value of bits
// 6-10. For MULAi, group 2 and index 7 give mask 0x7FF and match 62 | 7 << 6 = 0x1FE. Both
// arguments are u8, so their order matters: ADDAy with 1 and 0 exchanged would land on the slot of
// SUBAx, which keysDisjoint rejects.
constexpr VuInstruction fd(Op op, u8 group, u8 index, O operands, R regs, u8 flags) {
  // Relies on Fd00 to Fd11 being consecutive in VuTable and in the order of the dispatcher slots
  // 60-63. Fd00 is 1, so group 2 gives 3, which is Fd10. Group must stay within 0-3: a 4 would
  // give 5, which is Lower, and put the row in the other half of the pair.
  const auto table = static_cast<VuTable>(static_cast<u8>(VuTable::Fd00) + group);
  // The flags stay with the caller because these tables mix behaviours: the accumulator forms
  // write MAC and status, CLIP writes only the clip flags, and the conversions and ABS pass 0.
  return {op, {table, index}, operands, regs, Fmac, 0, flags, kVuOnBoth};
}
// The upper NOP: no pipe, nothing read or written.
constexpr VuInstruction fdIdle(Op op, u8 group, u8 index) {
  // Starting from fd keeps the slot arithmetic in one place. The kVuIdle flag is what lets
  // halvesConsistent accept an upper row without a pipe, and R::NOP is a class of its own, so the
  // differing pipe does not break classesIssueAlike.
  VuInstruction r = fd(op, group, index, O::None, R::NOP, kVuIdle);
  // Replaces the Fmac that fd filled in. For upper rows, flag and pipe have to change together:
  // halvesConsistent wants None exactly when kVuIdle is set. The lower idle rows WAITQ and WAITP
  // are not bound by this and keep Fdiv and Efu.
  r.pipe = None;
  // For NOP, group 3 and index 11 give the match 63 | 11 << 6 = 0x2FF under mask 0x7FF, so a word
  // with those low eleven bits is a NOP whatever its flag bits 27-31 hold.
  return r;
}
// Builds a row of the main lower table, where index is the value of bits 25-31: ILW at 4 gets the
// match 0x08000000 under mask 0xFE000000. Index 64 is taken by the dispatcher to LowerOp. Unlike
// the upper builders this one takes the pipe and latency, since lower instructions issue to
// several pipes. The flags must not include kVuWritesMacStatus, or halvesConsistent fails.
constexpr VuInstruction lower(Op op, u8 index, O operands, R regs, PipeKind pipe, u8 latency, u8 flags,
                              u8 units = kVuOnBoth) {
  // ILW is the one row of this table with a latency other than 0. ILWR, in a T3 table, shares
  // R::ILW with it, so a change to the pipe or the 4 cycles of one must be made to the other, or
  // classesIssueAlike stops the build.
  return {op, {VuTable::Lower, index}, operands, regs, pipe, latency, flags, units};
}
// Builds a row reached through Lower 64, with index the value of bits 0-5. vuKey joins both
// levels: IADD at 48 gets mask 0xFE00003F and match 0x80000000 | 0x30 = 0x80000030. Indexes 60-63
// lead on to the T3 tables and cannot hold a row.
constexpr VuInstruction lowerOp(Op op, u8 index, O operands, R regs, PipeKind pipe, u8 latency, u8 flags,
                                u8 units = kVuOnBoth) {
  // Register-usage classes cross table borders: IADDI here shares R::IADDI with IADDIU and ISUBIU
  // in the main table, so the three must agree on pipe and latency.
  return {op, {VuTable::LowerOp, index}, operands, regs, pipe, latency, flags, units};
}
// Builds a row two dispatchers deep, so vuKey recurses twice and the mask becomes 0xFE0007FF.
// MOVE, with group 0 and index 12, gets 0x80000000 | 60 | 12 << 6 = 0x8000033C, which is also
// kLowerNop because its remaining fields are zero. Units comes last with a default, so only XTOP
// and XGKICK have to name kVuOnVu1.
constexpr VuInstruction t3(Op op, u8 group, u8 index, O operands, R regs, PipeKind pipe, u8 latency, u8 flags,
                           u8 units = kVuOnBoth) {
  // T3_00 to T3_11 must stay consecutive, in the order of LowerOp slots 60-63. T3_00 is 7, so
  // group 3 gives 10, the last table. A larger group would make slotsInRange read past
  // kVuTableSize, which is not a constant expression and so fails to compile.
  const auto table = static_cast<VuTable>(static_cast<u8>(VuTable::T3_00) + group);
  // A latency can force a separate register-usage class: DIV and RSQRT have the same operand
  // class, but 7 and 13 cycles, so they cannot share one. ESQRT and ERCPR both take 12 and do. The
  // units are not part of that comparison, which is why XTOP and XITOP can share R::XTOP.
  return {op, {table, index}, operands, regs, pipe, latency, flags, units};
}

// clang-format off
inline constexpr VuInstruction kRows[] = {
    // Upper (bits 0-5); 48-59 unassigned, 60-63 continue in FD_00..FD_11.
    upper(Op::ADDx,    0, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::ADDy,    1, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::ADDz,    2, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::ADDw,    3, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::SUBx,    4, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::SUBy,    5, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::SUBz,    6, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::SUBw,    7, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MADDx,   8, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MADDy,   9, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MADDz,  10, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MADDw,  11, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MSUBx,  12, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MSUBy,  13, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MSUBz,  14, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MSUBw,  15, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MAXx,   16, O::Broadcast,    R::ADDbc,  0),
    upper(Op::MAXy,   17, O::Broadcast,    R::ADDbc,  0),
    upper(Op::MAXz,   18, O::Broadcast,    R::ADDbc,  0),
    upper(Op::MAXw,   19, O::Broadcast,    R::ADDbc,  0),
    upper(Op::MINIx,  20, O::Broadcast,    R::ADDbc,  0),
    upper(Op::MINIy,  21, O::Broadcast,    R::ADDbc,  0),
    upper(Op::MINIz,  22, O::Broadcast,    R::ADDbc,  0),
    upper(Op::MINIw,  23, O::Broadcast,    R::ADDbc,  0),
    upper(Op::MULx,   24, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MULy,   25, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MULz,   26, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MULw,   27, O::Broadcast,    R::ADDbc,  kVuWritesMacStatus),
    upper(Op::MULq,   28, O::Q,            R::ADDq,   kVuWritesMacStatus),
    upper(Op::MAXi,   29, O::I,            R::ADDi,   0),
    upper(Op::MULi,   30, O::I,            R::ADDi,   kVuWritesMacStatus),
    upper(Op::MINIi,  31, O::I,            R::ADDi,   0),
    upper(Op::ADDq,   32, O::Q,            R::ADDq,   kVuWritesMacStatus),
    upper(Op::MADDq,  33, O::Q,            R::ADDq,   kVuWritesMacStatus),
    upper(Op::ADDi,   34, O::I,            R::ADDi,   kVuWritesMacStatus),
    upper(Op::MADDi,  35, O::I,            R::ADDi,   kVuWritesMacStatus),
    upper(Op::SUBq,   36, O::Q,            R::ADDq,   kVuWritesMacStatus),
    upper(Op::MSUBq,  37, O::Q,            R::ADDq,   kVuWritesMacStatus),
    upper(Op::SUBi,   38, O::I,            R::ADDi,   kVuWritesMacStatus),
    upper(Op::MSUBi,  39, O::I,            R::ADDi,   kVuWritesMacStatus),
    upper(Op::ADD,    40, O::Vector,       R::ADD,    kVuWritesMacStatus),
    upper(Op::MADD,   41, O::Vector,       R::ADD,    kVuWritesMacStatus),
    upper(Op::MUL,    42, O::Vector,       R::ADD,    kVuWritesMacStatus),
    upper(Op::MAX,    43, O::Vector,       R::ADD,    0),
    upper(Op::SUB,    44, O::Vector,       R::ADD,    kVuWritesMacStatus),
    upper(Op::MSUB,   45, O::Vector,       R::ADD,    kVuWritesMacStatus),
    upper(Op::OPMSUB, 46, O::Outer,        R::OPMSUB, kVuWritesMacStatus),
    upper(Op::MINI,   47, O::Vector,       R::ADD,    0),

    // FD_00..FD_11 (bits 6-10, by bits 0-1); 12-31 unassigned, and 10 in FD_11.
    fd(Op::ADDAx,  0,  0, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::ADDAy,  1,  0, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::ADDAz,  2,  0, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::ADDAw,  3,  0, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::SUBAx,  0,  1, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::SUBAy,  1,  1, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::SUBAz,  2,  1, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::SUBAw,  3,  1, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MADDAx, 0,  2, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MADDAy, 1,  2, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MADDAz, 2,  2, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MADDAw, 3,  2, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MSUBAx, 0,  3, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MSUBAy, 1,  3, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MSUBAz, 2,  3, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MSUBAw, 3,  3, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::ITOF0,  0,  4, O::Convert,      R::FTOI,   0),
    fd(Op::ITOF4,  1,  4, O::Convert,      R::FTOI,   0),
    fd(Op::ITOF12, 2,  4, O::Convert,      R::FTOI,   0),
    fd(Op::ITOF15, 3,  4, O::Convert,      R::FTOI,   0),
    fd(Op::FTOI0,  0,  5, O::Convert,      R::FTOI,   0),
    fd(Op::FTOI4,  1,  5, O::Convert,      R::FTOI,   0),
    fd(Op::FTOI12, 2,  5, O::Convert,      R::FTOI,   0),
    fd(Op::FTOI15, 3,  5, O::Convert,      R::FTOI,   0),
    fd(Op::MULAx,  0,  6, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MULAy,  1,  6, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MULAz,  2,  6, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MULAw,  3,  6, O::AccBroadcast, R::ADDAbc, kVuWritesMacStatus),
    fd(Op::MULAq,  0,  7, O::AccQ,         R::ADDAq,  kVuWritesMacStatus),
    fd(Op::ABS,    1,  7, O::Convert,      R::FTOI,   0),
    fd(Op::MULAi,  2,  7, O::AccI,         R::ADDAi,  kVuWritesMacStatus),
    fd(Op::CLIP,   3,  7, O::Clip,         R::CLIP,   kVuWritesClip),
    fd(Op::ADDAq,  0,  8, O::AccQ,         R::ADDAq,  kVuWritesMacStatus),
    fd(Op::MADDAq, 1,  8, O::AccQ,         R::ADDAq,  kVuWritesMacStatus),
    fd(Op::ADDAi,  2,  8, O::AccI,         R::ADDAi,  kVuWritesMacStatus),
    fd(Op::MADDAi, 3,  8, O::AccI,         R::ADDAi,  kVuWritesMacStatus),
    fd(Op::SUBAq,  0,  9, O::AccQ,         R::ADDAq,  kVuWritesMacStatus),
    fd(Op::MSUBAq, 1,  9, O::AccQ,         R::ADDAq,  kVuWritesMacStatus),
    fd(Op::SUBAi,  2,  9, O::AccI,         R::ADDAi,  kVuWritesMacStatus),
    fd(Op::MSUBAi, 3,  9, O::AccI,         R::ADDAi,  kVuWritesMacStatus),
    fd(Op::ADDA,   0, 10, O::AccVector,    R::ADDA,   kVuWritesMacStatus),
    fd(Op::MADDA,  1, 10, O::AccVector,    R::ADDA,   kVuWritesMacStatus),
    fd(Op::MULA,   2, 10, O::AccVector,    R::ADDA,   kVuWritesMacStatus),
    fd(Op::SUBA,   0, 11, O::AccVector,    R::ADDA,   kVuWritesMacStatus),
    fd(Op::MSUBA,  1, 11, O::AccVector,    R::ADDA,   kVuWritesMacStatus),
    fd(Op::OPMULA, 2, 11, O::AccOuter,     R::OPMULA, kVuWritesMacStatus),
    fdIdle(Op::NOP, 3, 11),

    // Lower (bits 25-31); 64 continues in LowerOP.
    lower(Op::LQ,      0, O::VectorLoad,      R::LQ,    Fmac,    0, 0),
    lower(Op::SQ,      1, O::VectorStore,     R::SQ,    Fmac,    0, 0),
    lower(Op::ILW,     4, O::IntegerLoad,     R::ILW,   Ialu,    4, 0),
    lower(Op::ISW,     5, O::IntegerStore,    R::ISW,   Ialu,    0, 0),
    lower(Op::IADDIU,  8, O::IntegerImm15,    R::IADDI, Ialu,    0, 0),
    lower(Op::ISUBIU,  9, O::IntegerImm15,    R::IADDI, Ialu,    0, 0),
    lower(Op::FCEQ,   16, O::ClipTest,        R::FCAND, Fmac,    0, kVuReadsClip),
    lower(Op::FCSET,  17, O::ClipSet,         R::FCSET, Fmac,    0, kVuWritesClip),
    lower(Op::FCAND,  18, O::ClipTest,        R::FCAND, Fmac,    0, kVuReadsClip),
    lower(Op::FCOR,   19, O::ClipTest,        R::FCAND, Fmac,    0, kVuReadsClip),
    lower(Op::FSEQ,   20, O::StatusTest,      R::FSAND, Fmac,    0, kVuReadsStatus),
    lower(Op::FSSET,  21, O::StatusSet,       R::FSSET, Fmac,    0, kVuWritesStatus),
    lower(Op::FSAND,  22, O::StatusTest,      R::FSAND, Fmac,    0, kVuReadsStatus),
    lower(Op::FSOR,   23, O::StatusTest,      R::FSAND, Fmac,    0, kVuReadsStatus),
    lower(Op::FMEQ,   24, O::MacTest,         R::FMAND, Fmac,    0, kVuReadsMac),
    lower(Op::FMAND,  26, O::MacTest,         R::FMAND, Fmac,    0, kVuReadsMac),
    lower(Op::FMOR,   27, O::MacTest,         R::FMAND, Fmac,    0, kVuReadsMac),
    lower(Op::FCGET,  28, O::ClipGet,         R::FCGET, Fmac,    0, kVuReadsClip),
    lower(Op::B,      32, O::Branch,          R::B,     Branch,  0, 0),
    lower(Op::BAL,    33, O::BranchLink,      R::BAL,   Branch,  0, 0),
    lower(Op::JR,     36, O::Jump,            R::JR,    Branch,  0, 0),
    lower(Op::JALR,   37, O::JumpLink,        R::JALR,  Branch,  0, 0),
    lower(Op::IBEQ,   40, O::BranchCompare,   R::IBEQ,  Branch,  0, 0),
    lower(Op::IBNE,   41, O::BranchCompare,   R::IBEQ,  Branch,  0, 0),
    lower(Op::IBLTZ,  44, O::BranchTest,      R::JR,    Branch,  0, 0),
    lower(Op::IBGTZ,  45, O::BranchTest,      R::JR,    Branch,  0, 0),
    lower(Op::IBLEZ,  46, O::BranchTest,      R::JR,    Branch,  0, 0),
    lower(Op::IBGEZ,  47, O::BranchTest,      R::JR,    Branch,  0, 0),

    // LowerOP (bits 0-5); 60-63 continue in T3_00..T3_11.
    lowerOp(Op::IADD,   48, O::IntegerRegs,     R::IADD,  Ialu,    0, 0),
    lowerOp(Op::ISUB,   49, O::IntegerRegs,     R::IADD,  Ialu,    0, 0),
    lowerOp(Op::IADDI,  50, O::IntegerImm5,     R::IADDI, Ialu,    0, 0),
    lowerOp(Op::IAND,   52, O::IntegerRegs,     R::IADD,  Ialu,    0, 0),
    lowerOp(Op::IOR,    53, O::IntegerRegs,     R::IADD,  Ialu,    0, 0),

    // T3_00..T3_11 (bits 6-10, by bits 0-1).
    t3(Op::MOVE,    0, 12, O::Move,            R::MOVE,    Fmac,    0, 0),
    t3(Op::MR32,    1, 12, O::Move,            R::MR32,    Fmac,    0, 0),
    t3(Op::LQI,     0, 13, O::VectorLoadStep,  R::LQI,     Fmac,    0, 0),
    t3(Op::SQI,     1, 13, O::VectorStoreStep, R::SQI,     Fmac,    0, 0),
    t3(Op::LQD,     2, 13, O::VectorLoadStep,  R::LQI,     Fmac,    0, 0),
    t3(Op::SQD,     3, 13, O::VectorStoreStep, R::SQI,     Fmac,    0, 0),
    t3(Op::DIV,     0, 14, O::Divide,          R::DIV,     Fdiv,    7, 0),
    t3(Op::SQRT,    1, 14, O::Root,            R::SQRT,    Fdiv,    7, 0),
    t3(Op::RSQRT,   2, 14, O::Divide,          R::RSQRT,   Fdiv,   13, 0),
    t3(Op::WAITQ,   3, 14, O::None,            R::WAITQ,   Fdiv,    0, kVuIdle),
    t3(Op::MTIR,    0, 15, O::ToInteger,       R::MTIR,    Fmac,    0, 0),
    t3(Op::MFIR,    1, 15, O::FromInteger,     R::MFIR,    Fmac,    0, 0),
    t3(Op::ILWR,    2, 15, O::IntegerLoadReg,  R::ILW,     Ialu,    4, 0),
    t3(Op::ISWR,    3, 15, O::IntegerStoreReg, R::ISW,     Ialu,    0, 0),
    t3(Op::RNEXT,   0, 16, O::RandomGet,       R::RNEXT,   Fmac,    0, 0),
    t3(Op::RGET,    1, 16, O::RandomGet,       R::RGET,    Fmac,    0, 0),
    t3(Op::RINIT,   2, 16, O::RandomSet,       R::RINIT,   Fmac,    0, 0),
    t3(Op::RXOR,    3, 16, O::RandomSet,       R::RXOR,    Fmac,    0, 0),
    t3(Op::MFP,     0, 25, O::FromP,           R::MFP,     Fmac,    0, 0),
    t3(Op::XTOP,    0, 26, O::Top,             R::XTOP,    Ialu,    0, 0, kVuOnVu1),
    t3(Op::XITOP,   1, 26, O::Top,             R::XTOP,    Ialu,    0, 0),
    t3(Op::XGKICK,  0, 27, O::Kick,            R::XGKICK,  Xgkick,  0, 0, kVuOnVu1),
    t3(Op::ESADD,   0, 28, O::EfuVector,       R::ESADD,   Efu,    11, 0),
    t3(Op::ERSADD,  1, 28, O::EfuVector,       R::ERSADD,  Efu,    18, 0),
    t3(Op::ELENG,   2, 28, O::EfuVector,       R::ERSADD,  Efu,    18, 0),
    t3(Op::ERLENG,  3, 28, O::EfuVector,       R::ERLENG,  Efu,    24, 0),
    t3(Op::EATANxy, 0, 29, O::EfuVector,       R::EATANxy, Efu,    54, 0),
    t3(Op::EATANxz, 1, 29, O::EfuVector,       R::EATANxy, Efu,    54, 0),
    t3(Op::ESUM,    2, 29, O::EfuVector,       R::ESUM,    Efu,    12, 0),
    t3(Op::ESQRT,   0, 30, O::EfuScalar,       R::ESQRT,   Efu,    12, 0),
    t3(Op::ERSQRT,  1, 30, O::EfuScalar,       R::ERSQRT,  Efu,    18, 0),
    t3(Op::ERCPR,   2, 30, O::EfuScalar,       R::ESQRT,   Efu,    12, 0),
    t3(Op::WAITP,   3, 30, O::None,            R::WAITP,   Efu,     0, kVuIdle),
    t3(Op::ESIN,    0, 31, O::EfuScalar,       R::ESIN,    Efu,    29, 0),
    t3(Op::EATAN,   1, 31, O::EfuScalar,       R::EATAN,   Efu,    54, 0),
    t3(Op::EEXP,    2, 31, O::EfuScalar,       R::EEXP,    Efu,    44, 0),
};
// clang-format on

#define VU_MNEMONIC_TEXT(name) #name,
// Expanded from the same list as VuOp, so the text at position i names the enumerator with value
// i, and vuMnemonic can index it directly. This is not the order of kRows: NOP is row 94 but has
// the value 161, because the idle mnemonics end the list. Rows are therefore looked up through
// kRowIndex. A mnemonic added to the list gets its text here by itself, but still needs a row, or
// oneRowPerMnemonic fails.
inline constexpr std::string_view kMnemonics[] = {VU_MNEMONICS(VU_MNEMONIC_TEXT)};
#undef VU_MNEMONIC_TEXT

}  // namespace vutable
