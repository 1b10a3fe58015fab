// The divide unit and the elementary-function unit, compiled through the
// opcode table and compared with the interpreter's handlers where the two
// engines agree (the rest is in known_differences_test.cpp): results, the
// Q and P instances written, the divide flags, VU0's EFU no-operation and
// the analysis of latencies and stalls.
#include "vu/microvu/mvu_fdiv_efu.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>

#include "tests/common/vu_unit_fixture.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_support.h"
#include "vu/interp_handlers.h"
#include "vu/microvu/mvu_op_table.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_settings.h"

namespace {

using mvutest::encodingName;
using mvutest::encodings;
using vutest::bits;
using vutest::flt;

constexpr u32 T3(u32 group, u32 sub) { return 0x80000000u | sub << 6 | 60 | group; }

constexpr u32 kDiv = T3(0, 14), kSqrt = T3(1, 14), kRsqrt = T3(2, 14);
constexpr u32 kEsadd = T3(0, 28), kErsadd = T3(1, 28), kEleng = T3(2, 28), kErleng = T3(3, 28);
constexpr u32 kEatanxy = T3(0, 29), kEatanxz = T3(1, 29), kEsum = T3(2, 29);
constexpr u32 kEsqrt = T3(0, 30), kErsqrt = T3(1, 30), kErcpr = T3(2, 30);
constexpr u32 kEsin = T3(0, 31), kEatan = T3(1, 31), kEexp = T3(2, 31);

// fs bits 11-15, ft 16-20, fsf 21-22, ftf 23-24; the vector EFU functions
// take a mask in bits 21-24 instead.
constexpr u32 Fdiv(u32 op, u32 fs, u32 fsf, u32 ft, u32 ftf) {
  return op | fs << 11 | ft << 16 | fsf << 21 | ftf << 23;
}
constexpr u32 EfuScalar(u32 op, u32 fs, u32 fsf) { return op | fs << 11 | fsf << 21; }
constexpr u32 EfuVector(u32 op, u32 fs, u32 mask) { return op | fs << 11 | mask << 21; }

constexpr u32 kLargest = 0x7F7FFFFF;
constexpr u32 kStatusI = 0x10, kStatusD = 0x20;

void (*Interp(int unit, u32 code))() {
  const u32 sub = (code >> 6) & 31, group = code & 3;
  struct Pair {
    void (*vu0)();
    void (*vu1)();
  };
  static const Pair fdiv[3] = {{vu0OpDIV, vu1OpDIV}, {vu0OpSQRT, vu1OpSQRT}, {vu0OpRSQRT, vu1OpRSQRT}};
  static void (*const efu[4][4])() = {{vu1OpESADD, vu1OpERSADD, vu1OpELENG, vu1OpERLENG},
                                      {vu1OpEATANxy, vu1OpEATANxz, vu1OpESUM, nullptr},
                                      {vu1OpESQRT, vu1OpERSQRT, vu1OpERCPR, nullptr},
                                      {vu1OpESIN, vu1OpEATAN, vu1OpEEXP, nullptr}};
  if (sub == 14) return unit == 0 ? fdiv[group].vu0 : fdiv[group].vu1;
  return efu[sub - 28][group];
}

class MvuFdivEfu : public vutest::VuModeTest {
 protected:
  VUContext& Regs(int unit) { return unit == 0 ? vu0Context() : vu1Regs; }

  // Analysis at pair 3, the instance the block compiler would choose, then
  // emission; a run with fresh Q/P lanes. Returns the unit.
  microVU& Compile(int unit, u32 code, u32 writeSlot, bool avx, std::mt19937& rng) {
    microVU& mVU = mvutest::freshUnit(unit);
    mVU.code = code;
    mVU.compile.wordIndex = 6;
    mVUcurrentPair(mVU) = mVUinstrInfo{};
    mVUdispatchLower(mVU, mVUpass::Analyse);
    mVUcurrentPair(mVU).qWriteSlot = writeSlot;
    mVUcurrentPair(mVU).pWriteSlot = writeSlot;
    mVU.divFlagWord = 0xDEAD;
    for (u32& lane : mvutest::io.pq) lane = rng();
    before_ = mvutest::io;
    mvutest::emitAndRun(mVU, avx, [&] {
      mVUdispatchLower(mVU, mVUpass::Emit);
      mVU.allocator->flushAllRegs(true);
    });
    return mVU;
  }

