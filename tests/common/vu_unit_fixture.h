// The fixture of the tests that run the VU recompiler's emitters: the VU
// floating-point mode, one unit's record made fresh before each test, and
// what most of them set up besides: a clamp mode and random registers.
#pragma once

#include <random>

#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_support.h"
#include "vu/vu_context.h"
#include "vu/vu_settings.h"

namespace mvutest {

// A configuration's clamp mode on one unit: 1 clamps overflowed values, 2
// also the extra cases, 3 also keeps signs.
inline void setClampMode(int unit, int mode) {
  (unit == 0 ? vuSettings.vu0ClampOverflow : vuSettings.vu1ClampOverflow) = mode >= 1;
  (unit == 0 ? vuSettings.vu0ClampExtra : vuSettings.vu1ClampExtra) = mode >= 2;
  (unit == 0 ? vuSettings.vu0ClampSign : vuSettings.vu1ClampSign) = mode >= 3;
}

// Twelve significant bits at most: the product of two is exact.
inline u32 shortValue(std::mt19937& rng) {
  const u32 sign = (rng() & 1) << 31;
  return sign | (110 + rng() % 35) << 23 | (rng() & 0x7FF000);
}

// VF1-VF31, ACC, I and Q from `value()` (VF0 stays 0, 0, 0, 1).
template <typename Value>
void randomFloatRegisters(VUContext& vu, Value value) {
  for (int r = 1; r < 32; ++r)
    for (int k = 0; k < 4; ++k) vu.VF[r].UL[k] = value();
  for (int k = 0; k < 4; ++k) vu.ACC.UL[k] = value();
  vu.VI[REG_I].UL = value();
  vu.VI[REG_Q].UL = value();
}

// VI1-VI15 (16 bits each), then VF1-VF31 (any bits).
inline void randomViAndVf(VUContext& vu, std::mt19937& rng) {
  for (int r = 1; r < 16; ++r) vu.VI[r].UL = rng() & 0xFFFF;
  for (int r = 1; r < 32; ++r)
    for (int k = 0; k < 4; ++k) vu.VF[r].UL[k] = rng();
}

// Unit `Index` (0 or 1) cleared, with a new allocator, before each test.
template <int Index>
class UnitTest : public vutest::VuModeTest {
 public:
  void SetUp() override {
    VuModeTest::SetUp();
    unit_ = &freshUnit(Index);
  }
  microVU& unit() { return *unit_; }
  mVUregAlloc& alloc() { return *unit_->allocator; }

 protected:
  microVU* unit_ = nullptr;
};

}  // namespace mvutest
