// The divide unit (Q) and the elementary-function unit (P): special cases
// of DIV, SQRT and RSQRT, the EFU's closed forms, its series against a
// long-double model of the same series, and Q and P reaching programs
// through WAITQ and WAITP.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <random>

#include "fmac_oracle.h"
#include "vu/interp_handlers.h"
#include "vu/interp_vu.h"
#include "vu_test_support.h"

namespace {

using namespace enc;
using vutest::bits;
using vutest::setVector;

constexpr u32 kPlusInf = 0x7F800000, kMax = 0x7F7FFFFF;

// Lower FDIV/EFU word: fs with component fsf, ft with component ftf.
constexpr u32 fdivWord(u32 sub, u32 group, u32 fs, u32 fsf, u32 ft, u32 ftf) {
  return lowerGroup(group, sub, (ftf << 2) | fsf, ft, fs);
}

using Handler = void (*)();
struct Twin {
  Handler vu0, vu1;
  u32 sub, group;
};
constexpr Twin kDiv{vu0OpDIV, vu1OpDIV, 14, 0};
constexpr Twin kSqrt{vu0OpSQRT, vu1OpSQRT, 14, 1};
constexpr Twin kRsqrt{vu0OpRSQRT, vu1OpRSQRT, 14, 2};

class InterpFdivEfu : public vutest::VuModeTest {
 protected:
  static VUContext& unitVu(int unit) { return unit == 0 ? vu0Regs : vu1Regs; }
  // Runs the twin of `unit` with fs = VF1 component fsf, ft = VF2 component ftf.
  static void run(int unit, const Twin& t, u32 fsf = 0, u32 ftf = 0) {
    unitVu(unit).code = fdivWord(t.sub, t.group, 1, fsf, 2, ftf);
    (unit == 0 ? t.vu0 : t.vu1)();
  }
};

TEST_F(InterpFdivEfu, DivideUnitSpecialCases) {
  constexpr u32 I = 0x010, D = 0x020;
  const struct {
    const char* what;
    const Twin* op;
    u32 f, d;     // fs.x and ft.x bits (SQRT reads ft only)
    int vu0Mode;  // VU0's clamp mode; VU1's is the other one
    u32 wantQ, wantFlags;
  } cases[] = {
      {"DIV 1/0", &kDiv, bits(1.0f), 0, 0, kMax, D},
      {"DIV -1/0", &kDiv, bits(-1.0f), 0, 0, 0xFF7FFFFF, D},
      {"DIV 0/-0 is invalid", &kDiv, 0, 0x80000000, 0, 0xFF7FFFFF, I},
      {"DIV NaN/0 counts as non-zero", &kDiv, 0x7FC00000, 0, 0, kMax, D},
      {"DIV by a denormal divides by zero", &kDiv, bits(2.0f), 0x00000001, 0, kMax, D},
      {"DIV 6/3", &kDiv, bits(6.0f), bits(3.0f), 0, bits(2.0f), 0},
      {"DIV rounds toward zero", &kDiv, bits(1.0f), bits(3.0f), 0, 0x3EAAAAAA, 0},
      {"DIV 1/inf unclamped", &kDiv, bits(1.0f), kPlusInf, 0, 0, 0},
      {"DIV inf/1 unclamped", &kDiv, kPlusInf, bits(1.0f), 0, kPlusInf, 0},
      {"DIV 1/inf with VU0 clamping", &kDiv, bits(1.0f), kPlusInf, 1, 0, 0},
      {"DIV inf/1 with VU0 clamping", &kDiv, kPlusInf, bits(1.0f), 1, kMax, 0},
      {"SQRT -4", &kSqrt, 0, bits(-4.0f), 0, bits(2.0f), I},
      {"SQRT -0 sets nothing", &kSqrt, 0, 0x80000000, 0, 0, 0},
      {"SQRT 2", &kSqrt, 0, bits(2.0f), 0, 0x3FB504F3, 0},
      {"RSQRT 1/sqrt(-4)", &kRsqrt, bits(1.0f), bits(-4.0f), 0, bits(0.5f), I},
      {"RSQRT 0/sqrt(0)", &kRsqrt, 0, 0, 0, 0, I | D},
      {"RSQRT -0/sqrt(0) keeps the sign", &kRsqrt, 0x80000000, 0, 0, 0x80000000, I | D},
      {"RSQRT 2/sqrt(0)", &kRsqrt, bits(2.0f), 0, 0, kMax, D},
      {"RSQRT -2/sqrt(-0)", &kRsqrt, bits(-2.0f), 0x80000000, 0, kMax, D},
      {"RSQRT 3/sqrt(9)", &kRsqrt, bits(3.0f), bits(9.0f), 0, bits(1.0f), 0},
  };
  for (const auto& c : cases) {
    for (int unit = 0; unit < 2; ++unit) {
      SCOPED_TRACE(::testing::Message() << c.what << " unit " << unit);
      vuSettings.vu0ClampOverflow = c.vu0Mode != 0;
      vuSettings.vu1ClampOverflow = c.vu0Mode == 0;  // VU1's own mode never matters here
      VUContext& vu = unitVu(unit);
      vu.VF[1].UL[1] = c.f;
      vu.VF[2].UL[2] = c.d;
      vu.statusFlag = 0xFFF;  // I and D are replaced; every other bit stays
      vu.pendingQ.UL = 0x12345678;
      run(unit, *c.op, 1, 2);
      EXPECT_EQ(vu.pendingQ.UL, c.wantQ);
      EXPECT_EQ(vu.statusFlag, 0xFCFu | c.wantFlags);
      EXPECT_EQ(vu.VI[REG_Q].UL, 0u);  // visible only through the stall model
    }
  }
}

// Lower EFU words by mnemonic.
struct Efu {
  const char* name;
  Handler vu0, vu1;
  u32 sub, group;
};
constexpr Efu kEsadd{"ESADD", vu0OpESADD, vu1OpESADD, 28, 0};
constexpr Efu kErsadd{"ERSADD", vu0OpERSADD, vu1OpERSADD, 28, 1};
constexpr Efu kEleng{"ELENG", vu0OpELENG, vu1OpELENG, 28, 2};
constexpr Efu kErleng{"ERLENG", vu0OpERLENG, vu1OpERLENG, 28, 3};
constexpr Efu kEatanxy{"EATANxy", vu0OpEATANxy, vu1OpEATANxy, 29, 0};
constexpr Efu kEatanxz{"EATANxz", vu0OpEATANxz, vu1OpEATANxz, 29, 1};
constexpr Efu kEsum{"ESUM", vu0OpESUM, vu1OpESUM, 29, 2};
constexpr Efu kEsqrt{"ESQRT", vu0OpESQRT, vu1OpESQRT, 30, 0};
constexpr Efu kErsqrt{"ERSQRT", vu0OpERSQRT, vu1OpERSQRT, 30, 1};
constexpr Efu kErcpr{"ERCPR", vu0OpERCPR, vu1OpERCPR, 30, 2};
constexpr Efu kEsin{"ESIN", vu0OpESIN, vu1OpESIN, 31, 0};
constexpr Efu kEatan{"EATAN", vu0OpEATAN, vu1OpEATAN, 31, 1};
constexpr Efu kEexp{"EEXP", vu0OpEEXP, vu1OpEEXP, 31, 2};

u32 runEfu(int unit, const Efu& e, const float (&v)[4], u32 fsf = 0) {
  VUContext& vu = unit == 0 ? vu0Regs : vu1Regs;
  setVector(vu, 5, v[0], v[1], v[2], v[3]);
  vu.code = lowerGroup(e.group, e.sub, fsf, 0, 5);
  const u32 status = vu.statusFlag;
  (unit == 0 ? e.vu0 : e.vu1)();
  EXPECT_EQ(vu.statusFlag, status) << e.name << " touches no flag";
  return vu.pendingP.UL;
}

TEST_F(InterpFdivEfu, ClosedFormsAndSeriesAtZero) {
  const float nan = std::bit_cast<float>(0x7FC00000u);
  const struct {
    const Efu* op;
    float v[4];
    u32 fsf;
    u32 want;
  } cases[] = {
      {&kEsadd, {1, 2, 3, 9}, 0, bits(14.0f)},
      {&kEleng, {3, 4, 0, 0}, 0, bits(5.0f)},
      {&kEleng, {nan, 0, 0, 0}, 0, 0x7FC00000},  // NaN stays
      {&kErleng, {0, 0, 0, 0}, 0, 0},
      {&kErleng, {3, 4, 0, 0}, 0, bits(0.2f) - 1},  // 1/5 truncated
      {&kErsadd, {0, 0, 0, 0}, 0, 0},
      {&kErsadd, {0, 2, 0, 0}, 0, bits(0.25f)},
      {&kEsum, {1, 2, 3, 4}, 0, bits(10.0f)},
      {&kEsqrt, {0, -4, 0, 0}, 1, bits(-4.0f)},
      {&kEsqrt, {0, 0, 9, 0}, 2, bits(3.0f)},
      {&kErsqrt, {0, 0, 0, 0}, 3, 0},
      {&kErsqrt, {0, 0, 0, -0.0f}, 3, 0x80000000},
      {&kErsqrt, {4, 0, 0, 0}, 0, bits(0.5f)},
      {&kErcpr, {-0.0f, 0, 0, 0}, 0, 0x80000000},
      {&kErcpr, {0, 4, 0, 0}, 1, bits(0.25f)},
      {&kErcpr, {3, 0, 0, 0}, 0, 0x3EAAAAAA},
      {&kEsin, {0, 0, 0, 0}, 0, 0},
      {&kEatan, {0, 0, 0, 0}, 0, 0x3F490FDB},
      {&kEatanxy, {0, 123, 0, 0}, 0, 0},
      {&kEatanxz, {-0.0f, 0, 7, 0}, 0, 0},
      {&kEexp, {0, 0, 0, 0}, 0, bits(1.0f)},
  };
  for (const auto& c : cases)
    for (int unit = 0; unit < 2; ++unit)
      EXPECT_EQ(runEfu(unit, *c.op, c.v, c.fsf), c.want) << c.op->name << " unit " << unit << " of " << c.v[c.fsf];
}

// The series written again from their definitions, in long double, and
// narrowed toward zero the way the unit narrows its double.
float narrow(long double x) { return std::bit_cast<float>(fmacoracle::narrowTowardZero(static_cast<double>(x))); }
constexpr u32 kSinC[] = {0xBE2AAAA4, 0x3C08873E, 0xB94FB21F, 0x362E9C14};
constexpr u32 kAtanC[] = {0xBEAAA61C, 0x3E4C40A6, 0xBE0E6C63, 0x3DC577DF, 0xBD6501C4, 0x3CB31652, 0xBB84D7E7};
constexpr u32 kExpC[] = {0x3D0007F4, 0x3B29D3FF, 0x3933E553, 0x36B63510, 0x353961AC};
long double c(u32 b) { return std::bit_cast<float>(b); }

float sinModel(float v) {
  long double s = v;
  for (int k = 0; k < 4; ++k) s += std::pow(static_cast<long double>(v), 3 + 2 * k) * c(kSinC[k]);
  return narrow(s);
}
float atanModel(float t) {
  long double s = t * std::bit_cast<float>(0x3F7FFFF5u);
  for (int k = 0; k < 7; ++k) s += std::pow(static_cast<long double>(t), 3 + 2 * k) * c(kAtanC[k]);
  return narrow(s) + std::bit_cast<float>(0x3F490FDBu);
}
float expModel(float v) {
  // c1 * v is exact in double; the sum is truncated to double (the test runs
  // under the VU mode) and then to binary32: one fused single-precision step.
  const long double a = narrow(static_cast<double>(std::bit_cast<float>(0x3E7FFFA8u)) * v + 1.0);
  long double s = a + static_cast<long double>(v) * v * c(kExpC[0]);
  for (int k = 1; k < 5; ++k) s += std::pow(static_cast<long double>(v), 2 + k) * c(kExpC[k]);
  const float q = narrow(std::pow(static_cast<long double>(narrow(s)), 4));
  return 1.0f / q;
}

// Distance in units in the last place between two finite floats.
long long ulps(float a, float b) {
  auto key = [](float f) {
    const s32 i = std::bit_cast<s32>(f);
    return i < 0 ? static_cast<long long>(INT32_MIN) - i : static_cast<long long>(i);
  };
  return std::llabs(key(a) - key(b));
}

TEST_F(InterpFdivEfu, SeriesStayWithinOneUlpOfAnExactEvaluation) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> sinArg(-3.2f, 3.2f), atanArg(-1.0f, 1.0f), expArg(-2.0f, 8.0f),
      any(-10.0f, 10.0f);
  long long worst[4] = {};
  for (int n = 0; n < 5000; ++n) {
    const int unit = n & 1;
    const float v = sinArg(rng), t = atanArg(rng), e = expArg(rng);
    const float x = any(rng), y = any(rng);
    const long long d[4] = {
        ulps(std::bit_cast<float>(runEfu(unit, kEsin, {0, 0, v, 0}, 2)), sinModel(v)),
        ulps(std::bit_cast<float>(runEfu(unit, kEatan, {0, t, 0, 0}, 1)), atanModel(t)),
        ulps(std::bit_cast<float>(runEfu(unit, kEexp, {0, 0, 0, e}, 3)), expModel(e)),
        ulps(std::bit_cast<float>(runEfu(unit, kEatanxy, {x, y, 0, 0})), atanModel(y / x)),
    };
    for (int k = 0; k < 4; ++k) worst[k] = std::max(worst[k], d[k]);
    ASSERT_LE(d[0], 1) << "ESIN " << v;
    ASSERT_LE(d[1], 1) << "EATAN " << t;
    ASSERT_LE(d[2], 1) << "EEXP " << e;
    ASSERT_LE(d[3], 1) << "EATANxy " << x << " " << y;
  }
  // EATANxz divides z by x the same way.
  EXPECT_EQ(runEfu(0, kEatanxz, {2, 0, 1, 0}), runEfu(1, kEatanxy, {2, 1, 0, 0}));
  RecordProperty("worst_ulps", std::to_string(worst[0]) + " " + std::to_string(worst[1]) + " " +
                                   std::to_string(worst[2]) + " " + std::to_string(worst[3]));
}

