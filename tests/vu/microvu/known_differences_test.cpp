// Where the recompiled code and the interpreter knowingly give different
// results, numbered 1-46 in the order of this file. Tests that compare the
// two engines leave these cases out by construction (they never generate
// them), never by loosening a comparison. Each difference is shown by the
// test that follows it here, or by the test it names in another file; the
// VU host page (docs/vu-host.md) lists them all. Differences since mended
// are listed at the end, without a number, with their regression tests.
//
// 1. A cached ACC clamped in place. MADD reads ACC from the allocator's
//    cached, read-only register, and under extra clamping (clamp modes 2
//    and 3) its addition clamps both operands in place; the cached ACC then
//    holds the clamped value. A later instruction that takes this copy over
//    for a partial write of ACC (ADDA.y, for instance) writes the whole copy
//    back, so lanes it never wrote come back clamped: an ACC lane holding
//    +infinity reads 0x7F7FFFFF afterwards, where the interpreter keeps
//    +infinity.
//
// 2. The outer products by their mask. OPMULA and OPMSUB write the lanes of
//    their mask, w included (ACC.w or Fd.w = ... Fs.w * Ft.w), where the
//    interpreter always writes x, y and z and never w. Programs encode them
//    with the mask xyz, on which the two agree.
//
// 3. ILW and ILWR with other than one lane in the mask. Generated code reads
//    the first of x, y, z in the mask, else w (also for an empty mask); the
//    interpreter reads every lane of the mask in turn, so the last one
//    wins, and with an empty mask it leaves VI[it] alone. With one lane the
//    two agree.
//
// 4. LQD and SQD with VI0 as the base. Generated code decrements VI0 like
//    any base register in a scratch register and uses the result, 0xFFFF:
//    VU1 reaches its last quadword, VU0 the last slot of its window onto
//    VU1's registers (VU1's VI31). The interpreter never changes VI0 and
//    accesses quadword 0. Any other base register agrees.
//
// 5. RNEXT with VF0 as its target. Generated code still steps R; the
//    interpreter leaves R as it is.
//
// 6. RXOR from an R that RINIT or RNEXT did not make (R is 0 after a
//    reset). Generated code XORs the mantissa into R and keeps R's upper
//    nine bits; the interpreter sets the exponent of 1.0. From any R in
//    [1.0, 2.0) the two agree.
//
// 7. XITOP with ITOP bits above the unit's width. Generated code keeps 10
//    bits on VU1 and 8 on VU0; the interpreter keeps 16.
//
// 8. MFP on VU0. Generated code has no P on VU0 and writes nothing; the
//    interpreter writes VU0's P register into ft.
//
// 9. The multiply-adds' rounding (MADD, MSUB and their accumulator and
//    operand forms, and OPMSUB). The interpreter computes ACC + Fs * Ft or
//    ACC - Fs * Ft with one rounding (fused); generated code rounds the
//    product first, then the sum. Where the product is not exact the last
//    bit differs (mvu_fmac_test.cpp, MultiplyAddIsWithinOneUlpOfTheFusedResult,
//    bounds it by one unit).
//
// 10. OPMULA's MAC flag in lane w. With the mask xyz, on which the results
//    agree, generated code computes the MAC flag by its mask and leaves the
//    w bits clear; the interpreter never touches the w bits, so they keep
//    what the previous FMAC instruction left there.
//
// 11. A load whose VF register the upper instruction of the same pair also
//    writes. The interpreter drops the whole lower instruction, address
//    update included; generated code drops only the load's VF write and
//    keeps the update of the base register (LQI's post-increment).
//
// 12. XGKICK of a chain that cannot be measured (a tag whose data reaches
//    16 KB, so the measured size is 0). The interpreter sets VPU_STAT bit
//    12 (0x1000) at the kick and clears it only when the chain's last packet
//    has left, so the abandoned kick leaves it set at the program's end;
//    generated code never changes that bit. A chain that ends leaves it
//    clear on both.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "external/zorvu/shim/zorbridge.h"

#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_support.h"
#include "vu/interp_handlers.h"
#include "vu/microvu/mvu_fmac.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/ee_state.h"
#include "vu/vu_memory.h"

