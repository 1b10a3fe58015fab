/*
 * Runs single instruction handlers of both vector units without the interpreter loop. Each test
 * puts operands into a unit's registers, stores an encoded word in that unit's `code`, calls the
 * handler, and compares registers, flags and memory as raw bits where rounding or sign matters.
 * Both units are global state, so steps within a test build on earlier ones, and table-driven
 * tests whose cases would disturb each other call `resetUnits` first. Flags and results exist in a
 * working copy (`statusFlag`, `pendingP`) and a program-visible one (`VI[REG_...]`), and the tests
 * set whichever copy the handler reads.
 */
#include <gtest/gtest.h>

#include "vu/ee_state.h"
#include "vu/interp_handlers.h"
#include "vu_test_support.h"

namespace {

using namespace enc;
using vutest::bits;
using vutest::setVector;

// Handlers take no arguments and decode their operands from the unit's `code`, so `exec` must
// store the word before the call. Only the handler of the chosen unit runs; the other pointer may
// be null when `unit` is fixed.
class InterpHandlers : public vutest::VuModeTest {
 protected:
  // Runs the handler of `unit` for `word`.
  static void exec(int unit, void (*vu0)(), void (*vu1)(), u32 word) {
    (unit == 0 ? vu0Regs : vu1Regs).code = word;
    (unit == 0 ? vu0 : vu1)();
  }
};

// One single-component operation on x, run on one unit. The two clamp switches are separate
// because a case can depend on the other unit's mode.
struct ArithCase {
  const char* what;
  void (*vu0)();
  void (*vu1)();
  // Raw bits for VF1.x, VF2.x and ACC.x; operations that do not accumulate ignore `acc`.
  u32 a, b, acc;
  bool vu0Clamp, vu1Clamp;
  int unit;
  u32 want;
  u32 wantMacX;  // x's Z, S, U, O as bits 0-3
};

// A compact numbering for the table only. The test spreads these bits to their real places in the
// MAC flag.
constexpr u32 Zb = 1, Sb = 2, Ub = 4, Ob = 8;

// The operands are picked so that a wrong rounding step shows. In the first case 0x33C00000 is
// 0.75 of a unit in the last place of 1.0, so rounding to nearest would give 0x3F800001. For MADD,
// (1 + 2^-12)^2 - 1 is 2^-11 + 2^-24, which is 0x3A000400; rounding the product first would lose
// the 2^-24 and give 0x3A000000. The overflow case multiplies 2^100 by itself and expects no O
// bit, and the small product, -2^-128, expects Z and S but no U.
const ArithCase kArith[] = {
    {"ADD rounds toward zero", vu0OpADD, vu1OpADD, 0x3F800000, 0x33C00000, 0, false, false, 0, 0x3F800000, 0},
    {"ADD below the largest value", vu0OpADD, vu1OpADD, 0x7F7FFFFF, 0xBF800000, 0, false, false, 1, 0x7F7FFFFE, 0},
    {"MUL overflow stays finite", vu0OpMUL, vu1OpMUL, 0x71800000, 0x71800000, 0, false, false, 0, 0x7F7FFFFF, 0},
    {"MADD rounds once", vu0OpMADD, vu1OpMADD, 0x3F800800, 0x3F800800, 0xBF800000, false, false, 1, 0x3A000400, 0},
    {"MSUB rounds once", vu0OpMSUB, vu1OpMSUB, 0x3F800800, 0x3F800800, 0x3F800000, false, false, 0, 0xBA000400, Sb},
    {"denormal operand reads as -0", vu0OpMUL, vu1OpMUL, 0x80000001, 0x3F800000, 0, false, false, 0, 0x80000000,
     Zb | Sb},
    {"product below the normal range", vu0OpMUL, vu1OpMUL, 0x1F800000, 0x9F800000, 0, false, false, 1, 0x80000000,
     Zb | Sb},
    {"VU0 keeps an infinity unclamped", vu0OpADD, vu1OpADD, 0x7F800000, 0x3F800000, 0, false, true, 0, 0x7F800000, Ob},
    {"VU1 clamps the result by its own mode", vu0OpADD, vu1OpADD, 0x7F800000, 0x3F800000, 0, false, true, 1, 0x7F7FFFFF,
     Ob},
    {"VU0's mode clamps operands of VU1", vu0OpADD, vu1OpADD, 0x7F800000, 0, 0, true, false, 1, 0x7F7FFFFF, 0},
    {"SUB to zero", vu0OpSUB, vu1OpSUB, 0x40400000, 0x40400000, 0, false, false, 0, 0x00000000, Zb},
};

// Keyed on the VU0 handler, which every row carries even when it runs on VU1. Any handler not
// listed falls through to 45, so a new operation in `kArith` needs its own line here.
u32 opcodeOf(void (*vu0)()) {
  if (vu0 == vu0OpADD) return 40;
  if (vu0 == vu0OpMADD) return 41;
  if (vu0 == vu0OpMUL) return 42;
  if (vu0 == vu0OpSUB) return 44;
  return 45;  // MSUB
}

TEST_F(InterpHandlers, ArithmeticRoundsAndFlagsLikeTheUnit) {
  for (const ArithCase& c : kArith) {
    SCOPED_TRACE(c.what);
    vutest::resetUnits();
    vuSettings.vu0ClampOverflow = c.vu0Clamp;
    vuSettings.vu1ClampOverflow = c.vu1Clamp;
    VUContext& vu = c.unit == 0 ? vu0Regs : vu1Regs;
    vu.VF[1].UL[0] = c.a;
    vu.VF[2].UL[0] = c.b;
    vu.ACC.UL[0] = c.acc;
    // Only x is selected, with fd = VF3, fs = VF1 and ft = VF2.
    exec(c.unit, c.vu0, c.vu1, upper(opcodeOf(c.vu0), X, 3, 1, 2));
    EXPECT_EQ(vu.VF[3].UL[0], c.want);
    u32 mac = 0;
    // Each flag has a group of four bits in the MAC flag, with x as the top bit of the group. Bit
    // b therefore moves to 8 << 4b: Zb | Sb becomes 0x0008 | 0x0080 = 0x0088. The whole register
    // is compared, so the unselected components must have no bits set.
    for (u32 b = 0; b < 4; ++b)
      if (c.wantMacX & (1u << b)) mac |= 8u << (4 * b);
    EXPECT_EQ(vu.macFlag, mac);
  }
}

TEST_F(InterpHandlers, ArithmeticDestinationsAndMasks) {
  VUContext& vu = vu0Regs;
  // fd = 0: VF0 stays, the flags follow the computed value.
  setVector(vu, 1, 1.0f, 2, 3, 4);
  // x sums to 1 + -1 = 0 while y, z and w give 4, 6 and 8, so only x's zero bit is expected.
  setVector(vu, 2, -1.0f, 2, 3, 4);
  exec(0, vu0OpADD, vu1OpADD, ADD(XYZW, 0, 1, 2));
  EXPECT_EQ(vu.VF[0].F[0], 0.0f);
  EXPECT_EQ(vu.VF[0].F[3], 1.0f);
  EXPECT_EQ(vu.macFlag, 0x0008u);
  EXPECT_EQ(vu.statusFlag, 0x001u);
  // ADDx with fd = ft uses the old ft.x in every component.
  setVector(vu, 3, 10, 20, 30, 40);
  // The sums are 1, 2, 3 and 4 plus the old 10. A handler that stored x before reading the
  // broadcast value again would add 11 to y and give 13 instead of 12.
  exec(0, vu0OpADDx, vu1OpADDx, ADDbc(bx, XYZW, 3, 1, 3));
  EXPECT_EQ(vu.VF[3].F[0], 11.0f);
  EXPECT_EQ(vu.VF[3].F[1], 12.0f);
  EXPECT_EQ(vu.VF[3].F[3], 14.0f);
  // A masked-off component keeps its value and loses its MAC bits.
  vu.macFlag = 0xFFFF;
  setVector(vu, 4, 7, 7, 7, 7);
  exec(0, vu0OpSUB, vu1OpSUB, SUB(X, 4, 1, 1));
  EXPECT_EQ(vu.VF[4].F[0], 0.0f);
  EXPECT_EQ(vu.VF[4].F[1], 7.0f);
  EXPECT_EQ(vu.macFlag, 0x0008u);
  EXPECT_EQ(vu.statusFlag, 0x001u);
  // The i and q forms, and the accumulator forms.
  vu.VI[REG_I].F = 3.0f;
  vu.VI[REG_Q].F = 0.5f;
  exec(0, vu0OpMULi, vu1OpMULi, MULi(XYZW, 5, 1));
  EXPECT_EQ(vu.VF[5].F[1], 6.0f);
  exec(0, vu0OpADDq, vu1OpADDq, ADDq(XYZW, 5, 1));
  EXPECT_EQ(vu.VF[5].F[2], 3.5f);
  // The broadcast is VF2.w = 4, so ACC.x is 1 * 4 and ACC.z is 3 * 4.
  exec(0, vu0OpMULAw, vu1OpMULAw, upperGroup(bw, 6, XYZW, 1, 2));
  EXPECT_EQ(vu.ACC.F[0], 4.0f);
  EXPECT_EQ(vu.ACC.F[2], 12.0f);
}

// An ordinary float comparison fails on these inputs: it treats -0 and +0 as equal and cannot
// order a NaN. Here -0 ranks below +0, and a NaN pattern ranks beyond the largest finite value of
// its sign. For two negatives the larger unsigned pattern is the smaller number, as with -1
// (0xBF800000) and -2 (0xC0000000).
TEST_F(InterpHandlers, MaxMiniOrderByBitPattern) {
  const struct {
    bool max;
    u32 s, t, want;
  } cases[] = {
      {true, 0x80000000, 0x00000000, 0x00000000}, {false, 0x80000000, 0x00000000, 0x80000000},
      {true, 0xBF800000, 0xC0000000, 0xBF800000}, {false, 0xBF800000, 0xC0000000, 0xC0000000},
      {true, 0x7FC00000, 0x7F7FFFFF, 0x7FC00000}, {false, 0xFFC00000, 0xFF7FFFFF, 0xFFC00000},
      {true, 0x3F800000, 0x40000000, 0x40000000},
  };
  VUContext& vu = vu1Regs;
  for (const auto& c : cases) {
    vu.VF[1].UL[0] = c.s;
    vu.VF[2].UL[0] = c.t;
    exec(1, c.max ? vu0OpMAX : vu0OpMINI, c.max ? vu1OpMAX : vu1OpMINI, upper(c.max ? 43 : 47, X, 3, 1, 2));
    EXPECT_EQ(vu.VF[3].UL[0], c.want) << std::hex << c.s << " " << c.t;
  }
  // fd = 0 changes nothing, flags included.
  vu.macFlag = 0x1234;
  exec(1, vu0OpMAX, vu1OpMAX, upper(43, XYZW, 0, 1, 2));
  EXPECT_EQ(vu.VF[0].F[3], 1.0f);
  EXPECT_EQ(vu.macFlag, 0x1234u);
}

// Conversion to integer truncates, so -1.9 gives -1, and saturates: 2^31 and the positive NaN give
// 0x7FFFFFFF, a value below -2^31 gives 0x80000000. The suffix is the number of fraction bits, so
// FTOI4 turns 1.5 into 1.5 * 16 = 24. ITOF0 truncates as well: 0x7FFFFFFF becomes 0x4EFFFFFF,
// where rounding to nearest would give 2^31.
TEST_F(InterpHandlers, FixedPointConversions) {
  const struct {
    void (*vu0)();
    u32 sub, group;  // second-level opcode
    u32 in, want;
  } cases[] = {
      {vu0OpFTOI0, 5, 0, bits(-1.9f), 0xFFFFFFFF}, {vu0OpFTOI0, 5, 0, 0x4EFFFFFF, 2147483520u},
      {vu0OpFTOI0, 5, 0, 0x4F000000, 0x7FFFFFFF},  {vu0OpFTOI0, 5, 0, 0xCF32D05E, 0x80000000},
      {vu0OpFTOI0, 5, 0, 0x7FC00000, 0x7FFFFFFF},  {vu0OpFTOI4, 5, 1, bits(1.5f), 24},
      {vu0OpITOF0, 4, 0, 0x7FFFFFFF, 0x4EFFFFFF},  {vu0OpITOF4, 4, 1, 24, bits(1.5f)},
      {vu0OpITOF15, 4, 3, 0x8000, bits(1.0f)},     {vu0OpITOF12, 4, 2, 0xFFFFF000, bits(-1.0f)},
  };
  VUContext& vu = vu0Regs;
  for (const auto& c : cases) {
    vu.VF[1].UL[1] = c.in;
    exec(0, c.vu0, nullptr, upperGroup(c.group, c.sub, Y, 1, 2));
    EXPECT_EQ(vu.VF[2].UL[1], c.want) << std::hex << c.in;
  }
  // ABS works on the sign bit, so -0 must become +0.
  vu.VF[1].UL[0] = 0x80000000;
  exec(0, vu0OpABS, nullptr, upperGroup(1, 7, X, 1, 2));
  EXPECT_EQ(vu.VF[2].UL[0], 0u);
  exec(0, vu0OpABS, nullptr, upperGroup(1, 7, XYZW, 1, 0));
  EXPECT_EQ(vu.VF[0].F[3], 1.0f);
}

TEST_F(InterpHandlers, ClipJudgesAgainstTheWComponent) {
  VUContext& vu = vu1Regs;
  setVector(vu, 1, 2.0f, -2.0f, 0.5f, 99.0f);
  setVector(vu, 2, 0, 0, 0, 1.0f);
  // All history bits are set so that the shift is visible. The old flags move up by six and are
  // cut to 24 bits, leaving 0xFFFFC0. Against the limit 1.0 from ft.w, x = 2 sets bit 0 and y = -2
  // sets bit 3, giving 0xFFFFC9. The 99 in fs.w is not judged.
  vu.clipFlag = 0x00FFFFFF;
  exec(1, vu0OpCLIP, vu1OpCLIP, CLIP(1, 2));
  EXPECT_EQ(vu.clipFlag, 0x00FFFFC9u);
  // A w of 0 gives the limit 0x007FFFFF.
  vu.VF[2].UL[3] = 0;
  vu.clipFlag = 0;
  setVector(vu, 1, 0, 0, 0, 0);
  vu.VF[1].UL[0] = 0x00800000;
  exec(1, vu0OpCLIP, vu1OpCLIP, CLIP(1, 2));
  EXPECT_EQ(vu.clipFlag, 0x1u);
  // A denormal does not exceed the limit, so no new bit is set and the previous result 0x1 only
  // shifts to 0x40.
  vu.VF[1].UL[0] = 0x00000001;
  exec(1, vu0OpCLIP, vu1OpCLIP, CLIP(1, 2));
  EXPECT_EQ(vu.clipFlag, 0x40u);
}

TEST_F(InterpHandlers, OuterProduct) {
  VUContext& vu = vu0Regs;
  setVector(vu, 1, 1, 2, 3, 0);
  setVector(vu, 2, 4, 5, 6, 0);
  vu.ACC.F[3] = 7.0f;
  // The instruction covers x, y and z only, so this w bit must survive even with all four
  // components selected. The status zero bit below comes from it, since none of the three products
  // is zero.
  vu.macFlag = 0x0001;  // w zero bit from an earlier instruction
  exec(0, vu0OpOPMULA, vu1OpOPMULA, upperGroup(2, 11, XYZW, 1, 2));
  EXPECT_EQ(vu.ACC.F[0], 12.0f);  // y*z
  EXPECT_EQ(vu.ACC.F[1], 12.0f);  // z*x
  EXPECT_EQ(vu.ACC.F[2], 5.0f);   // x*y
  EXPECT_EQ(vu.ACC.F[3], 7.0f);
  EXPECT_EQ(vu.macFlag, 0x0001u);
  EXPECT_EQ(vu.statusFlag, 0x001u);
  // OPMSUB with fd = fs equals a distinct fd.
  exec(0, vu0OpOPMSUB, vu1OpOPMSUB, upper(46, XYZW, 3, 1, 2));
  // With fd = fs, all source components must be read before any is written. If x were stored first
  // as 12 - 2 * 6 = 0, z would become 5 - 0 * 5 = 5 instead of 5 - 1 * 5 = 0.
  exec(0, vu0OpOPMSUB, vu1OpOPMSUB, upper(46, XYZW, 1, 1, 2));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(vu.VF[1].F[k], vu.VF[3].F[k]);
  EXPECT_EQ(vu.VF[3].F[0], 0.0f);
}

TEST_F(InterpHandlers, IntegerInstructions) {
  VUContext& vu = vu0Regs;
  vu.VI[1].UL = 0xFFFF;
  vu.VI[2].UL = 3;
  exec(0, vu0OpIADD, vu1OpIADD, IADD(0, 1, 2));
  EXPECT_EQ(vu.VI[0].UL, 0u);
  EXPECT_EQ(vu.viBackupCycles, 0u);  // nothing recorded for VI0
  exec(0, vu0OpIADD, vu1OpIADD, IADD(3, 1, 2));
  EXPECT_EQ(vu.VI[3].UL, 2u);  // wraps at 16 bits
  // A write to an integer register records its number, its old value and a two-cycle lifetime for
  // that old value.
  EXPECT_EQ(vu.viRegNumber, 3u);
  EXPECT_EQ(vu.viOldValue, 0u);
  EXPECT_EQ(vu.viBackupCycles, 2u);
  // The five-bit immediate is signed, so 0x10 means -16 and 3 - 16 wraps to 0xFFF3.
  exec(0, vu0OpIADDI, vu1OpIADDI, IADDI(4, 2, 0x10));
  EXPECT_EQ(vu.VI[4].UL, 0xFFF3u);  // 3 - 16
  // The 15-bit immediate is split: 0xF in the destination field and 0x7FF in the low bits join to
  // 0x7FFF. It is unsigned here, and the result is 0x8004.
  exec(0, vu0OpISUBIU, vu1OpISUBIU, lower(0x09, 0xF, 5, 2, 0x7FF));
  EXPECT_EQ(vu.VI[5].UL, static_cast<u32>((3 - 0x7FFF) & 0xFFFF));
  vu.VI[6].UL = 0xABCD0000;  // the upper half of the slot's word is left alone
  exec(0, vu0OpIOR, vu1OpIOR, lowerFunct(53, 0, 2, 1, 6));
  EXPECT_EQ(vu.VI[6].UL, 0xABCDFFFFu);
}

TEST_F(InterpHandlers, FlagInstructions) {
  VUContext& vu = vu1Regs;
  // The testing instructions read the visible flag registers, while FSSET further down writes the
  // working `statusFlag`.
  vu.VI[REG_STATUS_FLAG].UL = 0x0C3;
  exec(1, vu0OpFSEQ, vu1OpFSEQ, lower(0x14, 0, 1, 0, 0x0C3));
  EXPECT_EQ(vu.VI[1].UL, 1u);
  exec(1, vu0OpFSAND, vu1OpFSAND, FSAND(2, 0x803));
  EXPECT_EQ(vu.VI[2].UL, 0x003u);
  vu.statusFlag = 0x015;
  // Only the upper six bits come from the immediate. The low six keep their old value, so 0x015
  // becomes 0xFC0 | 0x15 = 0xFD5.
  exec(1, vu0OpFSSET, vu1OpFSSET, lower(0x15, 1, 0, 0, 0x7FF));  // imm12 0xFFF
  EXPECT_EQ(vu.statusFlag, 0xFD5u);
  vu.VI[REG_CLIP_FLAG].UL = 0;
  // FCOR yields 1 only when flags OR immediate fill all 24 bits; here the immediate does so alone.
  exec(1, vu0OpFCOR, vu1OpFCOR, 0x13u << 25 | 0xFFFFFF);
  EXPECT_EQ(vu.VI[1].UL, 1u);
  vu.VI[REG_CLIP_FLAG].UL = 0xFFFFFF;
  // The zero mask selects nothing, so the result is 0 although every clip flag is set.
  exec(1, vu0OpFCAND, vu1OpFCAND, 0x12u << 25);
  EXPECT_EQ(vu.VI[1].UL, 0u);
  exec(1, vu0OpFCGET, vu1OpFCGET, lower(0x1C, 0, 7, 0, 0));
  EXPECT_EQ(vu.VI[7].UL, 0xFFFu);
  vu.VI[REG_MAC_FLAG].UL = 0x00F0;
  vu.VI[8].UL = 0x00FF;
  exec(1, vu0OpFMEQ, vu1OpFMEQ, lower(0x18, 0, 9, 8, 0));
  EXPECT_EQ(vu.VI[9].UL, 0u);
  exec(1, vu0OpFMAND, vu1OpFMAND, FMAND(9, 8));
  EXPECT_EQ(vu.VI[9].UL, 0x00F0u);
}

TEST_F(InterpHandlers, RandomNumbers) {
  VUContext& vu = vu0Regs;
  vu.VF[1].UL[2] = 0xFFFFFFFF;
  // The source is the z component, field value 2. Only its low 23 bits enter R, under the fixed
  // upper bits 0x3F800000.
  exec(0, vu0OpRINIT, vu1OpRINIT, lowerGroup(2, 16, 2, 0, 1));
  EXPECT_EQ(vu.VI[REG_R].UL, 0x3FFFFFFFu);
  vu.VI[REG_R].UL = 0x3F800010;
  exec(0, vu0OpRNEXT, vu1OpRNEXT, lowerGroup(0, 16, XYZW, 0, 0));  // ft = 0
  EXPECT_EQ(vu.VI[REG_R].UL, 0x3F800010u);
  // The step shifts the low 23 bits left and feeds in a new bit 0: 0x10 becomes 0x20 | 1 = 0x21.
  exec(0, vu0OpRNEXT, vu1OpRNEXT, lowerGroup(0, 16, Y, 4, 0));
  EXPECT_EQ(vu.VI[REG_R].UL, 0x3F800021u);
  EXPECT_EQ(vu.VF[4].UL[1], 0x3F800021u);
  EXPECT_EQ(vu.VF[4].UL[0], 0u);
  vu.VF[1].UL[0] = 0x00000021;
  // XOR of 0x21 with itself clears the low bits, but the fixed upper bits stay.
  exec(0, vu0OpRXOR, vu1OpRXOR, lowerGroup(3, 16, 0, 0, 1));
  EXPECT_EQ(vu.VI[REG_R].UL, 0x3F800000u);
}

TEST_F(InterpHandlers, VifTopRegisters) {
  vuEeHardware.vif1.TOP.value = 0x234;
  vuEeHardware.vif1.ITOP.value = 0x278;
  exec(1, vu0OpXITOP, vu1OpXITOP, XITOP(3));
  EXPECT_EQ(vu1Regs.VI[3].UL, 0x278u);
  vu1Regs.code = XTOP(4);
  vu1OpXTOP();
  EXPECT_EQ(vu1Regs.VI[4].UL, 0x234u);
  // The 9 proves that VU0 really writes the register, and the zero that it does not take VIF1's
  // ITOP.
  vu0Regs.VI[3].UL = 9;
  exec(0, vu0OpXITOP, vu1OpXITOP, XITOP(3));
  EXPECT_EQ(vu0Regs.VI[3].UL, 0u);
}

// Branch handlers: TPC holds the delay slot's byte address while they run.
TEST_F(InterpHandlers, BranchTargetsAndLinks) {
  // Targets are TPC plus eight times the signed immediate, wrapped to the unit's program memory. B
  // -2 at address 0 gives 8 - 16 = -8, which is 0xFF8 on VU0 and 0x3FF8 on VU1. Links count pairs
  // of eight bytes: (0x108 + 8) / 8 = 0x22. In a delay slot the link follows the first branch's
  // target instead: (0x200 + 8) / 8 = 0x41.
  const struct {
    const char* what;
    int unit;
    u32 pc;      // byte address of the branch pair
    u32 branch;  // branch state before (1: in a taken branch's delay slot)
    u32 word;
    u32 wantTarget;
    u32 wantLink;  // VI3 afterwards
  } cases[] = {
      {"B -1 targets itself", 1, 0x100, 0, B(0x7FF), 0x100, 0},
      {"VU0 wraps below zero", 0, 0x000, 0, B(0x7FE), 0xFF8, 0},
      {"VU1 wraps below zero", 1, 0x000, 0, B(0x7FE), 0x3FF8, 0},
      {"BAL links the pair after the delay slot", 1, 0x100, 0, BAL(3, 4), 0x128, 0x22},
      {"BAL in a delay slot links after the first target", 1, 0x100, 1, BAL(3, 4), 0x128, 0x41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vutest::resetUnits();
    VUContext& vu = c.unit == 0 ? vu0Regs : vu1Regs;
    vu.VI[REG_TPC].UL = c.pc + 8;
    vu.branch = c.branch;
    vu.branchTarget = 0x200;
    // The handler is chosen by comparing the whole word, so a BAL row with other operands would
    // run the B handler.
    exec(c.unit, c.word == BAL(3, 4) ? vu0OpBAL : vu0OpB, c.word == BAL(3, 4) ? vu1OpBAL : vu1OpB, c.word);
    // A branch in a taken branch's delay slot must not overwrite the first target; it goes to the
    // separate delay fields.
    EXPECT_EQ(c.branch == 1 ? vu.delayBranchTarget : vu.branchTarget, c.wantTarget);
    EXPECT_EQ(c.branch == 1 ? vu.takeDelayBranch : vu.branch, c.branch == 1 ? 1u : 2u);
    EXPECT_EQ(vu.VI[3].UL, c.wantLink);
  }
}

TEST_F(InterpHandlers, JumpsAndConditions) {
  VUContext& vu = vu1Regs;
  vu.VI[REG_TPC].UL = 0x108;
  vu.VI[7].UL = 0x40;
  // Link and source are the same register, so the target 0x40 * 8 = 0x200 must be read before the
  // link 0x22 is stored.
  exec(1, vu0OpJALR, vu1OpJALR, JALR(7, 7));
  EXPECT_EQ(vu.branchTarget, 0x200u);  // the old VI7
  EXPECT_EQ(vu.VI[7].UL, 0x22u);

  // The comparisons with zero are signed 16-bit: 0x8000 counts as negative, and 0xFFFF is -1, not
  // a large positive number.
  const struct {
    void (*vu1)();
    u32 op7;
    u16 s, t;
    bool taken;
  } cases[] = {
      {vu1OpIBLTZ, 0x2C, 0x8000, 0, true},  {vu1OpIBLTZ, 0x2C, 0, 0, false}, {vu1OpIBGTZ, 0x2D, 1, 0, true},
      {vu1OpIBGTZ, 0x2D, 0xFFFF, 0, false}, {vu1OpIBLEZ, 0x2E, 0, 0, true},  {vu1OpIBGEZ, 0x2F, 0x7FFF, 0, true},
      {vu1OpIBEQ, 0x28, 5, 5, true},        {vu1OpIBNE, 0x29, 5, 5, false},
  };
  for (const auto& c : cases) {
    // Without the reset, a case that is not taken would still see the 2 left in `branch` by a
    // taken one.
    vutest::resetUnits();
    vu.VI[REG_TPC].UL = 0x108;
    vu.VI[5].UL = c.s;
    vu.VI[6].UL = c.t;
    vu.code = lower(c.op7, 0, 6, 5, 2);
    c.vu1();
    EXPECT_EQ(vu.branch, c.taken ? 2u : 0u) << std::hex << c.op7 << " " << c.s;
    if (c.taken) EXPECT_EQ(vu.branchTarget, 0x118u);
  }
}

TEST_F(InterpHandlers, Vu0DataAddressingAndTheVu1RegisterWindow) {
  VUContext& vu = vu0Regs;
  setVector(vu1Regs, 0, 0, 0, 0, 1.0f);
  vu1Regs.VI[1].UL = 0xBEEF;
  vu1Regs.VI[31].UL = 0x1234;
  vu.mem[0] = 0x5A;
  // Addresses count quadwords. Those with bit 0x400 set reach VU1's registers, VF from 0x400 and
  // VI from 0x420; the others wrap within VU0's 256 quadwords. For the repeating case, 0x4C0 - 31
  // = 0x4A1, whose low six bits are 0x21, the slot of VI1. In the last case 0 - 1 becomes 0xFFFF,
  // which has bit 0x400 set and ends in 0x3F, the slot of VI31.
  const struct {
    const char* what;
    u32 base, imm;
    u32 wantX, wantW;
  } cases[] = {
      {"0x400 is VU1's VF0", 0x400, 0, 0, bits(1.0f)},
      {"0x421 is VU1's VI1 slot", 0x421, 0, 0xBEEF, 0},
      {"the window repeats every 64 quadwords", 0x4C0, 0x7E1, 0xBEEF, 0},  // 0x4C0 - 31
      {"0x100 wraps to address 0", 0x100, 0, 0x5A, 0},
      {"0 - 1 reaches VU1's VI31 slot", 0, 0x7FF, 0x1234, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vu.VI[2].UL = c.base;
    exec(0, vu0OpLQ, vu1OpLQ, LQ(XYZW, 5, 2, c.imm));
    EXPECT_EQ(vu.VF[5].UL[0], c.wantX);
    EXPECT_EQ(vu.VF[5].UL[3], c.wantW);
  }
  // A store through the window overwrites a whole VI slot of VU1.
  setVector(vu, 6, 0, 0, 0, 0);
  vu.VF[6].UL[0] = 7;
  vu.VF[6].UL[1] = 8;
  vu.VI[3].UL = 0x421;
  exec(0, vu0OpSQ, vu1OpSQ, SQ(XYZW, 6, 3, 0));
  EXPECT_EQ(vu1Regs.VI[1].UL, 7u);
  EXPECT_EQ(vu1Regs.VI[1].reserved[0], 8u);
}

TEST_F(InterpHandlers, LoadsStoresAndMoves) {
  VUContext& vu = vu1Regs;
  u32* mem = reinterpret_cast<u32*>(vu.mem);
  // 0x3FF is the last of VU1's 1024 quadwords, where an address of -1 must land after wrapping.
  mem[0x3FF * 4 + 0] = 0x11;
  // LQ from 0 - 1 reads VU1's last quadword.
  exec(1, vu0OpLQ, vu1OpLQ, LQ(X, 5, 0, 0x7FF));
  EXPECT_EQ(vu.VF[5].UL[0], 0x11u);
  // LQD from VI = 0: VI becomes 0xFFFF and the load uses it (wrapping).
  vu.VI[2].UL = 0;
  exec(1, vu0OpLQD, vu1OpLQD, lowerGroup(2, 13, X, 6, 2));
  EXPECT_EQ(vu.VI[2].UL, 0xFFFFu);
  EXPECT_EQ(vu.VF[6].UL[0], 0x11u);
  EXPECT_EQ(vu.viRegNumber, 2u);
  EXPECT_EQ(vu.viOldValue, 0u);
  // LQI with ft = 0 loads nothing and still increments; base field 16 is VI0.
  exec(1, vu0OpLQI, vu1OpLQI, lowerGroup(0, 13, X, 0, 2));
  EXPECT_EQ(vu.VI[2].UL, 0u);
  // Only the low four bits of the base field select a register. The store puts VF6.x, still 0x11,
  // at address 0, and the increment must not change VI0.
  exec(1, vu0OpSQI, vu1OpSQI, lowerGroup(1, 13, X, 16, 6));
  EXPECT_EQ(vu.VI[0].UL, 0u);
  EXPECT_EQ(mem[0], 0x11u);
  // ILW with x and z selected takes the z word; ISW w clears the high half.
  mem[4 * 4 + 0] = 0xAAAA1111;
  mem[4 * 4 + 2] = 0xBBBB2222;
  vu.VI[3].UL = 4;
  exec(1, vu0OpILW, vu1OpILW, ILW(X | Z, 7, 3, 0));
  EXPECT_EQ(vu.VI[7].UL, 0x2222u);
  mem[4 * 4 + 3] = 0xFFFFFFFF;
  exec(1, vu0OpISW, vu1OpISW, lower(0x05, W, 7, 3, 0));
  EXPECT_EQ(mem[4 * 4 + 3], 0x2222u);
  EXPECT_EQ(mem[4 * 4 + 0], 0xAAAA1111u);
  // MR32 rotates in place; MFIR sign-extends; MTIR keeps the low half.
  setVector(vu, 1, 1, 2, 3, 4);
  // Each component takes its neighbour's value and w takes x, so the old x must be kept until the
  // end when source and destination are the same.
  exec(1, vu0OpMR32, vu1OpMR32, lowerGroup(1, 12, XYZW, 1, 1));
  EXPECT_EQ(vu.VF[1].F[0], 2.0f);
  EXPECT_EQ(vu.VF[1].F[3], 1.0f);
  vu.VI[4].UL = 0x8000;
  exec(1, vu0OpMFIR, vu1OpMFIR, lowerGroup(1, 15, Y, 8, 4));
  EXPECT_EQ(vu.VF[8].UL[1], 0xFFFF8000u);
  vu.VF[9].UL[2] = 0x12345678;
  exec(1, vu0OpMTIR, vu1OpMTIR, lowerGroup(0, 15, 2, 10, 9));
  EXPECT_EQ(vu.VI[10].UL, 0x5678u);
  vu.VI[REG_P].UL = 0x40490FDB;
  // A different pending value shows that MFP reads the visible P register and not a result still
  // in flight.
  vu.pendingP.UL = 1;
  exec(1, vu0OpMFP, vu1OpMFP, lowerGroup(0, 25, X, 11, 0));
  EXPECT_EQ(vu.VF[11].UL[0], 0x40490FDBu);
}

}  // namespace
