// The divide unit and the EFU inside loops and subroutines, run through the
// library's exports on both engines from the same start: a result still
// pending when a loop branch or a return is taken is carried into the block
// at the target (the pending countdown is part of the state a block is
// compiled for), so the Q and P readers of the next round, of the loop's
// exit and after the return must see what the interpreter's pipeline shows
// them. Each program also checks the result it waited for at the end, so a
// fault both engines share does not pass either. (A block compiled first
// for another path's VF stalls makes the engines differ by a cycle: known
// difference 36, which these programs do not meet.)
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "tests/vu/microvu/random_program.h"

namespace {

using namespace vurandom;

constexpr u32 branchWord(u32 op, u32 it, u32 is, int offset) {
  return enc::lower(op, 0, it, is, static_cast<u32>(offset) & 0x7FF);
}
constexpr u32 IBGTZ(u32 is, int offset) { return branchWord(0x2D, 0, is, offset); }
constexpr u32 BAL(u32 it, int offset) { return branchWord(0x21, it, 0, offset); }
constexpr u32 JR(u32 is) { return branchWord(0x24, 0, is, 0); }
constexpr u32 ISUBIU(u32 it, u32 is, u32 imm) { return enc::lower(0x09, 0, it, is, imm); }
constexpr u32 SQRT(u32 ft, u32 ftf) { return enc::lowerGroup(1, 14, ftf << 2, ft, 0); }
constexpr u32 RSQRT(u32 fs, u32 fsf, u32 ft, u32 ftf) { return enc::lowerGroup(2, 14, ftf << 2 | fsf, ft, fs); }
constexpr u32 ESQRT(u32 fs, u32 fsf) { return enc::lowerGroup(0, 30, fsf, 0, fs); }
constexpr u32 MFP(u32 dest, u32 ft) { return enc::lowerGroup(0, 25, dest, ft, 0); }

u32 bits(float f) { return std::bit_cast<u32>(f); }

// The divide-unit or EFU instruction under test and the result it leaves
// (exact, whatever the rounding): the operands are VF26 (6, 7, 8, 9) and
// VF27 (16, 9, 4, 25), VF24 = VF27.
struct Unit {
  const char* name;
  u32 lower;
  float result;
  bool efu;  // P instead of Q (VU1 only)
};
const Unit kUnits[] = {
    {"SQRT", SQRT(kDivisorVf, 0), 4.0f, false},
    {"DIV", enc::DIV(kDividendVf, 0, kDivisorVf, 0), 0.375f, false},
    {"RSQRT", RSQRT(kDividendVf, 2, kDivisorVf, 2), 4.0f, false},
    {"ESQRT", ESQRT(kPositiveVf, 3), 5.0f, true},
};

Start startState(int unit) {
  Start s{};
  s.data.assign(unit == 0 ? 0x1000 : 0x4000, 0);
  for (int r = 1; r < 32; ++r)
    for (int k = 0; k < 4; ++k) s.vf[r][k] = bits(1.0f + static_cast<float>(r) + 0.25f * static_cast<float>(k));
  const float dividends[4] = {6, 7, 8, 9}, divisors[4] = {16, 9, 4, 25};
  for (int k = 0; k < 4; ++k) {
    s.vf[kDividendVf][k] = bits(dividends[k]);
    s.vf[kDivisorVf][k] = s.vf[kPositiveVf][k] = bits(divisors[k]);
  }
  s.i = s.q = s.p = bits(1.0f);
  return s;
}

// Compares the engines on the case (VU1 also in budget slices) and returns
// the recompiled end for the caller's own checks.
End compareAndRun(const Case& c, const std::string& what) {
  const Comparison result = compareCase(c);
  EXPECT_EQ(result.outcome, Outcome::kEqual) << what << "\n" << result.report;
  zorb_vu_config config = c.config;
  config.vu0_recompiler = config.vu1_recompiler = 1;
  initEngines(config);
  u32 cycles = 0;
  return c.unit == 0 ? runVu0(c.start, c.pairs, c.address, &cycles)
                     : runVu1(c.start, c.pairs, c.address, 0, 0, &cycles);
}

// After the loop or the calls: wait for the unit, then VF20.x = 0 + Q
// (ADDq) or VF21.w = P (MFP).
void waitAndRead(std::vector<enc::Pair>& pairs, const Unit& u) {
  if (u.efu) {
    pairs.push_back({enc::lowerGroup(3, 30, 0, 0, 0), kNopUpper});  // WAITP
    pairs.push_back({MFP(enc::W, 21), kNopUpper});
  } else {
    pairs.push_back({enc::WAITQ(), kNopUpper});
    pairs.push_back({kNopLower, enc::ADDq(enc::X, 20, 0)});
  }
}

float readBack(const End& e, const Unit& u) { return std::bit_cast<float>(u.efu ? e.vf[21][3] : e.vf[20][0]); }

// A loop of 1-4 rounds counted down on VI12 (IBGTZ), its body 2-5 pairs
// (the step first, so the branch never sees it late), the unit's
// instruction in the branch's delay slot; Q readers (ADDq into VF1-VF7) in
// every body pair, on the branch pair, in the delay slot and after the
// exit. Some bodies also hold a WAITQ or a DIV of their own, and some
// programs divide right before the loop, so the first round starts with a
// result pending.
TEST(DivideInLoops, ResultsPendingAcrossTheLoopBranch) {
  for (int unit = 0; unit < 2; ++unit) {
    for (const Unit& u : kUnits) {
      if (unit == 0 && u.efu) continue;
      for (u32 rounds = 1; rounds <= 4; ++rounds) {
        for (u32 body = 2; body <= 5; ++body) {
          for (u32 extra = 0; extra < 3; ++extra) {  // none, WAITQ, DIV at the body's end
            for (const bool before : {false, true}) {
              std::vector<enc::Pair> pairs;
              if (before) pairs.push_back({SQRT(kDivisorVf, 2), kNopUpper});
              pairs.push_back({enc::IADDIU(12, 0, rounds), kNopUpper});
              const int head = static_cast<int>(pairs.size());
              for (u32 k = 0; k < body; ++k) {
                u32 lower = kNopLower;
                if (k == 0) lower = ISUBIU(12, 12, 1);
                if (k == body - 1 && extra == 1) lower = enc::WAITQ();
                if (k == body - 1 && extra == 2) lower = enc::DIV(kDividendVf, 1, kDivisorVf, 1);
                pairs.push_back({lower, enc::ADDq(enc::X, 1 + k % 4, 1 + k % 4)});
              }
              const int at = static_cast<int>(pairs.size());
              pairs.push_back({IBGTZ(12, head - (at + 1)), enc::ADDq(enc::Y, 5, 5)});
              pairs.push_back({u.lower, enc::ADDq(enc::Z, 6, 6)});
              pairs.push_back({kNopLower, enc::ADDq(enc::W, 7, 7)});
              waitAndRead(pairs, u);
              pairs.push_back({kNopLower, kNopUpper | enc::kE});
              pairs.push_back({kNopLower, kNopUpper});
              Case c{};
              c.unit = unit;
              c.start = startState(unit);
              c.pairs = pairs;
              c.address = unit == 0 ? 0x200 : 0x1000;
              c.config.gs_packet = captureGs;
              const std::string what = std::string(u.name) + " VU" + std::to_string(unit) + " rounds " +
                                       std::to_string(rounds) + " body " + std::to_string(body) + " extra " +
                                       std::to_string(extra) + (before ? " divided before" : "");
              const End e = compareAndRun(c, what);
              EXPECT_EQ(readBack(e, u), u.result) << what;
              EXPECT_EQ(e.vi[12], 0u) << what;
            }
          }
        }
      }
    }
  }
  resetEngines();
}

// A subroutine with the unit's instruction in the delay slot of its JR,
// called twice by BAL (the second call while the first call's result may
// still be pending); Q readers on the pairs after each return.
TEST(DivideInLoops, ResultsPendingAcrossAReturn) {
  for (int unit = 0; unit < 2; ++unit) {
    for (const Unit& u : kUnits) {
      if (unit == 0 && u.efu) continue;
      for (u32 gap = 0; gap < 3; ++gap) {  // pairs between the two calls
        std::vector<enc::Pair> pairs;
        const int sub = 20;  // the subroutine's first pair
        auto call = [&] {
          const int at = static_cast<int>(pairs.size());
          pairs.push_back({BAL(11, sub - (at + 1)), kNopUpper});
          pairs.push_back({kNopLower, enc::ADDq(enc::X, 1, 1)});
          pairs.push_back({kNopLower, enc::ADDq(enc::Y, 2, 2)});
        };
        call();
        for (u32 k = 0; k < gap; ++k) pairs.push_back({kNopLower, enc::ADDq(enc::Z, 3, 3)});
        call();
        waitAndRead(pairs, u);
        pairs.push_back({kNopLower, kNopUpper | enc::kE});
        pairs.push_back({kNopLower, kNopUpper});
        while (pairs.size() < static_cast<size_t>(sub)) pairs.push_back({kNopLower, kNopUpper});
        pairs.push_back({kNopLower, enc::ADDq(enc::W, 4, 4)});
        pairs.push_back({JR(11), enc::ADDq(enc::X, 5, 5)});
        pairs.push_back({u.lower, enc::ADDq(enc::Y, 6, 6)});
        Case c{};
        c.unit = unit;
        c.start = startState(unit);
        c.pairs = pairs;
        c.address = unit == 0 ? 0x300 : 0x2000;
        c.config.gs_packet = captureGs;
        const std::string what = std::string(u.name) + " VU" + std::to_string(unit) + " gap " + std::to_string(gap);
        const End e = compareAndRun(c, what);
        EXPECT_EQ(readBack(e, u), u.result) << what;
      }
    }
  }
  resetEngines();
}

}  // namespace

