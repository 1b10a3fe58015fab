// MAX/MINI, CLIP and the fixed-point conversions of both units against
// models written from their definitions, over random and edge-biased bit
// patterns.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "fmac_oracle.h"
#include "vu/interp_handlers.h"
#include "vu_test_support.h"

namespace {

using namespace enc;

u32 edgePattern(std::mt19937& rng) {
  static constexpr u32 kSpecial[] = {0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000,
                                     0x7F7FFFFF, 0x00000001, 0x80000001, 0x4F000000, 0xCF000000, 0x4EFFFFFF,
                                     0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x3F800000};
  switch (rng() % 4) {
    case 0: return kSpecial[rng() % 16];
    case 1: return (rng() & 0x80000000u) | (120 + rng() % 45) << 23 | (rng() & 0x7FFFFF);
    default: return static_cast<u32>(rng());
  }
}

class UpperOracle : public vutest::VuModeTest {
 protected:
  std::mt19937 rng{11};
  VUContext& unitVu(int unit) { return unit == 0 ? vu0Regs : vu1Regs; }
};

// The bit-pattern order as a plain integer key: -0 just below +0, negative
// patterns ordered by magnitude, NaNs beyond the infinities.
long long orderKey(u32 b) { return (b & 0x80000000u) ? -static_cast<long long>(b & 0x7FFFFFFFu) - 1 : b; }

TEST_F(UpperOracle, MaxAndMiniFollowTheBitPatternOrder) {
  for (int n = 0; n < 100000; ++n) {
    const int unit = n & 1;
    const bool max = (n >> 1) & 1;
    VUContext& vu = unitVu(unit);
    for (int c = 0; c < 4; ++c) {
      vu.VF[1].UL[c] = edgePattern(rng);
      vu.VF[2].UL[c] = rng() % 3 ? edgePattern(rng) : vu.VF[1].UL[c] ^ 0x80000000u;
    }
    const VuVector s = vu.VF[1], t = vu.VF[2], old = vu.VF[3];
    const u32 macBefore = vu.macFlag = rng() & 0xFFFF, statusBefore = vu.statusFlag = rng() & 0xFFF;
    const u32 dest = rng() % 16;
    vu.code = upper(max ? 43 : 47, dest, 3, 1, 2);
    (unit == 0 ? (max ? vu0OpMAX : vu0OpMINI) : (max ? vu1OpMAX : vu1OpMINI))();
    for (int c = 0; c < 4; ++c) {
      const bool sLarger = orderKey(s.UL[c]) > orderKey(t.UL[c]);
      const u32 want = !(dest & (8u >> c)) ? old.UL[c]
                       : max               ? (sLarger ? s.UL[c] : t.UL[c])
                                           : (sLarger ? t.UL[c] : s.UL[c]);
      ASSERT_EQ(vu.VF[3].UL[c], want) << std::hex << (max ? "MAX " : "MINI ") << s.UL[c] << " " << t.UL[c];
    }
    ASSERT_EQ(vu.macFlag, macBefore);
    ASSERT_EQ(vu.statusFlag, statusBefore);
  }
}

TEST_F(UpperOracle, ClipComparesMagnitudesWithTheWComponent) {
  for (int n = 0; n < 100000; ++n) {
    const int unit = n & 1;
    VUContext& vu = unitVu(unit);
    for (int c = 0; c < 4; ++c) vu.VF[1].UL[c] = edgePattern(rng);
    vu.VF[2].UL[3] = rng() % 4 ? edgePattern(rng) : vu.VF[1].UL[rng() % 3];
    const u32 before = vu.clipFlag = static_cast<u32>(rng());
    vu.code = CLIP(1, 2) | (rng() % 16) << 21;  // the dest bits do not matter
    (unit == 0 ? vu0OpCLIP : vu1OpCLIP)();
    const u32 w = vu.VF[2].UL[3];
    // The limit is |w|; a w with a zero exponent reads as the largest
    // denormal magnitude.
    const u32 limit = (w & 0x7F800000u) ? (w & 0x7FFFFFFFu) : 0x007FFFFFu;
    u32 judgement = 0;
    for (int c = 0; c < 3; ++c) {
      const u32 v = vu.VF[1].UL[c];
      if ((v & 0x7FFFFFFFu) > limit) judgement |= (v & 0x80000000u ? 2u : 1u) << (2 * c);
    }
    ASSERT_EQ(vu.clipFlag, ((before << 6) | judgement) & 0xFFFFFFu) << std::hex << w;
  }
}

// Float to fixed point: the scaled value is a binary32 product (exact in
// double, then truncated), a denormal input reads as zero, magnitudes from
// 2^31 on (and infinities and NaNs) saturate by sign.
s32 ftoiModel(u32 in, int fraction) {
  const u32 b = (in & 0x7F800000u) == 0 ? in & 0x80000000u : in;
  const float scaled = std::bit_cast<float>(
      fmacoracle::narrowTowardZero(static_cast<double>(std::bit_cast<float>(b)) * std::ldexp(1.0, fraction)));
  const u32 sb = (b & 0x7F800000u) == 0x7F800000u ? b : std::bit_cast<u32>(scaled);
  if ((sb & 0x7F800000u) >= 0x4F000000u) return (sb & 0x80000000u) ? INT32_MIN : INT32_MAX;
  return static_cast<s32>(std::trunc(static_cast<double>(std::bit_cast<float>(sb))));
}
// Fixed point to float: the integer truncated to binary32, then scaled.
u32 itofModel(s32 in, int fraction) {
  const u32 f = fmacoracle::narrowTowardZero(static_cast<double>(in));
  return fmacoracle::narrowTowardZero(static_cast<double>(std::bit_cast<float>(f)) * std::ldexp(1.0, -fraction));
}

TEST_F(UpperOracle, FixedPointConversionsMatchTheModel) {
  using Handler = void (*)();
  const struct {
    int fraction;
    Handler ftoi[2], itof[2];
    u32 ftoiOp, itofOp;  // sub-opcodes in group bits 6-10 with their group
  } kinds[] = {
      {0, {vu0OpFTOI0, vu1OpFTOI0}, {vu0OpITOF0, vu1OpITOF0}, 0, 0},
      {4, {vu0OpFTOI4, vu1OpFTOI4}, {vu0OpITOF4, vu1OpITOF4}, 1, 1},
      {12, {vu0OpFTOI12, vu1OpFTOI12}, {vu0OpITOF12, vu1OpITOF12}, 2, 2},
      {15, {vu0OpFTOI15, vu1OpFTOI15}, {vu0OpITOF15, vu1OpITOF15}, 3, 3},
  };
  for (int n = 0; n < 100000; ++n) {
    const auto& k = kinds[n % 4];
    const int unit = (n >> 2) & 1;
    VUContext& vu = unitVu(unit);
    for (int c = 0; c < 4; ++c) {
      vu.VF[1].UL[c] = edgePattern(rng);
      vu.VF[2].SL[c] = rng() % 2 ? static_cast<s32>(rng()) : static_cast<s32>(rng() % 200000) - 100000;
    }
    vu.code = upperGroup(k.ftoiOp, 5, XYZW, 1, 3);
    k.ftoi[unit]();
    vu.code = upperGroup(k.itofOp, 4, XYZW, 2, 4);
    k.itof[unit]();
    for (int c = 0; c < 4; ++c) {
      ASSERT_EQ(vu.VF[3].SL[c], ftoiModel(vu.VF[1].UL[c], k.fraction))
          << "FTOI" << k.fraction << " of " << std::hex << vu.VF[1].UL[c];
      ASSERT_EQ(vu.VF[4].UL[c], itofModel(vu.VF[2].SL[c], k.fraction))
          << "ITOF" << k.fraction << " of " << std::hex << vu.VF[2].SL[c];
    }
  }
}

}  // namespace