  // The interpreter's result (pendingQ or pendingP) and its I/D flags.
  struct Interpreted {
    u32 value;
    u32 flags;
  };
  Interpreted Interpret(int unit, u32 code) {
    VUContext& vu = Regs(unit);
    const VUContext start = vu;
    vu.statusFlag = 0;
    vu.code = code;
    Interp(unit, code)();
    const bool fdiv = ((code >> 6) & 31) == 14;
    const Interpreted r{fdiv ? vu.pendingQ.UL : vu.pendingP.UL, vu.statusFlag & 0x30};
    vu = start;
    return r;
  }

  // Both engines from the current registers; lane 0 + slot of Q or 2 + slot
  // of P holds the result and the other lanes are kept.
  void ExpectAgreement(int unit, u32 code, u32 slot, bool avx, std::mt19937& rng) {
    const Interpreted want = Interpret(unit, code);
    const VUContext regs = Regs(unit);
    microVU& mVU = Compile(unit, code, slot, avx, rng);
    const bool fdiv = ((code >> 6) & 31) == 14;
    const u32 lane = (fdiv ? 0 : 2) + slot;
    for (u32 k = 0; k < 4; ++k) {
      if (k == lane) {
        EXPECT_EQ(mvutest::io.pq[k], want.value) << std::hex << "result lane " << k;
      } else {
        EXPECT_EQ(mvutest::io.pq[k], before_.pq[k]) << "lane " << k << " changed";
      }
    }
    if (fdiv) {
      // The flag word holds nothing but I|IS or D|DS, in the layout whose
      // bits 16-25 shift down to status bits 2-11.
      const u32 word = mVU.divFlagWord;
      EXPECT_TRUE(word == 0 || word == kDivFlagInvalid || word == kDivFlagDivideZero) << std::hex << word;
      EXPECT_EQ((word >> 14) & 0x30, want.flags) << std::hex << word;
    }
    for (int r = 0; r < 32; ++r)
      for (int k = 0; k < 4; ++k) ASSERT_EQ(Regs(unit).VF[r].UL[k], regs.VF[r].UL[k]);
  }

  mvutest::RoutineIo before_{};
};

// The edge cases of the divide unit, on both units, both encodings, both Q
// instances and every clamp mode: the value and flags each engine gives.
TEST_F(MvuFdivEfu, DivideUnitEdgeCases) {
  struct Row {
    const char* name;
    u32 op;
    u32 fs, ft;  // fs.x and ft.y
    u32 q;
    u32 flags;
  };
  const Row rows[] = {
      {"DIV 1/0", kDiv, bits(1), 0, kLargest, kStatusD},
      {"DIV -1/0", kDiv, bits(-1), 0, kLargest | 0x80000000u, kStatusD},
      {"DIV 1/-0", kDiv, bits(1), 0x80000000u, kLargest | 0x80000000u, kStatusD},
      {"DIV 0/0", kDiv, 0, 0, kLargest, kStatusI},
      {"DIV -0/0", kDiv, 0x80000000u, 0, kLargest | 0x80000000u, kStatusI},
      {"DIV 6/3", kDiv, bits(6), bits(3), bits(2), 0},
      {"DIV 1/denormal", kDiv, bits(1), 0x00000001u, kLargest, kStatusD},
      {"DIV -denormal/denormal", kDiv, 0x80000005u, 0x00400000u, kLargest | 0x80000000u, kStatusI},
      {"DIV 1/3", kDiv, bits(1), bits(3), 0x3EAAAAAAu, 0},  // rounded toward zero
      {"DIV max/0.5", kDiv, kLargest, bits(0.5f), kLargest, 0},
      {"SQRT 4", kSqrt, 0, bits(4), bits(2), 0},
      {"SQRT -4", kSqrt, 0, bits(-4), bits(2), kStatusI},
      {"SQRT 0", kSqrt, 0, 0, 0, 0},
      {"SQRT 2", kSqrt, 0, bits(2), 0x3FB504F3u, 0},
      {"RSQRT 1/sqrt(-4)", kRsqrt, bits(1), bits(-4), bits(0.5f), kStatusI},
      {"RSQRT 3/sqrt(9)", kRsqrt, bits(3), bits(9), bits(1), 0},
      {"RSQRT -3/sqrt(0)", kRsqrt, bits(-3), 0, kLargest | 0x80000000u, kStatusD},
      {"RSQRT 2/sqrt(denormal)", kRsqrt, bits(2), 0x00000010u, kLargest, kStatusD},
  };
  std::mt19937 rng(0x7D1);
  for (int unit = 0; unit < 2; ++unit) {
    for (int mode = 0; mode < 4; ++mode) {
      mvutest::setClampMode(unit, mode);
      for (bool avx : encodings()) {
        for (u32 slot = 0; slot < 2; ++slot) {
          for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + " unit " + std::to_string(unit) + " mode " + std::to_string(mode) + " " +
                         encodingName(avx) + " slot " + std::to_string(slot));
            VUContext& vu = Regs(unit);
            vu.VF[4].UL[0] = r.fs;
            vu.VF[5].UL[1] = r.ft;
            const u32 code = Fdiv(r.op, 4, 0, 5, 1);
            const Interpreted interp = Interpret(unit, code);
            EXPECT_EQ(interp.value, r.q) << "interpreter";
            EXPECT_EQ(interp.flags, r.flags) << "interpreter";
            ExpectAgreement(unit, code, slot, avx, rng);
          }
        }
      }
    }
  }
}

