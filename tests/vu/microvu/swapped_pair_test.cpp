// Pairs whose lower instruction reads a VF register that the upper one
// writes: generated code runs the lower one first, and when the upper one
// also reads the register the lower one writes, it keeps the lower result
// aside so that the upper one still sees the old value. Both instructions
// see the registers as they were before the pair, as in the interpreter.
// Through the exports on both units: the same end on both engines, and the
// values the pair must leave.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/vu/microvu/random_program.h"
#include "tests/vu/vu_test_encoder.h"
#include "tests/vu/vu_test_support.h"

namespace {

using namespace vurandom;

constexpr enc::Pair kNop{kNopLower, kNopUpper};

u32 Mr32(u32 dest, u32 ft, u32 fs) { return enc::lowerGroup(1, 12, dest, ft, fs); }
u32 Addw(u32 dest, u32 fd, u32 fs, u32 ft) { return enc::ADDbc(enc::bw, dest, fd, fs, ft); }

struct Row {
  const char* name;
  std::vector<enc::Pair> pairs;  // the E bit follows them
  int vf;                        // a register the pair leaves, and its value
  float want[4];
  int vf2;
  float want2[4];
};

TEST(SwappedPairs, TheUpperInstructionSeesTheRegisterFromBeforeThePair) {
  using enc::XYZW;
  // One case a row: the name, the pairs, then each register and its expected lanes.
  // clang-format off
  const Row kRows[] = {
      // VF3 = old VF5, VF5 = old VF3 + VF0: the two registers trade places.
      {"MOVE and ADD trade two registers",
       {{enc::MOVE(XYZW, 3, 5), enc::ADD(XYZW, 5, 3, 0)}},
       3, {100, 200, 300, 400}, 5, {10, 20, 30, 41}},
      {"MR32 and MUL",
       {{Mr32(XYZW, 3, 5), enc::MUL(XYZW, 5, 3, 2)}},
       3, {200, 300, 400, 100}, 5, {5, 10, 15, 20}},
      {"MUL reads the register twice",
       {{enc::MOVE(XYZW, 3, 5), enc::MUL(XYZW, 5, 3, 3)}},
       3, {100, 200, 300, 400}, 5, {100, 400, 900, 1600}},
      // The lower one writes VF3.xy and reads VF5.xy, the upper one writes
      // VF5.yz and reads VF3.yz: they share y both ways.
      {"partial masks sharing one lane",
       {{enc::MOVE(enc::X | enc::Y, 3, 5), enc::ADD(enc::Y | enc::Z, 5, 3, 1)}},
       3, {100, 200, 30, 40}, 5, {100, 22, 33, 400}},
      // ADDw reads VF3.w alone, the one lane MOVE.w writes.
      {"a broadcast operand",
       {{enc::MOVE(enc::W, 3, 5), Addw(XYZW, 5, 1, 3)}},
       3, {10, 20, 30, 400}, 5, {41, 42, 43, 44}},
      // VF3 held in a register, written by the pair before (stalling this
      // one until it is ready).
      {"the register written by the pair before",
       {{kNopLower, enc::ADD(XYZW, 3, 1, 1)}, {enc::MOVE(XYZW, 3, 5), enc::ADD(XYZW, 5, 3, 0)}},
       3, {100, 200, 300, 400}, 5, {2, 4, 6, 9}},
      // After the pair, reads of both registers find the values it left.
      {"both read after the pair",
       {{enc::MOVE(XYZW, 3, 5), enc::ADD(XYZW, 5, 3, 0)},
        kNop, kNop, kNop,
        {kNopLower, enc::ADD(XYZW, 6, 3, 5)}},
       6, {110, 220, 330, 441}, 5, {10, 20, 30, 41}},
      // The swapped pair carries the E bit.
      {"on the E-bit pair",
       {{enc::MOVE(XYZW, 3, 5), enc::ADD(XYZW, 5, 3, 0) | enc::kE}},
       3, {100, 200, 300, 400}, 5, {10, 20, 30, 41}},
      // Not swapped: the lower instruction reads nothing the upper one
      // writes, and still writes what the upper one reads.
      {"the lower one reads nothing of the upper one's",
       {{enc::MOVE(XYZW, 3, 1), enc::ADD(XYZW, 5, 3, 0)}},
       3, {1, 2, 3, 4}, 5, {10, 20, 30, 41}},
  };
  // clang-format on
  for (const int unit : {0, 1}) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(row.name) + (unit ? ", VU1" : ", VU0"));
      Case c{};
      c.unit = unit;
      c.start.data.assign(unit == 0 ? 0x1000 : 0x4000, 0);
      const float vf1[4] = {1, 2, 3, 4}, vf2[4] = {0.5f, 0.5f, 0.5f, 0.5f};
      const float vf3[4] = {10, 20, 30, 40}, vf5[4] = {100, 200, 300, 400};
      std::memcpy(c.start.vf[1], vf1, 16);
      std::memcpy(c.start.vf[2], vf2, 16);
      std::memcpy(c.start.vf[3], vf3, 16);
      std::memcpy(c.start.vf[5], vf5, 16);
      c.pairs = row.pairs;
      if (!(c.pairs.back().upper & enc::kE)) c.pairs.push_back({kNopLower, kNopUpper | enc::kE});
      c.pairs.push_back(kNop);
      c.address = 0x200;
      c.config.vu0_clamp_mode = c.config.vu1_clamp_mode = 1;
      c.quietJoins = true;  // straight-line: the cycles are compared as well
      const Comparison result = compareCase(c);
      EXPECT_EQ(result.outcome, Outcome::kEqual) << result.report;
      EXPECT_TRUE(result.cycles.exact);

      initEngines({});
      u32 cycles = 0;
      const End e =
          unit == 0 ? runVu0(c.start, c.pairs, c.address, &cycles) : runVu1(c.start, c.pairs, c.address, 0, 0, &cycles);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(vutest::flt(e.vf[row.vf][k]), row.want[k]) << "VF" << row.vf << " lane " << k;
        EXPECT_EQ(vutest::flt(e.vf[row.vf2][k]), row.want2[k]) << "VF" << row.vf2 << " lane " << k;
      }
    }
  }
  resetEngines();
}

}  // namespace
