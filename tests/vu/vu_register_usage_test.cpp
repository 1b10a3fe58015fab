/*
 * Checks the usage records that the decoders fill in for the pipeline: which pipe an instruction
 * takes, which VF components and VI registers it reads and writes, and its latency. Each table row
 * pairs an encoded word with the expected record. The single test decodes every row through the
 * VU0 table and then the VU1 table, and compares all ten fields.
 */
#include <gtest/gtest.h>

#include "vu/interp_opcode_table.h"
#include "vu_test_encoder.h"
#include "vu_test_support.h"

namespace {

using namespace enc;

// Expected record, field by field.
struct Usage {
  // Rows are positional, so the member order here is part of the table; members a row leaves out
  // take their zero defaults.
  u8 pipe;
  // src0 holds the fs operand and src1 the ft operand. SQRT reads just ft, so its row leaves src0
  // zero and fills src1. Masks use the dest encoding, from x as 8 down to w as 1.
  u8 dest = 0, destMask = 0, src0 = 0, src0Mask = 0, src1 = 0, src1Mask = 0;
  // Bits 0-15 stand for the VI registers and higher bits for the special ones. A register updated
  // in place, such as the address register of LQD, appears in both sets.
  u32 writes = 0, reads = 0;
  // Nonzero only in the rows that start FDIV or EFU work or load an integer. WAITQ and WAITP carry
  // the pipe number of the unit they wait for, and differ from its real work by having no write
  // and no latency.
  s32 latency = 0;
};

constexpr u32 vi(u32 n) { return 1u << n; }
// These share one word with the VI bits, so a read set can mix both, as FMEQ does with vi(5) |
// kMac.
constexpr u32 kStatus = 1u << 16, kMac = 1u << 17, kClip = 1u << 18, kR = 1u << 20, kIreg = 1u << 21, kQ = 1u << 22,
              kP = 1u << 23;

VURegisterUsage decode(u32 word, bool isUpper, int unit) {
  VUContext& vu = unit == 0 ? vu0Regs : vu1Regs;
  const auto& regs = unit == 0 ? interpOpcodeTable.vu0Regs : interpOpcodeTable.vu1Regs;
  // Cleared first, because every field is compared and one that a decoder leaves alone must read
  // as 0.
  VURegisterUsage u{};
  // The decoder is passed only the record to fill and takes the instruction from the context, so
  // code must be set before the call. Upper words index the table by their low six bits, lower
  // words by their top seven: ADDi, op 34, goes through upper[34].
  vu.code = word;
  (isUpper ? regs.upper[word & 63] : regs.lower[word >> 25])(u);
  return u;
}

struct Case {
  const char* name;
  u32 word;
  bool isUpper;
  Usage want;
};

// Register numbers chosen distinct: fd 7, fs 5, ft 3 (VI fields likewise);
// dest x|z (0xA).
constexpr u32 D = X | Z;
// These repeat the pipe codes as plain numbers, so renumbering the codes in the VU headers makes
// the comparison fail.
constexpr u8 P_NONE = 0, P_FMAC = 1, P_FDIV = 2, P_EFU = 3, P_IALU = 4, P_BRANCH = 5, P_XGKICK = 6;

// Several rows expect something other than the encoded fields suggest. ADDA and the other
// accumulator forms write no VF register, so their destination is empty. OPMULA and OPMSUB use xyz
// although dest encodes x|z. FCOR writes VI1 although the it field says 3. FSOR does not read VI5,
// since the fs field is no register operand there. DIV packs two component codes into dest: 1 for
// fs and 2 for ft make (2 << 2) | 1 = 9, expected as fs.y and ft.z.
const Case kCases[] = {
    {"ADD", ADD(D, 7, 5, 3), true, {P_FMAC, 7, D, 5, D, 3, D}},
    {"MSUB", upper(45, D, 7, 5, 3), true, {P_FMAC, 7, D, 5, D, 3, D}},
    {"MAXy", upper(17, D, 7, 5, 3), true, {P_FMAC, 7, D, 5, D, 3, Y}},
    {"MULw", upper(27, D, 7, 5, 3), true, {P_FMAC, 7, D, 5, D, 3, W}},
    {"ADDi", upper(34, D, 7, 5, 3), true, {P_FMAC, 7, D, 5, D, 0, 0, 0, kIreg}},
    {"MINIi", upper(31, D, 7, 5, 3), true, {P_FMAC, 7, D, 5, D, 0, 0, 0, kIreg}},
    {"MULq", upper(28, D, 7, 5, 3), true, {P_FMAC, 7, D, 5, D, 0, 0, 0, kQ}},
    {"ADDA", upperGroup(0, 10, D, 5, 3), true, {P_FMAC, 0, 0, 5, D, 3, D}},
    {"MULAz", upperGroup(2, 6, D, 5, 3), true, {P_FMAC, 0, 0, 5, D, 3, Z}},
    {"MADDAi", upperGroup(3, 8, D, 5, 3), true, {P_FMAC, 0, 0, 5, D, 0, 0, 0, kIreg}},
    {"SUBAq", upperGroup(0, 9, D, 5, 3), true, {P_FMAC, 0, 0, 5, D, 0, 0, 0, kQ}},
    {"OPMULA", upperGroup(2, 11, D, 5, 3), true, {P_FMAC, 0, 0, 5, XYZ, 3, XYZ}},
    {"OPMSUB", upper(46, D, 7, 5, 3), true, {P_FMAC, 7, XYZ, 5, XYZ, 3, XYZ}},
    {"FTOI4", upperGroup(1, 5, D, 5, 3), true, {P_FMAC, 3, D, 5, D}},
    {"ABS", upperGroup(1, 7, D, 5, 3), true, {P_FMAC, 3, D, 5, D}},
    {"CLIP", upperGroup(3, 7, D, 5, 3), true, {P_FMAC, 0, 0, 5, XYZ, 3, W, kClip, kClip}},
    {"NOP", NOP(), true, {P_NONE}},
    {"upper unassigned", upper(50, D, 7, 5, 3), true, {P_NONE}},

    {"MOVE", MOVE(D, 3, 5), false, {P_FMAC, 3, D, 5, D}},
    {"MOVE to VF0", MOVE(D, 0, 5), false, {P_NONE}},
    // MR32 reads the next component of each one written: x|z -> y|w.
    {"MR32", lowerGroup(1, 12, D, 3, 5), false, {P_FMAC, 3, D, 5, Y | W}},
    {"MR32 w", lowerGroup(1, 12, W, 3, 5), false, {P_FMAC, 3, W, 5, X}},
    {"MFIR", lowerGroup(1, 15, D, 3, 5), false, {P_FMAC, 3, D, 0, 0, 0, 0, 0, vi(5)}},
    {"MTIR fsf z", lowerGroup(0, 15, 2, 3, 5), false, {P_FMAC, 0, 0, 5, Z, 0, 0, vi(3)}},
    {"MFP", lowerGroup(0, 25, D, 3, 5), false, {P_FMAC, 3, D, 0, 0, 0, 0, 0, kP}},
    {"LQ", LQ(D, 3, 5, 1), false, {P_FMAC, 3, D, 0, 0, 0, 0, 0, vi(5)}},
    {"LQD", lowerGroup(2, 13, D, 3, 5), false, {P_FMAC, 3, D, 0, 0, 0, 0, vi(5), vi(5)}},
    {"SQ", SQ(D, 5, 3, 1), false, {P_FMAC, 0, 0, 5, D, 0, 0, 0, vi(3)}},
    {"SQI", lowerGroup(1, 13, D, 3, 5), false, {P_FMAC, 0, 0, 5, D, 0, 0, vi(3), vi(3)}},
    {"RINIT fsf w", lowerGroup(2, 16, 3, 0, 5), false, {P_FMAC, 0, 0, 5, W, 0, 0, kR}},
    {"RXOR", lowerGroup(3, 16, 1, 0, 5), false, {P_FMAC, 0, 0, 5, Y, 0, 0, kR, kR}},
    {"RGET", lowerGroup(1, 16, D, 3, 0), false, {P_FMAC, 3, D, 0, 0, 0, 0, 0, kR}},
    {"RNEXT", lowerGroup(0, 16, D, 3, 0), false, {P_FMAC, 3, D, 0, 0, 0, 0, kR, kR}},
    {"FSOR", lower(0x17, 0, 3, 5, 0), false, {P_FMAC, 0, 0, 0, 0, 0, 0, vi(3), kStatus}},
    {"FSSET", lower(0x15, 0, 3, 5, 0), false, {P_FMAC, 0, 0, 0, 0, 0, 0, kStatus}},
    {"FMEQ", lower(0x18, 0, 3, 5, 0), false, {P_FMAC, 0, 0, 0, 0, 0, 0, vi(3), vi(5) | kMac}},
    {"FCOR", lower(0x13, 0, 3, 5, 0), false, {P_FMAC, 0, 0, 0, 0, 0, 0, vi(1), kClip}},
    {"FCSET", FCSET(0x123), false, {P_FMAC, 0, 0, 0, 0, 0, 0, kClip}},
    {"FCGET", lower(0x1C, 0, 3, 5, 0), false, {P_FMAC, 0, 0, 0, 0, 0, 0, vi(3), kClip}},

    {"DIV y/z", DIV(5, 1, 3, 2), false, {P_FDIV, 0, 0, 5, Y, 3, Z, kQ, 0, 7}},
    {"SQRT w", lowerGroup(1, 14, 3 << 2, 3, 5), false, {P_FDIV, 0, 0, 0, 0, 3, W, kQ, 0, 7}},
    {"RSQRT", lowerGroup(2, 14, (1 << 2) | 2, 3, 5), false, {P_FDIV, 0, 0, 5, Z, 3, Y, kQ, 0, 13}},
    {"WAITQ", WAITQ(), false, {P_FDIV}},
    {"ESADD", lowerGroup(0, 28, D, 0, 5), false, {P_EFU, 0, 0, 5, D, 0, 0, kP, 0, 11}},
    {"ERSADD", lowerGroup(1, 28, D, 0, 5), false, {P_EFU, 0, 0, 5, D, 0, 0, kP, 0, 18}},
    {"ELENG", lowerGroup(2, 28, D, 0, 5), false, {P_EFU, 0, 0, 5, D, 0, 0, kP, 0, 18}},
    {"ERLENG", lowerGroup(3, 28, D, 0, 5), false, {P_EFU, 0, 0, 5, D, 0, 0, kP, 0, 24}},
    {"EATANxy", lowerGroup(0, 29, D, 0, 5), false, {P_EFU, 0, 0, 5, D, 0, 0, kP, 0, 54}},
    {"EATANxz", lowerGroup(1, 29, D, 0, 5), false, {P_EFU, 0, 0, 5, D, 0, 0, kP, 0, 54}},
    {"ESUM", lowerGroup(2, 29, D, 0, 5), false, {P_EFU, 0, 0, 5, D, 0, 0, kP, 0, 12}},
    {"ESQRT", lowerGroup(0, 30, 1, 0, 5), false, {P_EFU, 0, 0, 5, Y, 0, 0, kP, 0, 12}},
    {"ERSQRT", lowerGroup(1, 30, 2, 0, 5), false, {P_EFU, 0, 0, 5, Z, 0, 0, kP, 0, 18}},
    {"ERCPR", lowerGroup(2, 30, 3, 0, 5), false, {P_EFU, 0, 0, 5, W, 0, 0, kP, 0, 12}},
    {"WAITP", WAITP(), false, {P_EFU}},
    {"ESIN", ESIN(5, 0), false, {P_EFU, 0, 0, 5, X, 0, 0, kP, 0, 29}},
    {"EATAN", lowerGroup(1, 31, 0, 0, 5), false, {P_EFU, 0, 0, 5, X, 0, 0, kP, 0, 54}},
    {"EEXP", lowerGroup(2, 31, 0, 0, 5), false, {P_EFU, 0, 0, 5, X, 0, 0, kP, 0, 44}},

    {"IADD", IADD(7, 5, 3), false, {P_IALU, 0, 0, 0, 0, 0, 0, vi(7), vi(5) | vi(3)}},
    // VI fields use their low four bits: 21 is VI5, 19 is VI3.
    {"IOR high fields", lowerFunct(53, 0, 19, 21, 7), false, {P_IALU, 0, 0, 0, 0, 0, 0, vi(7), vi(5) | vi(3)}},
    {"ISUBIU", lower(0x09, 0, 3, 5, 0x7FF), false, {P_IALU, 0, 0, 0, 0, 0, 0, vi(3), vi(5)}},
    {"ILW", ILW(X, 3, 5, 2), false, {P_IALU, 0, 0, 0, 0, 0, 0, vi(3), vi(5), 4}},
    {"ILWR", lowerGroup(2, 15, X, 3, 5), false, {P_IALU, 0, 0, 0, 0, 0, 0, vi(3), vi(5), 4}},
    {"ISWR", lowerGroup(3, 15, X, 3, 5), false, {P_IALU, 0, 0, 0, 0, 0, 0, 0, vi(5) | vi(3)}},
    {"XITOP", XITOP(3), false, {P_IALU, 0, 0, 0, 0, 0, 0, vi(3)}},
    {"B", B(4), false, {P_BRANCH}},
    {"BAL", BAL(3, 4), false, {P_BRANCH, 0, 0, 0, 0, 0, 0, vi(3)}},
    {"JR", JR(5), false, {P_BRANCH, 0, 0, 0, 0, 0, 0, 0, vi(5)}},
    {"IBGEZ", lower(0x2F, 0, 3, 5, 4), false, {P_BRANCH, 0, 0, 0, 0, 0, 0, 0, vi(5)}},
    {"IBNE", IBNE(3, 5, 4), false, {P_BRANCH, 0, 0, 0, 0, 0, 0, 0, vi(5) | vi(3)}},
    {"JALR", JALR(3, 5), false, {P_BRANCH, 0, 0, 0, 0, 0, 0, vi(3), vi(5)}},
    {"XGKICK", XGKICK(5), false, {P_XGKICK, 0, 0, 0, 0, 0, 0, 0, vi(5)}},
    {"lower unassigned", lower(0x30, D, 3, 5, 0), false, {P_NONE}},
};

TEST(VuRegisterUsage, DecodersOfBothUnitsGiveTheTableRecord) {
  vutest::resetUnits();
  for (const Case& c : kCases) {
    for (int unit = 0; unit < 2; ++unit) {
      // Names the unit as well as the row, since a decoder can be right in one table and wrong in
      // the other.
      SCOPED_TRACE(std::string(c.name) + (unit ? " VU1" : " VU0"));
      const VURegisterUsage u = decode(c.word, c.isUpper, unit);
      EXPECT_EQ(u.pipe, c.want.pipe);
      EXPECT_EQ(u.vfDest, c.want.dest);
      EXPECT_EQ(u.vfDestMask, c.want.destMask);
      EXPECT_EQ(u.vfSrc0, c.want.src0);
      EXPECT_EQ(u.vfSrc0Mask, c.want.src0Mask);
      EXPECT_EQ(u.vfSrc1, c.want.src1);
      EXPECT_EQ(u.vfSrc1Mask, c.want.src1Mask);
      EXPECT_EQ(u.viWriteSet, c.want.writes);
      EXPECT_EQ(u.viReadSet, c.want.reads);
      EXPECT_EQ(u.latency, c.want.latency);
    }
  }
}

}  // namespace
