// Operand clamps in every clamp mode, VU MAX/MIN ordering and the clamped
// division, run in both encodings.
#include "vu/microvu/mvu_clamp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/common/vu_unit_fixture.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_support.h"
#include "vu/interp_handlers.h"
#include "vu/microvu/mvu_register_alloc.h"

namespace {

using namespace x86Emitter;
using mvutest::encodingName;
using mvutest::encodings;
using mvutest::scratch;
using mvutest::setClampMode;

// A 16-byte operand on four words of scratch. MOVAPS faults on a misaligned address, so `at` has
// to be a multiple of 4; the tests use 0 and 4 for inputs and 4 or 8 for results.
IndirectOperand Words(int at) { return IndirectOperand::Absolute(&scratch.words[at]).WithSize(16); }

using Vec = std::array<u32, 4>;

void Put(int at, const Vec& v) {
  for (int k = 0; k < 4; ++k) scratch.words[at + k] = v[k];
}
Vec Get(int at) { return {scratch.words[at], scratch.words[at + 1], scratch.words[at + 2], scratch.words[at + 3]}; }

// Vectors are compared as text so that a failed expectation prints bit patterns; compared as
// floats, a NaN would not even equal itself.
std::string Hex(const Vec& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%08X %08X %08X %08X", v[0], v[1], v[2], v[3]);
  return text;
}

class MvuClamp : public mvutest::UnitTest<1> {
 protected:
  // Loads `in` into a temporary (or xmm15), clamps it and returns the result.
  Vec clamp(bool avx, const Vec& in, s32 mask, bool force, bool signedForm) {
    // The lambda runs while the routine is being emitted, so it writes instructions and clamps
    // nothing itself. The clamp mode has to be set before this call, and the result can be read
    // from words 4-7 only after emitAndRun returns.
    Put(0, in);
    mvutest::emitAndRun(*unit_, avx, [&] {
      const Register r = unit_->allocator->bindVF(kVfTemporary);
      EmitLoadXmm(kMovapsSet, r, Words(0));
      if (signedForm) {
        mVUclampSigned(*unit_, r, mask, force);
      } else {
        mVUclampRange(*unit_, r, mask, force);
      }
      EmitStoreXmm(kMovapsSet, Words(4), r);
    });
    return Get(4);
  }
};

constexpr Vec kSpecial = {0x7F800000, 0xFFC00000, 0x7FC00000, 0xFF800000};  // +inf -NaN +NaN -inf
// 1.0, -0 and both largest finite values: the limits themselves are in range, so these come back
// bit for bit in every case tested.
constexpr Vec kFinite = {0x3F800000, 0x80000000, 0x7F7FFFFF, 0xFF7FFFFF};
constexpr Vec kRanged = {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0xFF7FFFFF};  // NaNs go positive
constexpr Vec kSigned = {0x7F7FFFFF, 0xFF7FFFFF, 0x7F7FFFFF, 0xFF7FFFFF};  // signs kept

TEST_F(MvuClamp, EachModeClampsWhatItShould) {
  struct Case {
    int mode;
    bool force;
    bool signedForm;
    Vec want;
  };
  // Mode 0 never clamps, even when forced, and mode 1 clamps without being forced. Modes 2 and 3
  // clamp only when forced, and a NaN's sign survives only in mode 3 with the signed form: lane 1,
  // FFC00000, becomes FF7FFFFF there but 7F7FFFFF in the other clamping cases.
  const Case cases[] = {
      {0, false, true, kSpecial}, {0, true, true, kSpecial},   {0, true, false, kSpecial}, {1, false, true, kRanged},
      {1, true, true, kRanged},   {1, false, false, kRanged},  {2, false, true, kSpecial}, {2, true, true, kRanged},
      {2, true, false, kRanged},  {2, false, false, kSpecial}, {3, false, true, kSpecial}, {3, true, true, kSigned},
      {3, true, false, kRanged},  {3, false, false, kSpecial},
  };
  for (bool avx : encodings()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(encodingName(avx)) + " mode " + std::to_string(c.mode) + (c.force ? " forced" : "") +
                   (c.signedForm ? " signed clamp" : " range clamp"));
      setClampMode(1, c.mode);
      EXPECT_EQ(Hex(clamp(avx, kSpecial, 15, c.force, c.signedForm)), Hex(c.want));
      EXPECT_EQ(Hex(clamp(avx, kFinite, 15, c.force, c.signedForm)), Hex(kFinite));
    }
  }
}