// Random finite operands in random registers and components. Left out: a
// negative zero or negative denormal radicand, and RSQRT's zero roots other
// than a positive one under a non-zero dividend (known differences).
TEST_F(MvuFdivEfu, DivideUnitRandomOperands) {
  std::mt19937 rng(0xD1F);
  auto finite = [&]() -> u32 {
    switch (rng() % 8) {
      case 0: return 0u;
      case 1: return rng() & 0x807FFFFFu;  // +-0 or a denormal
      case 2: return (rng() & 0x80000000u) | kLargest;
      default: {
        const u32 exponent = 1 + rng() % 254;
        return (rng() & 0x807FFFFFu) | exponent << 23;
      }
    }
  };
  const u32 ops[] = {kDiv, kSqrt, kRsqrt};
  for (int unit = 0; unit < 2; ++unit) {
    for (int mode = 0; mode < 4; ++mode) {
      mvutest::setClampMode(unit, mode);
      for (bool avx : encodings()) {
        for (int n = 0; n < 150; ++n) {
          const u32 op = ops[n % 3];
          const u32 fs = 1 + rng() % 31, ft = 1 + rng() % 31;
          const u32 code = Fdiv(op, fs, rng() % 4, ft, rng() % 4);
          VUContext& vu = Regs(unit);
          for (int r = 1; r < 32; ++r)
            for (int k = 0; k < 4; ++k) vu.VF[r].UL[k] = finite();
          const u32 radicand = vu.VF[ft].UL[(code >> 23) & 3];
          const bool radicandZero = (radicand & 0x7F800000u) == 0;
          if (op != kDiv && radicandZero && (radicand & 0x80000000u)) continue;
          const u32 dividend = vu.VF[fs].UL[(code >> 21) & 3];
          if (op == kRsqrt && radicandZero && (dividend & 0x7F800000u) == 0) continue;
          SCOPED_TRACE(std::to_string(code) + " unit " + std::to_string(unit) + " mode " + std::to_string(mode) + " " +
                       encodingName(avx));
          ExpectAgreement(unit, code, rng() & 1, avx, rng);
        }
      }
    }
  }
}

// The EFU functions where both engines compute the same value: sums and
// square roots of small integers, reciprocals of non-zero values, and the
// series at their fixed points.
TEST_F(MvuFdivEfu, EfuValues) {
  struct Row {
    const char* name;
    u32 code;
    float x, y, z, w;
    u32 p;
  };
  const Row rows[] = {
      {"ESUM 1 2 3 4", EfuVector(kEsum, 6, 15), 1, 2, 3, 4, bits(10)},
      {"ESADD 1 2 2 9", EfuVector(kEsadd, 6, 14), 1, 2, 2, 9, bits(9)},
      {"ERSADD 1 1 1 1", EfuVector(kErsadd, 6, 14), 1, 1, 1, 1, 0x3EAAAAAAu},
      {"ELENG 3 4 0 0", EfuVector(kEleng, 6, 14), 3, 4, 0, 0, bits(5)},
      {"ERLENG 0 3 4 7", EfuVector(kErleng, 6, 14), 0, 3, 4, 7, 0x3E4CCCCCu},
      {"ERCPR 4 (y)", EfuScalar(kErcpr, 6, 1), 0, 4, 0, 0, bits(0.25f)},
      {"ERCPR -3 (w)", EfuScalar(kErcpr, 6, 3), 0, 0, 0, -3, 0xBEAAAAAAu},
      {"ESQRT 16 (z)", EfuScalar(kEsqrt, 6, 2), 0, 0, 16, 0, bits(4)},
      {"ERSQRT 4 (x)", EfuScalar(kErsqrt, 6, 0), 4, 0, 0, 0, bits(0.5f)},
      {"ESIN 0", EfuScalar(kEsin, 6, 0), 0, 0, 0, 0, 0},
      {"EEXP 0", EfuScalar(kEexp, 6, 0), 0, 0, 0, 0, bits(1)},
  };
  std::mt19937 rng(0xEF0);
  for (int mode = 0; mode < 4; ++mode) {
    mvutest::setClampMode(1, mode);
    for (bool avx : encodings()) {
      for (u32 slot = 0; slot < 2; ++slot) {
        for (const Row& r : rows) {
          SCOPED_TRACE(std::string(r.name) + " mode " + std::to_string(mode) + " " + encodingName(avx) + " slot " +
                       std::to_string(slot));
          vutest::setVector(vu1Regs, 6, r.x, r.y, r.z, r.w);
          EXPECT_EQ(Interpret(1, r.code).value, r.p) << "interpreter";
          ExpectAgreement(1, r.code, slot, avx, rng);
        }
      }
    }
  }
}

