// Where the recompiled code and the interpreter knowingly give different
// results for the same instruction. Tests that compare the two engines leave
// these cases out by construction (they never generate them), never by
// loosening a comparison. Each difference has one test here that shows it.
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
#include <gtest/gtest.h>

#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_support.h"
#include "vu/interp_handlers.h"
#include "vu/microvu/mvu_fmac.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_upper_word.h"

namespace {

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
    mVUemitFMACmadd(unit, 1, kFormVector, 0);
    unit.code = adda;
    mVUemitFMAC(unit, 1, kFormVector, kSseAdd, true, 0);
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
    mVUdispatchUpper(unit, kPassEmit);
    unit.allocator->flushAllRegs(true);
  });
  EXPECT_EQ(vu.ACC.F[0], 2.0f * 7.0f);
  EXPECT_EQ(vu.ACC.F[3], 4.0f * 8.0f) << "recompiled, ACC.w = Fs.w * Ft.w";
}

}  // namespace