// Q and P as programs see them: DIV then WAITQ then an ADDq reading Q; ESIN
// then WAITP then MFP.
TEST_F(InterpFdivEfu, QAndPReachProgramsThroughTheWaits) {
  for (int unit = 0; unit < 2; ++unit) {
    SCOPED_TRACE(unit);
    vutest::resetUnits();
    VUContext& vu = unitVu(unit);
    setVector(vu, 1, 6.0f, 0, 0, 0);
    setVector(vu, 2, 3.0f, 0, 0, 0);
    setVector(vu, 4, 0.5f, 0, 0, 0);
    vutest::loadProgram(vu, {
                                {DIV(1, 0, 2, 0), NOP()},
                                {WAITQ(), NOP()},
                                {NOPL(), ADDq(X, 3, 0)},
                                {ESIN(4, 0), NOP()},
                                {WAITP(), NOP()},
                                {lowerGroup(0, 25, X, 5, 0), NOP() | kE},  // MFP.x VF5
                                {NOPL(), NOP()},
                            });
    vpuStat() |= unit == 0 ? kVpuStatVu0Running : kVpuStatVu1Running;
    vu.VI[REG_TPC].UL = 0;
    if (unit == 0)
      interpVU0.Execute(10000);
    else
      interpVU1.Execute(10000);
    EXPECT_EQ(vu.VI[REG_Q].F, 2.0f);
    EXPECT_EQ(vu.VF[3].F[0], 2.0f);
    EXPECT_LE(ulps(vu.VI[REG_P].F, sinModel(0.5f)), 1);
    EXPECT_EQ(vu.VF[5].UL[0], vu.VI[REG_P].UL);
  }
}

}  // namespace