// Random operands where the engines agree: integers below 128 for the sums
// and lengths (every square and sum exact), positive normal values for the
// square roots, any normal non-zero value for ERCPR.
TEST_F(MvuFdivEfu, EfuRandomOperands) {
  std::mt19937 rng(0xEF1);
  const u32 sums[] = {kEsadd, kErsadd, kEleng, kErleng, kEsum};
  const u32 roots[] = {kErcpr, kEsqrt, kErsqrt};
  auto normal = [&](bool positive) -> u32 {
    const u32 exponent = 64 + rng() % 128;
    return (positive ? 0 : rng() & 0x80000000u) | exponent << 23 | (rng() & 0x7FFFFF);
  };
  for (int mode = 0; mode < 4; ++mode) {
    mvutest::setClampMode(1, mode);
    for (bool avx : encodings()) {
      for (int n = 0; n < 120; ++n) {
        const u32 fs = 1 + rng() % 31;
        u32 code;
        if (n % 2 == 0) {
          const u32 op = sums[rng() % 5];
          code = EfuVector(op, fs, op == kEsum ? 15 : 14);
          do {
            for (int k = 0; k < 4; ++k) vu1Regs.VF[fs].F[k] = static_cast<float>(static_cast<int>(rng() % 255) - 127);
          } while (vu1Regs.VF[fs].F[0] == 0 && vu1Regs.VF[fs].F[1] == 0 && vu1Regs.VF[fs].F[2] == 0);
        } else {
          const u32 op = roots[rng() % 3];
          const u32 fsf = rng() % 4;
          code = EfuScalar(op, fs, fsf);
          vu1Regs.VF[fs].UL[fsf] = normal(op != kErcpr);
        }
        SCOPED_TRACE(std::to_string(code) + " mode " + std::to_string(mode) + " " + encodingName(avx));
        ExpectAgreement(1, code, rng() & 1, avx, rng);
      }
    }
  }
}

// The series round every step in single precision where the interpreter
// sums in double: the two stay within a few units in the last place over
// the functions' working ranges. (The arctangents take different arguments
// in the two engines: known_differences_test.cpp.)
TEST_F(MvuFdivEfu, EfuSeriesCloseToTheInterpreter) {
  struct Series {
    u32 op;
    float low, high;
  };
  const Series series[] = {{kEsin, -1.57f, 1.57f}, {kEexp, 0.0f, 4.0f}};
  std::mt19937 rng(0xEF2);
  for (bool avx : encodings()) {
    for (const Series& s : series) {
      std::uniform_real_distribution<float> pick(s.low, s.high);
      for (int n = 0; n < 100; ++n) {
        const float x = pick(rng);
        vu1Regs.VF[7].F[2] = x;
        const u32 code = EfuScalar(s.op, 7, 2);
        SCOPED_TRACE(std::to_string(code) + " x " + std::to_string(x));
        const float want = flt(Interpret(1, code).value);
        Compile(1, code, 0, avx, rng);
        const float got = flt(mvutest::io.pq[2]);
        EXPECT_NEAR(got, want, std::fabs(want) * 4e-6f + 1e-7f);
      }
    }
  }
}

