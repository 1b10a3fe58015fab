#include <gtest/gtest.h>

#include "vu/interp_vu.h"
#include "vu_test_support.h"

namespace {

using namespace enc;
using vutest::loadProgram;
using vutest::setVector;

// Between runs TPC holds a pair index; one step must run the pair it names
// and leave TPC on the next pair, for both units.
TEST(InterpSingleStep, RunsThePairThatTpcNames) {
  for (int unit = 0; unit < 2; ++unit) {
    SCOPED_TRACE(unit);
    vutest::resetUnits();
    VUContext& vu = unit == 0 ? vu0Regs : vu1Regs;
    setVector(vu, 2, 1.5f, 0, 0, 0);
    setVector(vu, 3, 2.0f, 0, 0, 0);
    loadProgram(vu, {{NOPL(), NOP()}, {NOPL(), ADD(X, 1, 2, 3)}, {NOPL(), NOP()}});
    vu.VI[REG_TPC].UL = 1;
    const u64 before = vu.cycle;
    if (unit == 0)
      interpVU0.SingleStep();
    else
      interpVU1.SingleStep();
    EXPECT_EQ(vu.cycle - before, 1u);
    EXPECT_EQ(vu.VI[REG_TPC].UL, 2u);
    // The ADD's result sits in the FMAC pipeline: it is in flight, not lost.
    EXPECT_EQ(vu.fmacCount, 1u);
  }
}

}  // namespace
