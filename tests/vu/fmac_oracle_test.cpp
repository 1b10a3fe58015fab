// The FMAC handlers of both units against the independent double-precision
// model: 100 000 random and edge-biased instructions per family here; the
// program vu_fmac_oracle runs a million or more.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "fmac_oracle.h"
#include "vu_test_support.h"

namespace {

using fmacoracle::Family;

// The model's narrowing against values worked out by hand.
TEST(FmacModel, NarrowsTowardZeroAndFlushes) {
  const struct {
    double x;
    fmacoracle::u32 want;
  } cases[] = {
      {1.0 + 1.5 * std::ldexp(1.0, -24), 0x3F800000},  // truncated, not rounded up
      {-(1.0 + 1.5 * std::ldexp(1.0, -24)), 0xBF800000},
      {std::ldexp(1.0, 128), 0x7F7FFFFF},  // past the top: the largest finite value
      {-std::ldexp(1.0, 200), 0xFF7FFFFF},
      {std::ldexp(1.0, -127), 0x00000000},  // below the normal range: zero
      {-std::ldexp(1.0, -127), 0x80000000},
      {std::ldexp(1.0, -126), 0x00800000},
      {-0.0, 0x80000000},
      // (1 + 2^-12)^2 - 1 = 2^-11 + 2^-24, exactly representable
      {static_cast<double>(std::bit_cast<float>(0x3F800800u)) * std::bit_cast<float>(0x3F800800u) - 1.0, 0x3A000400},
  };
  for (const auto& c : cases) EXPECT_EQ(fmacoracle::narrowTowardZero(c.x), c.want) << c.x;
  EXPECT_EQ(fmacoracle::normalizeModel(0x7F800000, true), 0x7F7FFFFFu);
  EXPECT_EQ(fmacoracle::normalizeModel(0xFFC00000, true), 0xFF7FFFFFu);
  EXPECT_EQ(fmacoracle::normalizeModel(0x7F800000, false), 0x7F800000u);
  EXPECT_EQ(fmacoracle::normalizeModel(0x807FFFFF, false), 0x80000000u);
}

class FmacOracle : public vutest::VuModeTest, public ::testing::WithParamInterface<Family> {};

TEST_P(FmacOracle, HandlersMatchTheModelBitForBit) {
  const fmacoracle::Outcome out = fmacoracle::runFamily(GetParam(), 100000, 1);
  EXPECT_EQ(out.checked, 100000u);
  EXPECT_EQ(out.mismatches, 0u);
  for (const std::string& m : out.firstMismatches) ADD_FAILURE() << m;
}

INSTANTIATE_TEST_SUITE_P(Families, FmacOracle,
                         ::testing::Values(Family::Add, Family::Sub, Family::Mul, Family::Madd, Family::Msub,
                                           Family::Adda, Family::Suba, Family::Mula, Family::Madda, Family::Msuba,
                                           Family::Opmula, Family::Opmsub),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           return std::string(fmacoracle::familyName(info.param));
                         });

}  // namespace