// A mask with one bit set stands for a scalar held in lane 0, whichever bit it is: masks 8 and 2
// both change lane 0 here. The infinities and NaNs in lanes 1-3 have to come through untouched.
TEST_F(MvuClamp, ScalarMasksClampLaneZeroOnly) {
  const Vec in = {0x7F800000, 0x7F800000, 0xFFC00000, 0xFFC00000};
  for (bool avx : encodings()) {
    SCOPED_TRACE(encodingName(avx));
    setClampMode(1, 1);
    EXPECT_EQ(Hex(clamp(avx, in, 8, false, true)), Hex({0x7F7FFFFF, 0x7F800000, 0xFFC00000, 0xFFC00000}));
    setClampMode(1, 3);
    const Vec neg = {0xFFC00000, 0x7F800000, 0xFFC00000, 0x7F800000};
    EXPECT_EQ(Hex(clamp(avx, neg, 2, true, true)), Hex({0xFF7FFFFF, 0x7F800000, 0xFFC00000, 0x7F800000}));
  }
}

// The first routine is emitted but not run, since the checks inside it only question the
// allocator's bindings. They have to sit in the body because emitRoutine resets the allocator just
// before calling it.
TEST_F(MvuClamp, ImmediateIAndVF0AreExemptAndQPIsNot) {
  mVUregAlloc& a = *unit_->allocator;
  mvutest::emitRoutine(*unit_, false, [&] {
    const Register i = a.bindVF(kVfI);
    const Register zero = a.bindVF(0);
    const Register iCopy = a.bindVF(kVfI, 0, 15);  // a private copy is an ordinary register
    const Register copy = a.bindVF(5, 0, 15);
    EXPECT_FALSE(mVUneedsClamp(*unit_, i));
    EXPECT_FALSE(mVUneedsClamp(*unit_, zero));
    EXPECT_TRUE(mVUneedsClamp(*unit_, iCopy));
    EXPECT_TRUE(mVUneedsClamp(*unit_, copy));
    EXPECT_TRUE(mVUneedsClamp(*unit_, xmm15));
    vuSettings.runtimeIRegister = 1;  // I read at run time is not clamped in advance
    EXPECT_TRUE(mVUneedsClamp(*unit_, i));
    // The setting is global, so it is put back before anything else is emitted.
    vuSettings.runtimeIRegister = 0;
  });
  // Executed: xmm15 is clamped, a register loaded from VF0 is not (here made
  // to hold +inf to show it).
  setClampMode(1, 1);
  // The routine loads xmm15 from io.pq on entry and stores it back on exit, so this is how +inf
  // gets into xmm15 and how the clamped value is read afterwards.
  for (int k = 0; k < 4; ++k) mvutest::io.pq[k] = 0x7F800000;
  Put(0, kSpecial);
  mvutest::emitAndRun(*unit_, false, [&] {
    const Register zero = a.bindVF(0);
    EmitLoadXmm(kMovapsSet, zero, Words(0));
    mVUclampRange(*unit_, zero, 15, false);
    EmitStoreXmm(kMovapsSet, Words(4), zero);
    mVUclampRange(*unit_, xmm15, 15, false);
  });
  EXPECT_EQ(Hex(Get(4)), Hex(kSpecial));
  EXPECT_EQ(mvutest::io.pq[0], 0x7F7FFFFFu);
}