namespace {

// One lower instruction of `unit` by the interpreter's handler and then,
// from the same state, compiled; `check` sees the state after each.
template <typename Check>
void RunLowerBothWays(int unit, u32 code, void (*interp)(), Check check) {
  VUContext& vu = unit == 0 ? vu0Context() : vu1Regs;
  const VUContext start = vu;
  const VUMemoryBlock memory = vuMemory;
  vu.code = code;
  interp();
  check(false);
  vu = start;
  vuMemory = memory;
  microVU& mVU = mvutest::freshUnit(unit);
  mvutest::emitAndRun(mVU, false, [&] {
    mVU.code = code;
    mVUcurrentPair(mVU) = mVUinstrInfo{};
    mVUdispatchLower(mVU, mVUpass::Analyse);
    mVUdispatchLower(mVU, mVUpass::Emit);
    mVU.allocator->flushAllRegs(true);
  });
  check(true);
}

TEST(MvuKnownDifferences, CachedAccClampedInPlaceByMaddReachesMemoryThroughAPartialWrite) {
  vutest::resetUnits();
  vuSettings.vu1ClampOverflow = vuSettings.vu1ClampExtra = true;  // clamp mode 2
  VUContext& vu = vu1Regs;
  const VuVector acc = {.UL = {0x7F800000, 0x3F800000, 0x3F800000, 0x3F800000}};
  vutest::setVector(vu, 1, 1, 1, 1, 1);
  vutest::setVector(vu, 2, 2, 2, 2, 2);
  vutest::setVector(vu, 4, 3, 3, 3, 3);
  vutest::setVector(vu, 5, 4, 4, 4, 4);
  const u32 madd = enc::fields(enc::XYZW, 2, 1, 3);  // MADD.xyzw vf3, vf1, vf2
  const u32 adda = enc::fields(enc::Y, 5, 4, 0);     // ADDA.y acc, vf4, vf5

  vu.ACC = acc;
  const VUContext start = vu;
  {
    const u32 saved = readMxcsr();
    writeMxcsr(kVuMxcsr);
    vu.code = madd;
    vu1OpMADD();
    vu.code = adda;
    vu1OpADDA();
    writeMxcsr(saved);
  }
  EXPECT_EQ(vu.ACC.UL[0], 0x7F800000u) << "the interpreter leaves ACC.x alone";
  EXPECT_EQ(vu.ACC.F[1], 7.0f);

  vu = start;
  microVU& unit = mvutest::freshUnit(1);
  mvutest::emitAndRun(unit, false, [&] {
    unit.code = madd;
    mVUemitFMACmadd(unit, mVUpass::Emit, kFormVector, 0);
    unit.code = adda;
    mVUemitFMAC(unit, mVUpass::Emit, kFormVector, kSseAdd, true, 0);
    unit.allocator->flushAllRegs(true);
  });
  EXPECT_EQ(vu.ACC.UL[0], 0x7F7FFFFFu) << "recompiled, ACC.x comes back clamped";
  EXPECT_EQ(vu.ACC.F[1], 7.0f);
}

TEST(MvuKnownDifferences, OuterProductWithAFullMaskWritesAccW) {
  vutest::resetUnits();
  VUContext& vu = vu1Regs;
  vutest::setVector(vu, 1, 1, 2, 3, 4);
  vutest::setVector(vu, 2, 5, 6, 7, 8);
  const u32 opmula = enc::upperGroup(2, 11, enc::XYZW, 1, 2);  // OPMULA.xyzw acc, vf1, vf2
  const VuVector acc = {.F = {0, 0, 0, 9}};
  vu.ACC = acc;
  const VUContext start = vu;
  {
    const u32 saved = readMxcsr();
    writeMxcsr(kVuMxcsr);
    vu.code = opmula;
    vu1OpOPMULA();
    writeMxcsr(saved);
  }
  EXPECT_EQ(vu.ACC.F[0], 2.0f * 7.0f);
  EXPECT_EQ(vu.ACC.F[3], 9.0f) << "the interpreter leaves ACC.w alone";

  vu = start;
  microVU& unit = mvutest::freshUnit(1);
  mvutest::emitAndRun(unit, false, [&] {
    unit.code = opmula;
    mVUdispatchUpper(unit, mVUpass::Emit);
    unit.allocator->flushAllRegs(true);
  });
  EXPECT_EQ(vu.ACC.F[0], 2.0f * 7.0f);
  EXPECT_EQ(vu.ACC.F[3], 4.0f * 8.0f) << "recompiled, ACC.w = Fs.w * Ft.w";
}

TEST(MvuKnownDifferences, IntegerLoadWithSeveralLanesOrNone) {
  vutest::resetUnits();
  const u32 words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  std::memcpy(vuMemory.vu1Data, words, sizeof words);
  vu1Regs.VI[2].UL = 0x77;
  RunLowerBothWays(1, enc::ILW(enc::X | enc::Z, 2, 0, 0), vu1OpILW,
                   [](bool recompiled) { EXPECT_EQ(vu1Regs.VI[2].UL, recompiled ? 0x1111u : 0x3333u) << recompiled; });
  vu1Regs.VI[2].UL = 0x77;
  RunLowerBothWays(1, enc::ILW(0, 2, 0, 0), vu1OpILW,
                   [](bool recompiled) { EXPECT_EQ(vu1Regs.VI[2].UL, recompiled ? 0x4444u : 0x77u) << recompiled; });
}

TEST(MvuKnownDifferences, PreDecrementFromVi0) {
  vutest::resetUnits();
  const u32 lqd = enc::lowerGroup(2, 13, enc::XYZW, 2, 0);  // LQD.xyzw vf2, (--vi0)
  const u32 sqd = enc::lowerGroup(3, 13, enc::XYZW, 0, 3);  // SQD.xyzw vf3, (--vi0)
  vuMemory.vu1Data[0] = 0x11;
  vuMemory.vu1Data[0x3FF0] = 0x22;
  RunLowerBothWays(1, lqd, vu1OpLQD, [](bool recompiled) {
    EXPECT_EQ(vu1Regs.VF[2].UL[0], recompiled ? 0x22u : 0x11u) << recompiled;
    EXPECT_EQ(vu1Regs.VI[0].UL, 0u);
  });
  vu0Context().VF[3].UL[0] = 0x33;
  RunLowerBothWays(0, sqd, vu0OpSQD, [](bool recompiled) {
    EXPECT_EQ(vuMemory.vu0Data[0], recompiled ? 0u : 0x33u) << recompiled;
    EXPECT_EQ(vu1Regs.VI[31].UL, recompiled ? 0x33u : 0u) << recompiled;
  });
}

TEST(MvuKnownDifferences, RandomRegisterAndVifForms) {
  vutest::resetUnits();
  constexpr u32 kRnextVf0 = 0x80000000u | 16 << 6 | 60 | enc::XYZW << 21;
  constexpr u32 kRxorVf1X = 0x80000000u | 16 << 6 | 63 | 1u << 11;
  constexpr u32 kXitopVi2 = 0x80000000u | 26 << 6 | 61 | 2u << 16;
  constexpr u32 kMfpVf3 = 0x80000000u | 25 << 6 | 60 | enc::X << 21 | 3u << 16;

  vu1Regs.VI[REG_R].UL = 0x3F800010;
  RunLowerBothWays(1, kRnextVf0, vu1OpRNEXT, [](bool recompiled) {
    EXPECT_EQ(vu1Regs.VI[REG_R].UL, recompiled ? 0x3F800021u : 0x3F800010u) << recompiled;
  });

  vu1Regs.VI[REG_R].UL = 0;
  vu1Regs.VF[1].UL[0] = 0x00000005;
  RunLowerBothWays(1, kRxorVf1X, vu1OpRXOR, [](bool recompiled) {
    EXPECT_EQ(vu1Regs.VI[REG_R].UL, recompiled ? 0x00000005u : 0x3F800005u) << recompiled;
  });

  vuEeHardware.vif1.ITOP.value = 0xF123;
  RunLowerBothWays(1, kXitopVi2, vu1OpXITOP,
                   [](bool recompiled) { EXPECT_EQ(vu1Regs.VI[2].UL, recompiled ? 0x123u : 0xF123u) << recompiled; });

  vu0Context().VI[REG_P].UL = 0x40400000;
  RunLowerBothWays(0, kMfpVf3, vu0OpMFP, [](bool recompiled) {
    EXPECT_EQ(vu0Context().VF[3].UL[0], recompiled ? 0u : 0x40400000u) << recompiled;
  });
}

// ---------------------------------------------------------------------------
// Whole programs through the library's exports, by either engine.

void WriteProgram(u8* micro, const std::vector<enc::Pair>& pairs) {
  for (size_t k = 0; k < pairs.size(); ++k) {
    std::memcpy(micro + 8 * k, &pairs[k].lower, 4);
    std::memcpy(micro + 8 * k + 4, &pairs[k].upper, 4);
  }
}

void InitEngines(bool recompiled, zorb_vu_config config = {}) {
  config.vu0_recompiler = config.vu1_recompiler = recompiled ? 1 : 0;
  char text[160];
  ASSERT_EQ(zorb_vu_init(&config, text, sizeof text), 1) << text;
}

struct Vu0Registers {
  float vf[32][4] = {};
  uint16_t vi[16] = {};
  float acc[4] = {};
  uint16_t status = 0;
  uint32_t mac = 0;
};

// `pairs` from address 0 of VU0, registers in and out through `regs`.
void RunOnVu0(const std::vector<enc::Pair>& pairs, Vu0Registers& regs, bool recompiled,
              const zorb_vu_config& config = {}) {
  InitEngines(recompiled, config);
  std::memset(zorb_vu0_code_mem(), 0, 0x1000);
  WriteProgram(zorb_vu0_code_mem(), pairs);
  zorb_vu0_micro_written(0, 0x1000);
  uint32_t clip = 0, clipOut = 0, r[4] = {0x3F800000}, i = 0, q = 0x3F800000, pc = 0, stat = 0;
  const zorb_vu0_regs view{regs.vf, regs.vi, regs.acc, &regs.status, &regs.mac, &clip, &clipOut, r, &i, &q};
  zorb_vu0_call(&view, 0, 1000, 0, &pc, &stat);
}

constexpr u32 kNopUpper = 0x000002FF;
constexpr u32 kNopLower = 0x8000033C;
const enc::Pair kEnd[2] = {{kNopLower, kNopUpper | enc::kE}, {kNopLower, kNopUpper}};

std::vector<enc::Pair> EndedProgram(const enc::Pair& pair) { return {pair, kEnd[0], kEnd[1]}; }

class MvuKnownDifferencesThroughExports : public ::testing::Test {
 protected:
  void SetUp() override { vutest::resetUnits(); }
  void TearDown() override { InitEngines(false); }
};

TEST_F(MvuKnownDifferencesThroughExports, OuterProductSubtractRoundsOnceOrTwice) {
  // ACC.x - Fs.y * Ft.z with Fs.y = Ft.z = 1 + 2^-12: the product
  // 1 + 2^-11 + 2^-24 needs 25 bits.
  const float a = 1.0f + 0x1p-12f;
  const auto program = EndedProgram({kNopLower, enc::upper(46, enc::XYZ, 3, 1, 2)});
  for (bool recompiled : {false, true}) {
    Vu0Registers regs;
    for (int k = 0; k < 3; ++k) regs.vf[1][k] = regs.vf[2][k] = a, regs.acc[k] = 1.0f;
    RunOnVu0(program, regs, recompiled);
    const float fused = -(0x1p-11f + 0x1p-24f), separate = -0x1p-11f;
    EXPECT_EQ(regs.vf[3][0], recompiled ? separate : fused) << recompiled;
  }
}

TEST_F(MvuKnownDifferencesThroughExports, OuterProductMacFlagInLaneW) {
  // SUB.w vf4, vf0, vf1 leaves a negative w (its sign bit in the MAC flag),
  // then OPMULA.xyz with positive products.
  const std::vector<enc::Pair> program = {
      {kNopLower, enc::SUB(enc::W, 4, 0, 1)}, {kNopLower, enc::upperGroup(2, 11, enc::XYZ, 1, 2)}, kEnd[0], kEnd[1]};
  for (bool recompiled : {false, true}) {
    Vu0Registers regs;
    for (int k = 0; k < 4; ++k) regs.vf[1][k] = regs.vf[2][k] = 2.0f;
    regs.vf[1][3] = 3.0f;
    RunOnVu0(program, regs, recompiled);
    EXPECT_EQ(regs.vf[4][3], -2.0f) << recompiled;
    EXPECT_EQ(regs.acc[0], 4.0f) << recompiled;
    EXPECT_EQ(regs.mac & 0xEE, 0u) << "x, y and z positive and nonzero: " << recompiled;
    EXPECT_EQ(regs.mac & 0x11, recompiled ? 0u : 0x10u)
        << "the interpreter keeps the w sign bit of the SUB: " << recompiled;
  }
}

// 2 and 10 on every mask: lanes x, y and z agree where the mask names them
// and keep their old values in generated code where it does not; lane w
// and its MAC bits are written only by generated code, only under w. The
// products are exact, so OPMSUB's rounding (9) does not show.
TEST_F(MvuKnownDifferencesThroughExports, OuterProductsByEveryMask) {
  const float fs[4] = {1, 2, 3, -4}, ft[4] = {5, -6, 7, 8};
  const float acc[4] = {10, 200, -300, -40}, vf3[4] = {9, 9, 9, 9};
  // Fs.yzx * Ft.zxy, and Fs.w * Ft.w.
  const float products[4] = {2 * 7, 3 * 5, 1 * -6, -4 * 8};
  // The MAC bits of a lane holding `v`: zero in bits 0-3, sign in 4-7,
  // w lowest.
  const auto macBits = [](int lane, float v) -> u32 {
    return (v == 0 ? 1u : 0u) << (3 - lane) | (std::signbit(v) ? 0x10u : 0u) << (3 - lane);
  };
  for (const bool subtract : {false, true}) {
    for (u32 mask = 1; mask <= 15; ++mask) {
      SCOPED_TRACE((subtract ? "OPMSUB mask " : "OPMULA mask ") + std::to_string(mask));
      const u32 word = subtract ? enc::upper(46, mask, 3, 1, 2) : enc::upperGroup(2, 11, mask, 1, 2);
      Vu0Registers regs[2];
      for (const bool recompiled : {false, true}) {
        Vu0Registers& r = regs[recompiled];
        std::memcpy(r.vf[1], fs, sizeof fs);
        std::memcpy(r.vf[2], ft, sizeof ft);
        std::memcpy(r.vf[3], vf3, sizeof vf3);
        std::memcpy(r.acc, acc, sizeof acc);
        RunOnVu0(EndedProgram({kNopLower, word}), r, recompiled);
      }
      const float* const start = subtract ? vf3 : acc;
      const float* const interpreted = subtract ? regs[0].vf[3] : regs[0].acc;
      const float* const recompiled = subtract ? regs[1].vf[3] : regs[1].acc;
      u32 recompiledMac = 0;
      for (int lane = 0; lane < 4; ++lane) {
        const float result = subtract ? acc[lane] - products[lane] : products[lane];
        const bool named = (mask >> (3 - lane)) & 1;
        EXPECT_EQ(interpreted[lane], lane < 3 ? result : start[lane]) << "interpreted " << lane;
        EXPECT_EQ(recompiled[lane], named ? result : start[lane]) << "recompiled " << lane;
        if (named) recompiledMac |= macBits(lane, result);
      }
      u32 interpretedMac = 0;
      for (int lane = 0; lane < 3; ++lane) interpretedMac |= macBits(lane, interpreted[lane]);
      EXPECT_EQ(regs[0].mac, interpretedMac);
      EXPECT_EQ(regs[1].mac, recompiledMac);
    }
  }
}

TEST_F(MvuKnownDifferencesThroughExports, LoadIntoTheUpperInstructionsRegister) {
  // ADD.xyzw vf5, vf1, vf2 with LQI.xyzw vf5, (vi3++) in one pair.
  const auto program = EndedProgram({enc::lowerGroup(0, 13, enc::XYZW, 5, 3), enc::ADD(enc::XYZW, 5, 1, 2)});
  for (bool recompiled : {false, true}) {
    Vu0Registers regs;
    for (int k = 0; k < 4; ++k) regs.vf[1][k] = 1.0f, regs.vf[2][k] = 2.0f;
    regs.vi[3] = 4;
    RunOnVu0(program, regs, recompiled);
    EXPECT_EQ(regs.vf[5][0], 3.0f) << "the upper result on both: " << recompiled;
    EXPECT_EQ(regs.vi[3], recompiled ? 5 : 4) << recompiled;
  }
}

TEST_F(MvuKnownDifferencesThroughExports, KickOfAnUnmeasurableChainAndVpuStatBit12) {
  // IADDIU vi1, vi0, q; XGKICK vi1; then the end. At quadword 0x100 a tag
  // whose 0x7FFF data quadwords reach past 16 KB, at 0x200 one that ends.
  for (const u32 q : {0x100u, 0x200u}) {
    const std::vector<enc::Pair> program = {
        {enc::IADDIU(1, 0, q), kNopUpper}, {enc::XGKICK(1), kNopUpper}, kEnd[0], kEnd[1]};
    for (bool recompiled : {false, true}) {
      InitEngines(recompiled);
      u8* data = zorb_vu_data_mem();
      std::memset(data, 0, 0x4000);
      const u64 huge = 0x7FFF | 1ull << 15 | 2ull << 58, one = 1 | 1ull << 15 | 2ull << 58;
      std::memcpy(data + 0x100 * 16, &huge, 8);
      std::memcpy(data + 0x200 * 16, &one, 8);
      std::memset(zorb_vu_code_mem(), 0, 0x4000);
      WriteProgram(zorb_vu_code_mem(), program);
      zorb_vu_micro_written(0, 0x4000);
      zorb_vu_execute(0, 1000);
      EXPECT_EQ(zorb_vu_vpu_stat() & 0x100, 0u) << "ended";
      const bool left = (zorb_vu_vpu_stat() & 0x1000) != 0;
      EXPECT_EQ(left, q == 0x100 && !recompiled) << std::hex << q << " " << recompiled;
    }
  }
}

TEST_F(MvuKnownDifferencesThroughExports, DivisionsAndTheStickyStatusBits) {
  // DIV 0 / 0 (invalid) and DIV 1 / 0 (divide by zero), each alone.
  const struct {
    float dividend;
    uint16_t interpreted, recompiled;
  } kCases[] = {{0.0f, 0x010, 0x410}, {1.0f, 0x020, 0x820}};
  for (const auto& c : kCases) {
    const auto program = EndedProgram({enc::DIV(1, 0, 2, 0), kNopUpper});
    for (bool recompiled : {false, true}) {
      Vu0Registers regs;
      regs.vf[1][0] = c.dividend;
      RunOnVu0(program, regs, recompiled);
      EXPECT_EQ(regs.status, recompiled ? c.recompiled : c.interpreted) << c.dividend << " " << recompiled;
    }
  }
}

TEST_F(MvuKnownDifferencesThroughExports, IntegerLoadStallsOnlyBranchesInTheInterpreter) {
  // DIV 6 / 3 into Q (1 before); ILW.x vi5; ISUB vi6, vi5, vi0 reads the
  // load's result at once; then ADDq.x vf3..vf8, vf0, Q in the next pairs.
  std::vector<enc::Pair> program = {{enc::DIV(1, 0, 2, 0), kNopUpper},
                                    {enc::ILW(enc::X, 5, 0, 0), kNopUpper},
                                    {enc::lowerFunct(49, 0, 0, 5, 6), kNopUpper}};
  for (u32 vf = 3; vf <= 8; ++vf) program.push_back({kNopLower, enc::ADDq(enc::X, vf, 0)});
  program.back().upper |= enc::kE;
  program.push_back(kEnd[1]);
  u32 newQ[2] = {};
  for (bool recompiled : {false, true}) {
    Vu0Registers regs;
    regs.vf[1][0] = 6.0f;
    regs.vf[2][0] = 3.0f;
    RunOnVu0(program, regs, recompiled);
    for (u32 vf = 3; vf <= 8; ++vf) {
      ASSERT_TRUE(regs.vf[vf][0] == 1.0f || regs.vf[vf][0] == 2.0f) << vf;
      if (regs.vf[vf][0] == 2.0f) ++newQ[recompiled];
    }
  }
  // The three cycles generated code waits at the ISUB make Q ready three
  // pairs earlier there.
  EXPECT_EQ(newQ[0], 2u) << "interpreted";
  EXPECT_EQ(newQ[1], 5u) << "recompiled";
}

// ---------------------------------------------------------------------------
// The divide unit and the elementary-function unit.
//
// 13. SQRT of -0. Generated code tests the radicand's sign bit, so -0 (and a
//    negative denormal, which reads as -0) sets I; the interpreter compares
//    with 0 and sets nothing. Both give Q = 0.
//
// 14. RSQRT with a zero root. Generated code stores I alone when the
//     dividend is zero too (else D alone, replacing the I of a negative
//     zero) and gives +-0x7F7FFFFF by the dividend's sign; the interpreter
//     sets D, adds I when the dividend is zero and then gives a signed zero,
//     and takes the sign from both operands. A positive zero root under a
//     non-zero dividend agrees.
//
// 15. ERCPR, ERSADD, ERLENG and ERSQRT of zero. Generated code divides
//     1.0 by zero (+infinity, or 0x7F7FFFFF where the clamp mode limits
//     the quotient); the interpreter answers zero.
//
// 16. ESQRT of a negative value. Generated code takes the root of the
//     magnitude; the interpreter passes the negative operand through.
//
// 17. ESUM's order. Generated code adds (x + w) + (y + z), the interpreter
//     ((x + y) + z) + w; under round-toward-zero the two differ when the
//     partial sums round.
//
// 18. The sums of squares. Generated code rounds each square (DPPS); the
//     interpreter rounds x * x and adds y * y and z * z by fused
//     multiply-adds.
//
// 19. The arctangents' arguments. Generated code evaluates the series at
//     t = (x - 1) / (x + 1) for EATAN and t = (y - x) / (x + y) or
//     (z - x) / (x + z) for EATANxy and EATANxz; the interpreter at t = x,
//     y / x and z / x, and answers 0 for the pair forms when x is 0.
//
// 20. The series of ESIN and EEXP. Generated code rounds every step in
//     single precision; the interpreter sums in double and rounds once. The
//     two stay within a few units in the last place.
//
// 21. The EFU on VU0. VU0 has no EFU: generated code emits nothing; the
//     interpreter computes VU0's pending P.
//
// 22. The divide flags' sticky bits. The interpreter's divisions set the
//    current I or D bit only; generated code merges I with IS, or D with DS.
//
// 23. An integer load's result. Generated code makes every reader of an
//    ILW or ILWR result wait for the load's four cycles; the interpreter
//    makes only branches wait. The values agree; the timing shows where a
//    pending Q or P becomes visible (the q forms, MFP) in the pairs after.
//
// 24. A kick that meets an earlier one still sending. The interpreter sends
//    the rest at once and adds its cycles to VU1's count, so a pending Q or
//    P becomes visible pairs earlier; generated code adds the cycles at run
//    time only, and its pipeline model does not see them
//    (program_cycles_test.cpp, AFlushedKickMovesQOnlyInTheInterpreter).

// Both engines on one divide or EFU instruction of `unit` from the current
// registers: the interpreter's pending Q or P and I/D status bits, then the
// recompiled Q or P (instance 0) and divide-flag word's I/D bits.
struct FdivEfuOutcome {
  u32 value;
  u32 flags;  // status bits I (0x10) and D (0x20)
};
FdivEfuOutcome FdivEfuBy(bool recompiled, int unit, u32 code, void (*interp)()) {
  VUContext& vu = unit == 0 ? vu0Context() : vu1Regs;
  const bool fdiv = ((code >> 6) & 31) == 14;
  if (!recompiled) {
    const VUContext start = vu;
    vu.statusFlag = 0;
    vu.code = code;
    interp();
    const FdivEfuOutcome r{fdiv ? vu.pendingQ.UL : vu.pendingP.UL, vu.statusFlag & 0x30};
    vu = start;
    return r;
  }
  microVU& mVU = mvutest::freshUnit(unit);
  mvutest::io = mvutest::RoutineIo{};
  mVU.divFlagWord = 0;
  mvutest::emitAndRun(mVU, false, [&] {
    mVU.code = code;
    mVUcurrentPair(mVU) = mVUinstrInfo{};
    mVUdispatchLower(mVU, mVUpass::Analyse);
    mVUdispatchLower(mVU, mVUpass::Emit);
    mVU.allocator->flushAllRegs(true);
  });
  return {mvutest::io.pq[fdiv ? 0 : 2], (mVU.divFlagWord >> 14) & 0x30};
}

constexpr u32 FdivEfuWord(u32 group, u32 sub, u32 fs, u32 ft, u32 fieldsAt21) {
  return 0x80000000u | sub << 6 | 60 | group | fs << 11 | ft << 16 | fieldsAt21 << 21;
}

TEST(MvuKnownDifferences, DivideUnitZeros) {
  vutest::resetUnits();
  const u32 sqrt = FdivEfuWord(1, 14, 0, 5, 0);   // SQRT Q, vf5.x
  const u32 rsqrt = FdivEfuWord(2, 14, 4, 5, 0);  // RSQRT Q, vf4.x, vf5.x
  struct Row {
    u32 code;
    u32 fs, ft;
    FdivEfuOutcome interpreted, recompiled;
  };
  const Row rows[] = {
      {sqrt, 0, 0x80000000u, {0, 0}, {0, 0x10}},
      {sqrt, 0, 0x80000001u, {0, 0}, {0, 0x10}},
      {rsqrt, 0, 0, {0, 0x30}, {0x7F7FFFFF, 0x10}},
      {rsqrt, 0x3F800000, 0x80000000u, {0xFF7FFFFF, 0x20}, {0x7F7FFFFF, 0x20}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    vu1Regs.VF[4].UL[0] = r.fs;
    vu1Regs.VF[5].UL[0] = r.ft;
    void (*interp)() = r.code == sqrt ? vu1OpSQRT : vu1OpRSQRT;
    for (bool recompiled : {false, true}) {
      const FdivEfuOutcome got = FdivEfuBy(recompiled, 1, r.code, interp);
      const FdivEfuOutcome& want = recompiled ? r.recompiled : r.interpreted;
      EXPECT_EQ(got.value, want.value) << recompiled;
      EXPECT_EQ(got.flags, want.flags) << recompiled;
    }
  }
}

TEST(MvuKnownDifferences, EfuSpecialCasesAndForms) {
  vutest::resetUnits();
  struct Row {
    const char* name;
    u32 code;
    void (*interp)();
    float x, y, z, w;
    u32 interpreted, recompiled;
  };
  const Row rows[] = {
      {"ERCPR 0", FdivEfuWord(2, 30, 6, 0, 0), vu1OpERCPR, 0, 0, 0, 0, 0, 0x7F800000},
      {"ERSQRT 0", FdivEfuWord(1, 30, 6, 0, 0), vu1OpERSQRT, 0, 0, 0, 0, 0, 0x7F800000},
      {"ERSADD 0", FdivEfuWord(1, 28, 6, 0, 14), vu1OpERSADD, 0, 0, 0, 5, 0, 0x7F800000},
      {"ERLENG 0", FdivEfuWord(3, 28, 6, 0, 14), vu1OpERLENG, 0, 0, 0, 5, 0, 0x7F800000},
      {"ESQRT -4", FdivEfuWord(0, 30, 6, 0, 0), vu1OpESQRT, -4, 0, 0, 0, 0xC0800000, 0x40000000},
      {"ESUM order", FdivEfuWord(2, 29, 6, 0, 15), vu1OpESUM, 1, 16777216.0f, -16777216.0f, 1, 0x3F800000, 0x40000000},
      {"ESADD rounding", FdivEfuWord(0, 28, 6, 0, 14), vu1OpESADD, 0x1p-12f, 1 + 0x1p-12f, 0, 0, 0x3F801001,
       0x3F801000},
      {"EATAN 1", FdivEfuWord(1, 31, 6, 0, 0), vu1OpEATAN, 1, 0, 0, 0, 0x3FC90FDA, 0x3F490FDB},
      {"EATANxy 1 1", FdivEfuWord(0, 29, 6, 0, 15), vu1OpEATANxy, 1, 1, 0, 0, 0x3FC90FDA, 0x3F490FDB},
      {"EATANxz 0 _ 1", FdivEfuWord(1, 29, 6, 0, 15), vu1OpEATANxz, 0, 0, 1, 0, 0, 0x3FC90FD9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    vutest::setVector(vu1Regs, 6, r.x, r.y, r.z, r.w);
    EXPECT_EQ(FdivEfuBy(false, 1, r.code, r.interp).value, r.interpreted);
    EXPECT_EQ(FdivEfuBy(true, 1, r.code, r.interp).value, r.recompiled);
  }
}

TEST(MvuKnownDifferences, EfuSeriesRounding) {
  vutest::resetUnits();
  struct Row {
    const char* name;
    u32 code;
    void (*interp)();
    float x;
  };
  const Row rows[] = {
      {"ESIN", FdivEfuWord(0, 31, 6, 0, 0), vu1OpESIN, 1.25f},
      {"EEXP", FdivEfuWord(2, 31, 6, 0, 0), vu1OpEEXP, 1.5f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    vu1Regs.VF[6].F[0] = r.x;
    const u32 interpreted = FdivEfuBy(false, 1, r.code, r.interp).value;
    const u32 recompiled = FdivEfuBy(true, 1, r.code, r.interp).value;
    EXPECT_NE(interpreted, recompiled);
    EXPECT_NEAR(std::bit_cast<float>(interpreted), std::bit_cast<float>(recompiled),
                std::fabs(std::bit_cast<float>(interpreted)) * 4e-6f);
  }
}

TEST(MvuKnownDifferences, EfuOnVu0) {
  vutest::resetUnits();
  vutest::setVector(vu0Context(), 6, 1, 2, 3, 4);
  const u32 esum = FdivEfuWord(2, 29, 6, 0, 15);
  EXPECT_EQ(FdivEfuBy(false, 0, esum, vu0OpESUM).value, 0x41200000u);  // 10
  EXPECT_EQ(FdivEfuBy(true, 0, esum, vu0OpESUM).value, 0u);            // P untouched
}

// ---------------------------------------------------------------------------
// Flag timing of whole programs (VU0, through the exports).
//
// 25. Sticky bits after FSSET. In the interpreter every later pipeline
//     entry, flag readers included, ORs the current zero and sign bits into
//     the sticky bits again when it completes; generated code collects them
//     only from the next flag-setting upper instruction. Here the status
//     flag at the end shows it.
//
// 26. The divide flags after a stall (their sticky bits: 22 above).
//     Generated code merges I and D into the status flag at the pair where
//     the pending result comes within four cycles, readable four cycles
//     later; when a stall (WAITQ, or an FDIV waiting for the unit) passes
//     that point, the interpreter shows them as the stall ends, generated
//     code four cycles later.
//
// 27. CLIP and FCSET in the same pair. Generated code writes FCSET's value
//     over the clip instance the pair's CLIP wrote; in the interpreter the
//     pair's CLIP result is the one the clip flag keeps.

struct FlagTimingCase {
  const char* name;
  std::vector<enc::Pair> pairs;  // ended here
  int vi;                        // the VI register that shows the difference
  u32 interpreted, recompiled;
  bool status;  // also the status flag at the end
  u32 statusInterpreted, statusRecompiled;
};

TEST_F(MvuKnownDifferencesThroughExports, FlagTiming) {
  const u32 zeroVf4 = enc::SUB(enc::XYZW, 4, 1, 1);
  const u32 div3by0 = enc::DIV(1, enc::bx, 6, enc::bx);
  const u32 fsand1 = (22u << 25) | 1u << 16 | 0x7FF | 0x800u << 10;  // FSAND vi1, 0xFFF
  const u32 fcget1 = (28u << 25) | 1u << 16;                         // FCGET vi1
  const u32 fsset0 = 21u << 25;
  const u32 waitq = enc::WAITQ();
  const enc::Pair nop{kNopLower, kNopUpper};
  const FlagTimingCase cases[] = {
      {"sticky bits after FSSET",
       {{kNopLower, zeroVf4}, nop, nop, nop, {fsset0, kNopUpper}, nop, nop, nop, nop, nop, {fsand1, kNopUpper}},
       1,
       0x001,
       0x001,
       true,
       0x041,
       0x001},
      {"CLIP and FCSET in one pair",
       {{(17u << 25) | 0xABC, enc::CLIP(1, 2)}, nop, nop, nop, nop, {fcget1, kNopUpper}},
       1,
       0x009,
       0xABC,
       false,
       0,
       0},
      {"divide flags after a stall",
       {{div3by0, kNopUpper}, {waitq, kNopUpper}, {(fsand1 & ~0xFFFu) | 0x30, kNopUpper}},
       1,
       0x020,
       0x000,
       false,
       0,
       0},
  };
  for (const FlagTimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<enc::Pair> program = c.pairs;
    program.push_back(kEnd[0]);
    program.push_back(kEnd[1]);
    for (bool recompiled : {false, true}) {
      Vu0Registers regs;
      const float vf1[4] = {3, -2, 0, 5};
      std::memcpy(regs.vf[1], vf1, sizeof vf1);
      regs.vi[15] = 0xFFFF;
      RunOnVu0(program, regs, recompiled);
      EXPECT_EQ(regs.vi[c.vi], recompiled ? c.recompiled : c.interpreted) << recompiled;
      if (c.status) {
        EXPECT_EQ(regs.status, recompiled ? c.statusRecompiled : c.statusInterpreted) << recompiled;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Branches.
//
// 28. Links past the last pair. BAL and JALR link the pair after their delay
//     slot, in pairs. Generated code keeps the link inside micro memory, as
//     it does every target: a BAL in VU1's last pair (0x3FF8) links 1, and
//     one in the delay slot of a branch to the last pair links 0. The
//     interpreter divides the unwrapped address: 0x801 and 0x800.
//
// 29. A T bit on a branch pair, taken at run time. Generated code stops at
//     the end of the block, after the branch's delay slot, with TPC at the
//     branch target, or after the delay slot when not taken; the
//     interpreter stops after the branch pair itself, before the delay slot,
//     with TPC at the target or at the delay slot.

struct PlacedPair {
  u32 address;
  u32 lower;
  u32 upper = kNopUpper;
};

constexpr u32 BranchWord(u32 op, u32 it, u32 is, s32 offset) {
  return enc::lower(op, 0, it, is, static_cast<u32>(offset) & 0x7FF);
}

// The pairs on VU1 (no-operations elsewhere), run from `start` with VI1 set;
// VI3 and VI6 afterwards, and TPC.
struct Vu1Outcome {
  u32 vi3, vi6, tpc;
};
Vu1Outcome RunPlacedOnVu1(const std::vector<PlacedPair>& pairs, u32 start, u16 vi1, u32 fbrst, bool recompiled) {
  InitEngines(recompiled);
  u8* micro = zorb_vu_code_mem();
  for (u32 a = 0; a < 0x4000; a += 8) {
    std::memcpy(micro + a, &kNopLower, 4);
    std::memcpy(micro + a + 4, &kNopUpper, 4);
  }
  for (const PlacedPair& p : pairs) {
    std::memcpy(micro + p.address, &p.lower, 4);
    std::memcpy(micro + p.address + 4, &p.upper, 4);
  }
  zorb_vu_micro_written(0, 0x4000);
  vu1Regs.VI[1].UL = vi1;
  vu1Regs.VI[3].UL = 0;
  vu1Regs.VI[6].UL = 0x1234;
  zorb_vu_set_fbrst(fbrst);
  zorb_vu_execute(start, 1000);
  return {vu1Regs.VI[3].UL & 0xFFFF, vu1Regs.VI[6].UL & 0xFFFF, vu1Regs.VI[REG_TPC].UL};
}

TEST_F(MvuKnownDifferencesThroughExports, LinksPastTheLastPair) {
  const u32 last = 0x3FF8;
  // BAL VI6 in the last pair, to 16.
  const std::vector<PlacedPair> inLastPair = {{last, BranchWord(0x21, 6, 0, 2)}, {16, kNopLower, kNopUpper | enc::kE}};
  // B to the last pair with BAL VI6 in its delay slot (to 0x110).
  const std::vector<PlacedPair> inDelaySlot = {{0x100, BranchWord(0x20, 0, 0, (last - 0x108) / 8)},
                                               {0x108, BranchWord(0x21, 6, 0, 0)},
                                               {0x110, kNopLower, kNopUpper | enc::kE}};
  for (bool recompiled : {false, true}) {
    EXPECT_EQ(RunPlacedOnVu1(inLastPair, last, 0, 0, recompiled).vi6, recompiled ? 1u : 0x801u);
    EXPECT_EQ(RunPlacedOnVu1(inDelaySlot, 0x100, 0, 0, recompiled).vi6, recompiled ? 0u : 0x800u);
  }
}

TEST_F(MvuKnownDifferencesThroughExports, TbitOnABranchPair) {
  // IBNE VI1, VI0 to 0x200 with the T bit; its delay slot counts VI3.
  const std::vector<PlacedPair> program = {{0x100, BranchWord(0x29, 0, 1, (0x200 - 0x108) / 8), kNopUpper | enc::kT},
                                           {0x108, enc::IADDIU(3, 3, 1)},
                                           {0x110, kNopLower, kNopUpper | enc::kE},
                                           {0x200, kNopLower, kNopUpper | enc::kE}};
  for (const u16 vi1 : {u16{0}, u16{1}}) {
    for (bool recompiled : {false, true}) {
      const Vu1Outcome o = RunPlacedOnVu1(program, 0x100, vi1, kFbrstVu1TEnable, recompiled);
      EXPECT_EQ(o.vi3, recompiled ? 1u : 0u) << vi1 << " " << recompiled;
      const u32 notTaken = recompiled ? 0x110 : 0x108;
      EXPECT_EQ(o.tpc, (vi1 != 0 ? 0x200u : notTaken) / 8) << vi1 << " " << recompiled;
    }
  }
  // Without the T-enable bit both run the delay slot and on.
  for (bool recompiled : {false, true}) {
    EXPECT_EQ(RunPlacedOnVu1(program, 0x100, 1, 0, recompiled).vi3, 1u);
  }
}

// ---------------------------------------------------------------------------
// Branches in random programs.
//
// 30. A T bit in a branch's delay slot. Generated code takes T stops only on
//     pairs that are neither branches nor delay slots, so it runs on at the
//     branch target; the interpreter stops after the delay slot.
//
// 31. ILW or ILWR into VI0 before a branch that reads VI0. The interpreter
//     makes the branch wait for the load (VI0 counts as a register there),
//     which also ends the VI delay of the branch's other operand; generated
//     code neither waits nor ends the delay.
//
// 32. Mended: a branch right after writes of its operand sees the value the
//     interpreter's VI backup keeps (branch_program_test.cpp,
//     CounterLoopWhoseBranchReadsTheDecrementedCounter, ViDelayCases).
//
// 33. Mended: both engines stop inside micro memory after the last pair
//     (branch_program_test.cpp, StopAddressesStayInsideMicroMemory).

TEST_F(MvuKnownDifferencesThroughExports, TbitInABranchDelaySlot) {
  // B to 0x200 with IADDIU VI3 and the T bit in its delay slot; 0x200 sets
  // VI6.
  const std::vector<PlacedPair> program = {{0x100, BranchWord(0x20, 0, 0, (0x200 - 0x108) / 8)},
                                           {0x108, enc::IADDIU(3, 3, 1), kNopUpper | enc::kT},
                                           {0x110, kNopLower, kNopUpper | enc::kE},
                                           {0x200, enc::IADDIU(6, 0, 0x22), kNopUpper | enc::kE}};
  for (bool recompiled : {false, true}) {
    const Vu1Outcome o = RunPlacedOnVu1(program, 0x100, 0, kFbrstVu1TEnable, recompiled);
    EXPECT_EQ(o.vi3, 1u) << recompiled;
    EXPECT_EQ(o.vi6, recompiled ? 0x22u : 0x1234u) << recompiled;
  }
}

TEST_F(MvuKnownDifferencesThroughExports, IntegerLoadIntoVi0AndABranchOnVi0) {
  // ILW.x VI0; IADDIU VI1, VI1, 1 (VI1 0 -> 1); IBNE VI1, VI0 to 0x40,
  // which sets VI6. Seeing the old VI1 the branch is not taken.
  const std::vector<enc::Pair> program = {{enc::ILW(enc::X, 0, 0, 0), kNopUpper},
                                          {enc::IADDIU(1, 1, 1), kNopUpper},
                                          {BranchWord(0x29, 0, 1, (0x40 - 0x18) / 8), kNopUpper},
                                          {kNopLower, kNopUpper},
                                          kEnd[0],
                                          kEnd[1],
                                          {kNopLower, kNopUpper},
                                          {kNopLower, kNopUpper},
                                          {enc::IADDIU(6, 0, 0x22), kNopUpper | enc::kE},
                                          {kNopLower, kNopUpper}};
  for (bool recompiled : {false, true}) {
    Vu0Registers regs;
    RunOnVu0(program, regs, recompiled);
    EXPECT_EQ(regs.vi[1], 1) << recompiled;
    EXPECT_EQ(regs.vi[6], recompiled ? 0 : 0x22) << recompiled;
  }
}

// ---------------------------------------------------------------------------
// Flag instances read after an integer load.
//
// 34. The wait for an integer load's result (23 above) moves a flag reader
//     too. After ILW, a reader of the loaded VI register waits four cycles
//     in generated code and none in the interpreter, so a flag reader behind
//     it reads a flag instance of a later cycle: the MAC flag of an upper
//     instruction issued with the load, which the interpreter shows only
//     from the fourth cycle after it.

TEST_F(MvuKnownDifferencesThroughExports, FlagReaderBehindAnIntegerLoadsReader) {
  // ILW.x VI2, 0(VI0) beside SUB.w VF9, VF0, VF1 (w: 1 - 5, its sign bit
  // in the MAC flag); IADD VI3, VI2, VI0; FMAND VI4, VI15.
  const u32 fmand = (26u << 25) | 4u << 16 | 15u << 11;
  const std::vector<enc::Pair> program = {{enc::ILW(enc::X, 2, 0, 0), enc::SUB(enc::W, 9, 0, 1)},
                                          {enc::IADD(3, 2, 0), kNopUpper},
                                          {fmand, kNopUpper},
                                          kEnd[0],
                                          kEnd[1]};
  for (bool recompiled : {false, true}) {
    Vu0Registers regs;
    regs.vf[1][3] = 5.0f;
    regs.vi[15] = 0xFFFF;
    RunOnVu0(program, regs, recompiled);
    EXPECT_EQ(regs.vf[9][3], -4.0f) << recompiled;
    EXPECT_EQ(regs.vi[4], recompiled ? 0x10 : 0) << recompiled;
    EXPECT_EQ(regs.mac, 0x10u) << "the same MAC flag at the end: " << recompiled;
  }
}

}  // namespace

// 35. A conditional branch right after a write to its operand, in a block
//     that several paths reach. The branch sees the operand's old value
//     unless its own pair stalls. The interpreter stalls the pair by the
//     path that actually ran; generated code decides at compile time from
//     the pipeline state the block was compiled for, and a block whose
//     entry state asks for no exact flag instances serves every state with
//     the same first eight bytes, VF latencies included. The block then
//     carries the stall of the path that compiled it first (the non-taken
//     side of a conditional branch is compiled before the taken one), and
//     on another path the branch goes the other way.
namespace {

constexpr u32 MaxWord(u32 dest, u32 fd, u32 fs) { return enc::MAX(dest, fd, fs, fs); }
constexpr u32 Isubiu(u32 it, u32 is, u32 imm) { return (0x09u << 25) | it << 16 | is << 11 | imm; }

}  // namespace

TEST_F(MvuKnownDifferencesThroughExports, ViDelayInABlockThatTwoPathsReach) {
  // MAX into VF6.xy, then IBEQ VI0, VI0 (always taken) to 0x30 with MAX
  // into VF10.yz in its delay slot. Its non-taken side, which never runs,
  // is B to 0x30 whose delay slot writes VF10.yz again (or, for the
  // control, nothing). At 0x30 a read of VF6.y stalls one cycle on the
  // path that runs, which lets VF10 become ready by 0x40: the pair
  // ISUBIU VI1 (1 -> 0), IBGTZ VI1 beside a read of VF10.z does not stall,
  // and the branch, seeing VI1 = 1, skips IADDIU VI3. Compiled first from
  // the B path, the block at 0x30 has no VF6 stall and a stall at 0x40,
  // which ends the delay: the branch sees 0 and falls through.
  for (const bool otherPathWrites : {true, false}) {
    const u32 yz = enc::Y | enc::Z;
    const std::vector<PlacedPair> program = {{0x00, kNopLower, MaxWord(enc::X | enc::Y, 6, 2)},
                                             {0x08, BranchWord(0x28, 0, 0, 4)},
                                             {0x10, kNopLower, MaxWord(yz, 10, 22)},
                                             {0x18, BranchWord(0x20, 0, 0, 2)},
                                             {0x20, kNopLower, otherPathWrites ? MaxWord(yz, 10, 22) : kNopUpper},
                                             {0x30, kNopLower, MaxWord(yz | enc::W, 14, 6)},
                                             {0x38, Isubiu(1, 1, 1)},
                                             {0x40, BranchWord(0x2D, 0, 1, 2), MaxWord(enc::X | enc::Z, 1, 10)},
                                             {0x50, enc::IADDIU(3, 0, 0x33)},
                                             {0x58, kNopLower, kNopUpper | enc::kE}};
    for (bool recompiled : {false, true}) {
      SCOPED_TRACE(otherPathWrites ? "the other path writes VF10" : "the other path writes nothing");
      const Vu1Outcome o = RunPlacedOnVu1(program, 0, 1, 0, recompiled);
      EXPECT_EQ(o.tpc, 0x68u / 8) << recompiled;
      EXPECT_EQ(o.vi3, otherPathWrites && recompiled ? 0x33u : 0u) << recompiled;
    }
  }
}

// 36. A Q or P result pending across a block that several paths reach.
//     The same sharing as in 35: a block whose entry state asks for no
//     exact flag instances serves every state with the same first eight
//     bytes, so it keeps the stalls of the VF latencies it was compiled
//     for. A stall the path that runs has, and the block's first compile
//     did not, is missing from generated code's cycle count, and a Q or P
//     read a few pairs later sees the result from before the pending one
//     where the interpreter, a cycle later, already sees the new one. Loops
//     make such paths easy to meet (the loop compiles its body once per
//     flag-slot rotation, and its exit with each), and a division in a
//     loop's delay slot hands the loop's exit a pending Q. The flag
//     instances show the same cycle: a flag instruction a few pairs after
//     such a block reads the instance of the upper instruction a pair
//     before or after the interpreter's (met in the denser runs: FMAND on
//     an E-bit pair, two blocks after a B whose delay slot reads a VF
//     result that only one of the paths to the B had just written). In a
//     program with the divide unit, the EFU or the flag instructions, the
//     generator keeps the first pairs from every pair that paths lead to
//     from reading a VF register that an instruction writes
//     (random_program.h).
namespace {

constexpr u32 UpperWord(u32 op, u32 dest, u32 fd, u32 fs, u32 ft) { return enc::upper(op, dest, fd, fs, ft); }

// The dividends 6, 7, 8, 9 in VF26 and the divisors 16, 9, 4, 25 in VF27.
Vu0Registers WithDivisionOperands() {
  Vu0Registers regs;
  const float dividends[4] = {6, 7, 8, 9}, divisors[4] = {16, 9, 4, 25};
  for (int k = 0; k < 4; ++k) {
    regs.vf[26][k] = dividends[k];
    regs.vf[27][k] = divisors[k];
  }
  return regs;
}

// `pairs`, then three NOPs, ADDq copying Q into VF20.x, and the end: the
// reader four pairs after the last of `pairs`.
std::vector<enc::Pair> WithQReaderBehind(std::vector<enc::Pair> pairs) {
  const enc::Pair nop{kNopLower, kNopUpper};
  pairs.insert(pairs.end(), {nop, nop, nop, {kNopLower, enc::ADDq(enc::X, 20, 0)}, kEnd[0], kEnd[1]});
  return pairs;
}

}  // namespace

TEST_F(MvuKnownDifferencesThroughExports, QPendingAcrossABlockThatTwoPathsReach) {
  // DIV 9 / 16 and WAITQ; then IBLEZ VI0 (always taken) to 0x38 beside a
  // MAX into VF9, with DIV 9 / 9 in its delay slot. Its non-taken side,
  // which never runs, is a loop whose IBGTZ has a SQRT in its delay slot,
  // so the loop's exit reaches 0x38 with a Q pending as well, and compiles
  // the block there first, without VF9 pending. At 0x40 a read of VF9
  // stalls one cycle on the path that runs; ADDq at 0x60 copies Q into
  // VF20.x: seven cycles after the second DIV in the interpreter (its
  // result, 1), six in generated code (the first one's, 0.5625). Without
  // the SQRT the loop's exit has no Q pending, the two paths get blocks of
  // their own, and both engines read 1. Reading VF24 at 0x40 instead,
  // which nothing writes (the generator's rule), stalls neither path, and
  // both engines read the first DIV's 0.5625.
  const struct {
    bool sqrtInTheLoop, readsVf9;
    float interpreted, recompiled;
  } kCases[] = {{true, true, 1.0f, 0.5625f}, {false, true, 1.0f, 1.0f}, {true, false, 0.5625f, 0.5625f}};
  for (const auto& c : kCases) {
    const bool sqrtInTheLoop = c.sqrtInTheLoop, readsVf9 = c.readsVf9;
    const u32 divWbyX = enc::DIV(26, enc::bw, 27, enc::bx);
    const u32 divWbyY = enc::DIV(26, enc::bw, 27, enc::by);
    const u32 sqrtX = enc::lowerGroup(1, 14, enc::bx << 2, 27, 0);
    const enc::Pair nop{kNopLower, kNopUpper};
    const std::vector<enc::Pair> program =
        WithQReaderBehind({{divWbyX, kNopUpper},
                           {enc::WAITQ(), kNopUpper},
                           {BranchWord(0x2E, 0, 0, 4), UpperWord(16, enc::X | enc::Y | enc::W, 9, 20, 14)},
                           {divWbyY, kNopUpper},
                           nop,
                           {BranchWord(0x2D, 0, 12, -2), kNopUpper},
                           {sqrtInTheLoop ? sqrtX : kNopLower, kNopUpper},
                           nop,
                           {kNopLower, UpperWord(5, enc::Y | enc::Z | enc::W, 3, readsVf9 ? 9 : 24, 20)}});
    for (bool recompiled : {false, true}) {
      SCOPED_TRACE(sqrtInTheLoop ? "SQRT in the loop's delay slot" : "no SQRT in the loop");
      SCOPED_TRACE(readsVf9 ? "reads VF9" : "reads VF24");
      Vu0Registers regs = WithDivisionOperands();
      RunOnVu0(program, regs, recompiled);
      EXPECT_EQ(regs.vf[20][0], recompiled ? c.recompiled : c.interpreted) << recompiled;
    }
  }
}

// 36, through a wait. The VF latencies in which two entry states of a
// block differ need not come from the paths' own writes: a division that
// waits longer for an earlier one on one path stalls the pairs after it
// longer there, and the VF results written just before it are ready
// sooner. The block after it then has entry states that differ only in
// those latencies and serves them all with the code of the first compile.
// Compiling a block compiles every block it can lead to, along paths that
// never run as well, so that first compile can come from such a path. The
// generator keeps the first pairs after every division, EFU instruction
// and wait from reading a VF register that an instruction writes, as it
// does at the blocks that several paths reach (random_program.h).
TEST_F(MvuKnownDifferencesThroughExports, QPendingBehindAWaitOnOnePath) {
  // IBNE (taken) over WAITQ, with RSQRT 9 / sqrt(16) in its delay slot;
  // then SUBx into VF12 beside IBLTZ back to the start (never taken), with
  // DIV 6 / 4 in its delay slot, and ADDAq reading VF12 three pairs after
  // the SUBx. On the path that runs the DIV waits for the RSQRT, so VF12
  // is ready when ADDAq reads it, and ADDq, six pairs after the DIV, still
  // copies the RSQRT's 2.25. The compile of the paths that never run (the
  // branch back to the start leads around again, where the divisions wait
  // for each other by other amounts) made the block after the DIV first,
  // for a state in which ADDAq stalls a cycle: generated code then reads
  // the DIV's 1.5. Reading VF24, which nothing writes, both read 2.25.
  for (const bool readsTheWrite : {true, false}) {
    const u32 addaq = enc::upperGroup(0, 8, enc::Y | enc::Z | enc::W, readsTheWrite ? 12 : 24, 0);
    const enc::Pair nop{kNopLower, kNopUpper};
    const std::vector<enc::Pair> program =
        WithQReaderBehind({{BranchWord(0x29, 2, 1, 2), kNopUpper},
                           {enc::lowerGroup(2, 14, enc::bx << 2 | enc::bw, 27, 26), kNopUpper},  // RSQRT
                           {enc::WAITQ(), kNopUpper},
                           nop,
                           {BranchWord(0x2C, 0, 1, -5), UpperWord(4, enc::XYZW, 12, 24, 24)},
                           {enc::DIV(26, enc::bx, 27, enc::bz), kNopUpper},
                           nop,
                           {kNopLower, addaq}});
    for (bool recompiled : {false, true}) {
      SCOPED_TRACE(readsTheWrite ? "ADDAq reads VF12" : "ADDAq reads VF24");
      Vu0Registers regs = WithDivisionOperands();
      regs.vi[1] = 1;
      RunOnVu0(program, regs, recompiled);
      EXPECT_EQ(regs.vf[20][0], readsTheWrite && recompiled ? 1.5f : 2.25f) << recompiled;
    }
  }
}

namespace {

// ---------------------------------------------------------------------------
// Cycles (program_cycles_test.cpp shows each).
//
// 37. The end of a program. At an E-bit end or a taken T stop the
//     interpreter waits for every result still in its pipeline (an FMAC
//     result, Q, P, an integer load) and counts the wait; generated code
//     counts the pairs it ran and their stalls only. The recompiled count
//     is the interpreted one less that wait, which is up to the latency of
//     the last result (54 cycles for EATAN in the E bit's delay slot)
//     (TheEndOfAProgramWaitsOnlyInTheInterpreter; the random programs check
//     the rule on every program that can show no other difference in
//     cycles).
//
// 38. A taken T stop in the middle of a block. Generated code counts a
//     block's cycles when it enters it, so the pairs after the stop in the
//     same block count too (ATStopCountsItsWholeBlockInGeneratedCode).
//
// 39. The transfer cycles of kicks, 2 per quadword. The interpreter counts
//     those of a kick flushed by the next XGKICK (24) and none of what a
//     program end flushes; generated code with the XGKICK timing option
//     counts both, without it none (KickTransfersCountByEngineAndOption).
//
// 40. Budget slices. Generated code reports at most the budget of each
//     call, and a block that overruns it is counted up to the budget only:
//     a program run in small slices reports fewer cycles than run at once.
//     The interpreter counts every cycle, overrunning a budget by its last
//     pair (BudgetSlicesLoseTheOverrunOfABlockInGeneratedCode).
//
// 41. A program without an E bit. Generated code compiles one pass of micro
//     memory (512 pairs on VU0, 2048 on VU1) into a block and ends the
//     program after it, at pair 0, no longer running; the interpreter runs
//     until the budget is spent and leaves the unit running
//     (AProgramWithoutAnEBitEndsAfterOnePassInGeneratedCode).
//
// ---------------------------------------------------------------------------
// Operands that are not finite.
//
// 42. The clamp modes. Generated code clamps by the clamp set of each upper
//     instruction: mode 1 range-clamps only the operands in the set (a NaN
//     of either sign becomes 0x7F7FFFFF) and passes the others; mode 2
//     range-clamps every operand and the result; mode 3 clamps every operand
//     keeping its sign. The interpreter, in modes 1-3, turns every infinite
//     or NaN operand into the largest value of its sign. So in mode 1 an
//     infinity or NaN outside the clamp set reaches the result, and in modes
//     1 and 2 a negative NaN that is clamped becomes positive
//     (mvu_op_table_test.cpp, TheClampSetWithOperandsThatAreNotFinite).
//
// ---------------------------------------------------------------------------
// The flags the host reads back at a program's end.
//
// 43. Overflow and underflow. Generated code derives neither: no O or U
//     bit in the MAC flag, none in the status flag or its sticky bits. The
//     interpreter sets O for a result that is infinite or a NaN, which an
//     operand of that kind gives in clamp mode 0 (in modes 1-3 operands are
//     clamped first, and its flush to zero leaves U unset).
//
// 44. The flag-update option. With it, generated code leaves out the
//     status updates that no flag instruction reads, by design: a sticky
//     bit that only such an update set is missing from the status the host
//     reads at the end.
//
// 45. The flags at the end of a VU1 program. Generated code keeps the flag
//     instances that later flag reads of the program would need, not the
//     last values: with no flag instruction, the MAC flag and the status
//     flag's current bits do not show the last upper instruction (its
//     sticky bits do), where the interpreter has them from it. The exports
//     give the host no read of VU1's flags; a later program's flag
//     instructions see what the kept instances hold. VU0, whose flags the
//     host reads through the call, ends with the last values on both.

// The status and MAC flag a program leaves, by either engine.
struct EndFlags {
  u32 status, mac;
};

EndFlags FlagsAtTheEnd(int unit, const std::vector<enc::Pair>& pairs, const float (&vf1)[4],
                       const zorb_vu_config& config, bool recompiled) {
  if (unit == 0) {
    Vu0Registers regs;
    std::memcpy(regs.vf[1], vf1, sizeof vf1);
    RunOnVu0(pairs, regs, recompiled, config);
    return {regs.status, regs.mac};
  }
  InitEngines(recompiled, config);
  std::memset(zorb_vu_code_mem(), 0, 0x4000);
  WriteProgram(zorb_vu_code_mem(), pairs);
  zorb_vu_micro_written(0, 0x4000);
  std::memcpy(vu1Regs.VF[1].F, vf1, sizeof vf1);
  vu1Regs.VI[REG_STATUS_FLAG].UL = vu1Regs.VI[REG_MAC_FLAG].UL = 0;
  vu1Regs.statusFlag = vu1Regs.macFlag = 0;
  for (u32& f : vu1Regs.microStatusFlags) f = 0;
  for (u32& f : vu1Regs.microMacFlags) f = 0;
  zorb_vu_execute(0, 1000);
  return {vu1Regs.VI[REG_STATUS_FLAG].UL, vu1Regs.VI[REG_MAC_FLAG].UL};
}

TEST_F(MvuKnownDifferencesThroughExports, FlagsTheHostReadsAtTheEnd) {
  const float inf = std::numeric_limits<float>::infinity();
  zorb_vu_config flagOption{};
  flagOption.flag_shortcut = 1;
  const u32 subXyz = enc::SUB(enc::XYZ, 3, 0, 1);  // VF3 = VF0 - VF1: negative
  // ADD.x VF3, VF0, VF0 sets Z and its sticky bit ZS; ADD.w VF4, VF1, VF1
  // clears Z again, and the sticky bit stays.
  const std::vector<enc::Pair> zeroThenNot = {{kNopLower, enc::ADD(enc::X, 3, 0, 0)},
                                              {kNopLower, enc::ADD(enc::W, 4, 1, 1)},
                                              kEnd[1],
                                              kEnd[1],
                                              kEnd[1],
                                              kEnd[1],
                                              kEnd[0],
                                              kEnd[1]};
  const std::vector<enc::Pair> fourBefore = {{kNopLower, subXyz}, kEnd[1], kEnd[1], kEnd[1], kEnd[0], kEnd[1]};
  const struct Row {
    const char* name;
    int unit;
    zorb_vu_config config;
    std::vector<enc::Pair> pairs;
    float vf1[4];
    EndFlags interpreted, recompiled;
  } kRows[] = {
      // ADD.x VF3, VF1, VF0 with VF1.x infinite: O of x, then O and OS.
      {"an infinity in clamp mode 0 (43)",
       0,
       {},
       EndedProgram({kNopLower, enc::ADD(enc::X, 3, 1, 0)}),
       {inf, 1, 1, 1},
       {0x208, 0x8000},
       {0, 0}},
      {"the flag-update option (44)", 0, flagOption, zeroThenNot, {1, 2, 3, 4}, {0x40, 0}, {0, 0}},
      {"the same without the option", 0, {}, zeroThenNot, {1, 2, 3, 4}, {0x40, 0}, {0x40, 0}},
      {"VU1, in the delay slot (45)", 1, {}, {kEnd[0], {kNopLower, subXyz}}, {1, 2, 3, 4}, {0x82, 0xE0}, {0x80, 0}},
      {"VU1, on the E-bit pair",
       1,
       {},
       {{kNopLower, subXyz | enc::kE}, kEnd[1]},
       {1, 2, 3, 4},
       {0x82, 0xE0},
       {0x80, 0}},
      {"VU1, four pairs before the E bit", 1, {}, fourBefore, {1, 2, 3, 4}, {0x82, 0xE0}, {0x80, 0}},
      {"VU0, in the delay slot", 0, {}, {kEnd[0], {kNopLower, subXyz}}, {1, 2, 3, 4}, {0x82, 0xE0}, {0x82, 0xE0}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    for (const bool recompiled : {false, true}) {
      const EndFlags got = FlagsAtTheEnd(row.unit, row.pairs, row.vf1, row.config, recompiled);
      const EndFlags& want = recompiled ? row.recompiled : row.interpreted;
      EXPECT_EQ(got.status, want.status) << std::hex << recompiled;
      EXPECT_EQ(got.mac, want.mac) << std::hex << recompiled;
    }
  }
}

// ---------------------------------------------------------------------------
// Stops.
//
// 46. A D bit with its enable bit set in FBRST. The interpreter ends the
//     program after that pair, sets the unit's D-stop bit in VPU_STAT and
//     raises the end interrupt; generated code takes no D-bit stop and runs
//     on (a D bit without its enable bit changes nothing on either).

TEST_F(MvuKnownDifferencesThroughExports, EnabledDbitStopsOnlyTheInterpreter) {
  // IADDIU VI3 with the D bit at 0x100; IADDIU VI6 in the next pair.
  const std::vector<PlacedPair> program = {{0x100, enc::IADDIU(3, 0, 1), kNopUpper | enc::kD},
                                           {0x108, enc::IADDIU(6, 0, 0x22)},
                                           {0x110, kNopLower, kNopUpper | enc::kE}};
  for (const bool enabled : {true, false}) {
    for (const bool recompiled : {false, true}) {
      SCOPED_TRACE(std::string(enabled ? "enabled, " : "not enabled, ") + (recompiled ? "recompiled" : "interpreted"));
      const u32 fbrst = enabled ? kFbrstVu1DEnable : 0;
      const Vu1Outcome o = RunPlacedOnVu1(program, 0x100, 0, fbrst, recompiled);
      const bool stops = enabled && !recompiled;
      EXPECT_EQ(o.vi3, 1u);
      EXPECT_EQ(o.vi6, stops ? 0x1234u : 0x22u);
      EXPECT_EQ(o.tpc, stops ? 0x108u / 8 : 0x120u / 8);
      EXPECT_EQ((zorb_vu_vpu_stat() & kVpuStatVu1DStop) != 0, stops);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Mended, no longer differences (their regression tests):
//  - an E bit on a conditional branch and the flags
//    (branch_end_flags_test.cpp);
//  - a T stop or flag reader behind a branch in a branch's delay slot
//    (flag_read_scan_test.cpp, BranchInADelaySlotBehindAFlagWrite);
//  - a flag reader behind a T bit that does not stop
//    (flag_read_scan_test.cpp, FlagReaderBehindATbit).