namespace {

constexpr u32 IBGEZ(u32 is, int offset) { return branchWord(0x2F, 0, is, offset); }
constexpr u32 SUBq(u32 dest, u32 fd, u32 fs) { return enc::upper(36, dest, fd, fs, 0); }

// A taken branch with a Q reader (ADDq into VF16) in its delay slot, a DIV
// at its destination and another Q reader (SUBq into VF16) in the delay
// slot of the E bit a few pairs later. Some programs divide before the
// branch (a result pending across it, the destination's DIV waiting for
// the unit), and some stall on a VF register at the destination or on the
// E-bit pair, which moves the DIV or the last read by a cycle. Without the
// earlier division both reads see the starting Q (3): the DIV at the
// destination is at most five cycles old at the last read.
TEST(DivideInLoops, QReadersAroundADivisionAtABranchDestination) {
  const enc::Pair nop{kNopLower, kNopUpper};
  for (int unit = 0; unit < 2; ++unit) {
    for (const int before : {-1, 0, 2, 4}) {     // pairs between a DIV and the branch; -1 none
      for (int stall = 0; stall < 3; ++stall) {  // none, at the destination, on the E pair
        for (int skip = 1; skip <= 2; ++skip) {
          for (int gap = 0; gap <= 3; ++gap) {
            std::vector<enc::Pair> pairs;
            if (before >= 0) {
              pairs.push_back({enc::DIV(kDividendVf, 0, kDivisorVf, 0), kNopUpper});
              for (int k = 0; k < before; ++k) pairs.push_back(nop);
            }
            if (stall != 0) pairs.push_back({kNopLower, enc::ADD(enc::X | enc::Y, 9, 20, 21)});
            pairs.push_back({IBGEZ(0, skip), kNopUpper});
            pairs.push_back({kNopLower, enc::ADDq(enc::X | enc::Y, 16, 16)});
            for (int k = 0; k < skip; ++k) pairs.push_back({kNopLower, enc::ADD(enc::W, 9, 9, 9)});
            const u32 readVf9 = enc::ADD(enc::Y, 3, 9, 9);
            pairs.push_back({enc::DIV(kDividendVf, 1, kDivisorVf, 2), stall == 1 ? readVf9 : kNopUpper});
            for (int k = 0; k < gap; ++k) pairs.push_back(nop);
            pairs.push_back({kNopLower, (stall == 2 ? readVf9 : kNopUpper) | enc::kE});
            pairs.push_back({kNopLower, SUBq(enc::X | enc::Z, 16, 16)});
            Case c{};
            c.unit = unit;
            c.start = startState(unit);
            c.start.q = bits(3.0f);
            c.pairs = pairs;
            c.address = unit == 0 ? 0x200 : 0x1000;
            c.config.gs_packet = captureGs;
            const std::string what = "VU" + std::to_string(unit) + " divided " + std::to_string(before) +
                                     " pairs before, stall " + std::to_string(stall) + ", skip " +
                                     std::to_string(skip) + ", gap " + std::to_string(gap);
            const End e = compareAndRun(c, what);
            if (before < 0) {
              EXPECT_EQ(std::bit_cast<float>(e.vf[16][0]), 17.0f) << what;
              EXPECT_EQ(std::bit_cast<float>(e.vf[16][1]), 20.25f) << what;
              EXPECT_EQ(std::bit_cast<float>(e.vf[16][2]), 14.5f) << what;
            }
          }
        }
      }
    }
  }
  resetEngines();
}

}  // namespace