// VU0 has no EFU: the instruction is marked a no-operation and emits
// nothing, and P's lanes stay as they were.
TEST_F(MvuFdivEfu, EfuOnVu0EmitsNothing) {
  std::mt19937 rng(0xEF3);
  for (u32 op :
       {kEsadd, kErsadd, kEleng, kErleng, kEsum, kEatanxy, kEatanxz, kErcpr, kEsqrt, kErsqrt, kEsin, kEatan, kEexp}) {
    SCOPED_TRACE(op);
    microVU& mVU = mvutest::freshUnit(0);
    mVU.code = EfuVector(op, 3, 15);
    mVU.compile.wordIndex = 6;
    mVU.compile.workState.pStall = 9;
    mVUdispatchLower(mVU, mVUpass::Analyse);
    EXPECT_TRUE(mVUcurrentPair(mVU).lowerIsNop);
    EXPECT_EQ(mVUcurrentPair(mVU).stallCycles, 0);
    EXPECT_EQ(mVU.compile.pairHazard.p, 0);
    for (u32& lane : mvutest::io.pq) lane = rng();
    const mvutest::RoutineIo before = mvutest::io;
    const mvutest::Emitted e = mvutest::emitRoutine(mVU, false, [&] { mVUdispatchLower(mVU, mVUpass::Emit); });
    EXPECT_EQ(e.BodySize(), 0u);
    mvutest::run(e);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mvutest::io.pq[k], before.pq[k]);
  }
}

// Latencies and stalls: an FDIV waits for the pending Q and for its
// operands, an EFU instruction for P less one cycle and for its operands.
TEST_F(MvuFdivEfu, Analysis) {
  struct Row {
    const char* name;
    u32 code;
    u8 qStall, pStall;
    u8 vfStall;  // pending cycles of the operand components (fs.x, ft.y)
    u8 wantStall;
    u8 wantQ, wantP;
  };
  const Row rows[] = {
      {"DIV", Fdiv(kDiv, 4, 0, 5, 1), 0, 0, 0, 0, 7, 0},
      {"DIV after DIV", Fdiv(kDiv, 4, 0, 5, 1), 5, 0, 0, 5, 7, 0},
      {"DIV on a pending divisor", Fdiv(kDiv, 4, 0, 5, 1), 2, 0, 3, 3, 7, 0},
      {"SQRT ignores fs", Fdiv(kSqrt, 4, 0, 6, 1), 0, 0, 3, 0, 7, 0},
      {"RSQRT", Fdiv(kRsqrt, 4, 0, 5, 1), 1, 0, 0, 1, 13, 0},
      {"ESADD", EfuVector(kEsadd, 4, 14), 0, 0, 0, 0, 0, 11},
      {"ESUM after EFU", EfuVector(kEsum, 9, 15), 0, 9, 0, 8, 0, 12},
      {"ERSADD", EfuVector(kErsadd, 9, 14), 0, 0, 0, 0, 0, 18},
      {"ELENG", EfuVector(kEleng, 9, 14), 0, 0, 0, 0, 0, 18},
      {"ERLENG", EfuVector(kErleng, 9, 14), 0, 0, 0, 0, 0, 24},
      {"ERCPR", EfuScalar(kErcpr, 9, 0), 0, 0, 0, 0, 0, 12},
      {"ESQRT", EfuScalar(kEsqrt, 9, 0), 0, 0, 0, 0, 0, 12},
      {"ERSQRT", EfuScalar(kErsqrt, 9, 0), 0, 0, 0, 0, 0, 18},
      {"ESIN on a pending fs.x", EfuScalar(kEsin, 4, 0), 0, 1, 3, 3, 0, 29},
      {"EATAN", EfuScalar(kEatan, 9, 0), 0, 0, 0, 0, 0, 54},
      {"EATANxy", EfuVector(kEatanxy, 9, 15), 0, 0, 0, 0, 0, 54},
      {"EATANxz", EfuVector(kEatanxz, 9, 15), 0, 0, 0, 0, 0, 54},
      {"EEXP", EfuScalar(kEexp, 9, 0), 0, 0, 0, 0, 0, 44},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    microVU& mVU = mvutest::freshUnit(1);
    mVU.compile.workState.qStall = r.qStall;
    mVU.compile.workState.pStall = r.pStall;
    mVU.compile.workState.vfStall[4][0] = r.vfStall;       // VF4.x
    mVU.compile.workState.vfStall[5][0] = r.vfStall << 4;  // VF5.y
    mVU.code = r.code;
    mVU.compile.wordIndex = 6;
    mVUdispatchLower(mVU, mVUpass::Analyse);
    EXPECT_EQ(mVUcurrentPair(mVU).stallCycles, r.wantStall);
    EXPECT_EQ(mVU.compile.pairHazard.q, r.wantQ);
    EXPECT_EQ(mVU.compile.pairHazard.p, r.wantP);
  }
}

}  // namespace
