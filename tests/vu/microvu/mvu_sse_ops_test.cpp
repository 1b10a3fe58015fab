// The clamp-aware arithmetic of the upper instructions in each clamp mode:
// modes 0 and 1 leave the operation bare, mode 2 range-clamps both operands
// and the result, mode 3 keeps the sign of out-of-range operands.
#include "vu/microvu/mvu_sse_ops.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/vu_unit_fixture.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_support.h"

namespace {

using namespace x86Emitter;
using mvutest::encodingName;
using mvutest::encodings;
using mvutest::scratch;

IndirectOperand Words(int at) { return IndirectOperand::Absolute(&scratch.words[at]).WithSize(16); }

constexpr u32 kInf = 0x7F800000, kNegNaN = 0xFFC00000, kOne = 0x3F800000, kTwo = 0x40000000, kMax = 0x7F7FFFFF,
              kMin = 0xFF7FFFFF;

TEST(MvuSseOps, OperandsAndResultsClampByMode) {
  struct Case {
    const char* what;
    int op;
    u32 to, from;
    u32 want[4];  // by clamp mode
  };
  const Case cases[] = {
      {"+inf + 1", kSseAdd, kInf, kOne, {kInf, kInf, kMax, kMax}},
      // -0x7F7FFFFF + 1 rounds toward zero, to the next float inward.
      {"-NaN + 1", kSseAdd, kNegNaN, kOne, {kNegNaN, kNegNaN, kMax, kMin - 1}},
      {"1 + 1", kSseAdd, kOne, kOne, {kTwo, kTwo, kTwo, kTwo}},
      {"+inf * 0", kSseMul, kInf, 0, {kNegNaN, kNegNaN, 0, 0}},
      {"1 - +inf", kSseSub, kOne, kInf, {0xFF800000, 0xFF800000, kMin - 1, kMin - 1}},
  };
  vutest::resetUnits();
  microVU& unit = mvutest::freshUnit(0);
  for (bool avx : encodings()) {
    for (int mode = 0; mode < 4; ++mode) {
      mvutest::setClampMode(0, mode);
      for (const Case& c : cases) {
        for (bool scalar : {false, true}) {
          SCOPED_TRACE(std::string(c.what) + (scalar ? " scalar " : " packed ") + encodingName(avx) + " mode " +
                       std::to_string(mode));
          for (int k = 0; k < 4; ++k) {
            scratch.words[k] = c.to;
            scratch.words[4 + k] = c.from;
          }
          scratch.words[1] = kTwo;  // lanes 1-3 of a scalar operation's destination stay
          mvutest::emitAndRun(unit, avx, [&] {
            const Register to = unit.allocator->bindVF(kVfTemporary);
            const Register from = unit.allocator->bindVF(kVfTemporary);
            EmitLoadXmm(kMovapsSet, to, Words(0));
            EmitLoadXmm(kMovapsSet, from, Words(4));
            mVUsseOpTable[(scalar ? kSseScalar : 0) + c.op](unit, to, from, NoRegister, NoRegister);
            EmitStoreXmm(kMovapsSet, Words(8), to);
          });
          EXPECT_EQ(scratch.words[8], c.want[mode]);
          EXPECT_EQ(scratch.words[10], scalar ? c.to : c.want[mode]);
          if (scalar) EXPECT_EQ(scratch.words[9], kTwo);
        }
      }
    }
  }
}

}  // namespace