// VU MAX/MIN against the interpreter's MAX and MINI: sign-magnitude order,
// equal patterns give the second operand.
TEST_F(MvuClamp, MinMaxOrderLikeTheInterpreter) {
  // Both signs of zero, 1, 2, the largest finite value, infinity, NaN, the smallest denormal and
  // the all-ones pattern. A plain MAXPS would fail here: it returns its second operand when either
  // one is a NaN, while sign-magnitude order ranks NaN patterns by their bits.
  const u32 values[] = {0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x40000000, 0xC0000000, 0x7F7FFFFF, 0xFF7FFFFF,
                        0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x00000001, 0x80000001, 0x7FFFFFFF, 0xFFFFFFFF};
  std::vector<std::pair<u32, u32>> pairs;
  for (u32 a : values)
    for (u32 b : values) pairs.push_back({a, b});
  VUContext& vu = vu1Regs;
  for (bool avx : encodings()) {
    for (bool isMin : {false, true}) {
      for (bool scalar : {false, true}) {
        SCOPED_TRACE(std::string(encodingName(avx)) + (isMin ? " MIN" : " MAX") + (scalar ? " scalar" : " packed"));
        // 16 values give 256 ordered pairs, run four at a time in 64 batches. The count divides
        // evenly by 4, so pairs[at + k] stays in bounds.
        for (size_t at = 0; at < pairs.size(); at += 4) {
          Vec to{}, from{};
          for (int k = 0; k < 4; ++k) {
            to[k] = pairs[at + k].first;
            from[k] = pairs[at + k].second;
          }
          Put(0, to);
          Put(4, from);
          mvutest::emitAndRun(*unit_, avx, [&] {
            mVUregAlloc& a = *unit_->allocator;
            const Register t = a.bindVF(kVfTemporary);
            const Register f = a.bindVF(kVfTemporary);
            EmitLoadXmm(kMovapsSet, t, Words(0));
            EmitLoadXmm(kMovapsSet, f, Words(4));
            if (scalar) {
              mVUemitScalarMinMax(*unit_, t, f, NoRegister, isMin);
            } else {
              mVUemitPackedMinMax(*unit_, t, f, NoRegister, NoRegister, isMin);
            }
            EmitStoreXmm(kMovapsSet, Words(8), t);
          });
          for (int k = 0; k < 4; ++k) {
            vu.VF[1].UL[k] = to[k];
            vu.VF[2].UL[k] = from[k];
          }
          // The interpreter gets the same operands, `to` in VF1 and `from` in VF2, and leaves its
          // answer in VF3. Operand order matters for equal patterns and has to match on both
          // sides.
          vu.code = enc::fields(enc::XYZW, 2, 1, 3);
          isMin ? vu1OpMINI() : vu1OpMAX();
          // The scalar form is compared in lane 0 only; nothing is checked about its upper lanes.
          const int lanes = scalar ? 1 : 4;
          for (int k = 0; k < lanes; ++k) {
            EXPECT_EQ(scratch.words[8 + k], vu.VF[3].UL[k]) << std::hex << "to " << to[k] << " from " << from[k];
          }
        }
      }
    }
  }
}

TEST_F(MvuClamp, DivisionClampsByMode) {
  struct Case {
    int mode;
    u32 to, from, want;
  };
  // Clamping operands and clamping the result are told apart by the rows. In mode 2, +inf / 2
  // first becomes 7F7FFFFF / 2, which lowers the exponent by one and gives 7EFFFFFF; clamping the
  // result alone would give 7F7FFFFF. In mode 3, 1 / +0 has operands already in range, so the
  // infinite quotient stays.
  const Case cases[] = {
      {0, 0x3F800000, 0x00000000, 0x7F800000},  // 1 / +0: +inf from DIVSS
      {1, 0x3F800000, 0x00000000, 0x7F800000},  // mode 1 leaves divisions alone
      {2, 0x3F800000, 0x00000000, 0x7F7FFFFF},  // the result is clamped
      {3, 0x3F800000, 0x00000000, 0x7F800000},  // only the operands are
      {2, 0x7F800000, 0x40000000, 0x7EFFFFFF},  // +inf clamped before dividing by 2
      {2, 0xFFC00000, 0x3F800000, 0x7F7FFFFF},  // a NaN becomes the positive limit
      {3, 0xFFC00000, 0x3F800000, 0xFF7FFFFF},  // ... or keeps its sign
      {1, 0xFFC00000, 0x3F800000, 0xFFC00000},
  };
  for (bool avx : encodings()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(encodingName(avx)) + " mode " + std::to_string(c.mode) + " " + std::to_string(c.to) +
                   " / " + std::to_string(c.from));
      setClampMode(1, c.mode);
      // Only lane 0 takes part in the division, so the other lanes are zero and go unchecked.
      Put(0, {c.to, 0, 0, 0});
      Put(4, {c.from, 0, 0, 0});
      mvutest::emitAndRun(*unit_, avx, [&] {
        mVUregAlloc& a = *unit_->allocator;
        const Register t = a.bindVF(kVfTemporary);
        const Register f = a.bindVF(kVfTemporary);
        EmitLoadXmm(kMovapsSet, t, Words(0));
        EmitLoadXmm(kMovapsSet, f, Words(4));
        mVUemitScalarDivide(*unit_, t, f, NoRegister);
        EmitStoreXmm(kMovapsSet, Words(8), t);
      });
      EXPECT_EQ(scratch.words[8], c.want);
    }
  }
}

}  // namespace
