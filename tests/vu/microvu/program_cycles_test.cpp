// The cycles a program takes on each engine, through the exports: the end
// of a program, T stops, kicks, budget slices and a program that never
// ends. The engines count the pairs and the stalls inside a program alike
// (the random programs check that, random_program_test.cpp); where they
// count apart, the difference is a known one (known_differences_test.cpp
// lists them), and the tests here pin by how much.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/vu/microvu/random_program.h"
#include "tests/vu/vu_test_encoder.h"
#include "tests/vu/vu_test_support.h"
#include "vu/vu_context.h"

namespace {

using namespace vurandom;

constexpr enc::Pair kNop{kNopLower, kNopUpper};
constexpr enc::Pair kEnd{kNopLower, kNopUpper | enc::kE};

// EATAN, ESIN and RSQRT with fs = VF1, fsf = x (and ft = VF2, ftf = x).
constexpr u32 kEatan = enc::lowerGroup(1, 31, 0, 0, 1);
constexpr u32 kEsin = enc::ESIN(1, enc::bx);
constexpr u32 kRsqrt = enc::lowerGroup(2, 14, 0, 2, 1);
constexpr u32 kAdd = enc::ADD(enc::XYZW, 3, 1, 2);

// Registers that keep every instruction here finite: VF1 = 1, 2, 3, 4 and
// VF2 = 0.5 in each lane.
Start PlainStart(int unit) {
  Start s{};
  s.data.assign(unit == 0 ? 0x1000 : 0x4000, 0);
  const float one[4] = {1, 2, 3, 4}, half = 0.5f;
  std::memcpy(s.vf[1], one, sizeof one);
  for (int k = 0; k < 4; ++k) std::memcpy(&s.vf[2][k], &half, 4);
  return s;
}

struct Counted {
  u32 interpreted, endWait, recompiled;
};

// `pairs` from byte address 0x100 on `unit`, by either engine in one run.
Counted CountBoth(int unit, const std::vector<enc::Pair>& pairs, const Start& s, zorb_vu_config config = {}) {
  Counted c{};
  config.gs_packet = captureGs;
  for (const bool recompiled : {false, true}) {
    config.vu0_recompiler = config.vu1_recompiler = recompiled ? 1 : 0;
    initEngines(config);
    u32 cycles = 0, wait = 0;
    if (unit == 0) {
      runVu0(s, pairs, 0x100, &cycles, &wait);
    } else {
      runVu1(s, pairs, 0x100, 0, 0, &cycles, &wait);
    }
    (recompiled ? c.recompiled : c.interpreted) = cycles;
    if (!recompiled) c.endWait = wait;
  }
  return c;
}

void ExpectCounted(const Counted& c, u32 interpreted, u32 endWait, u32 recompiled) {
  EXPECT_EQ(c.interpreted, interpreted);
  EXPECT_EQ(c.endWait, endWait);
  EXPECT_EQ(c.recompiled, recompiled);
}

// VU1's start with a chain of one tag and nine data quadwords at quadword
// 0x100, which VI15 (`kKickVi`) will point at.
Start StartWithAChain() {
  Start s = PlainStart(1);
  const unsigned long long tag = 9 | 1ull << 15 | 2ull << 58;
  std::memcpy(&s.data[0x100 * 16], &tag, 8);
  return s;
}

class ProgramCycles : public ::testing::Test {
 protected:
  void TearDown() override { resetEngines(); }
};

// At a program's end the interpreter waits for every result still in its
// pipeline (an FMAC result 4 cycles after its pair, Q 7 or 13, P up to 54,
// an integer load 4) and counts the wait; generated code stops after the
// E bit's delay slot. A wait inside the program (WAITQ, WAITP, a read of a
// pending result) counts on both.
TEST_F(ProgramCycles, TheEndOfAProgramWaitsOnlyInTheInterpreter) {
  const u32 div = enc::DIV(1, enc::bx, 2, enc::bx);
  const u32 ilw = enc::ILW(enc::X, 2, 0, 0);
  const struct Row {
    const char* name;
    int unit;
    std::vector<enc::Pair> pairs;
    u32 interpreted, recompiled;
  } kRows[] = {
      // ADD at cycle 1, ready at 5; the delay slot runs at cycle 2.
      {"ADD on the E-bit pair", 0, {{kNopLower, kAdd | enc::kE}, kNop}, 5, 2},
      {"ADD in the delay slot", 0, {kEnd, {kNopLower, kAdd}}, 6, 2},
      {"ADD a pair before the E bit", 0, {{kNopLower, kAdd}, kEnd, kNop}, 5, 3},
      {"ADD four pairs before the end", 0, {{kNopLower, kAdd}, kNop, kNop, kNop, kEnd, kNop}, 6, 6},
      // DIV at cycle 1, Q at 8.
      {"DIV, then the E bit", 0, {{div, kNopUpper}, kEnd, kNop}, 8, 3},
      {"DIV, WAITQ, then the E bit", 0, {{div, kNopUpper}, {enc::WAITQ(), kNopUpper}, kEnd, kNop}, 10, 10},
      {"RSQRT on the E-bit pair", 0, {{kRsqrt, kNopUpper | enc::kE}, kNop}, 14, 2},
      {"ILW on the E-bit pair", 0, {{ilw, kNopUpper | enc::kE}, kNop}, 5, 2},
      {"ADD on the E-bit pair, VU1", 1, {{kNopLower, kAdd | enc::kE}, kNop}, 5, 2},
      // EATAN at cycle 1, P at 55: the longest wait.
      {"EATAN on the E-bit pair", 1, {{kEatan, kNopUpper | enc::kE}, kNop}, 55, 2},
      // WAITP waits until a cycle before the end of ESIN's 29.
      {"ESIN, WAITP, then the E bit", 1, {{kEsin, kNopUpper}, {enc::WAITP(), kNopUpper}, kEnd, kNop}, 31, 31},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The whole difference is the wait.
    ExpectCounted(CountBoth(row.unit, row.pairs, PlainStart(row.unit)), row.interpreted,
                  row.interpreted - row.recompiled, row.recompiled);
  }
}

// A taken T stop: the interpreter stops after the T pair and waits for its
// pipeline; generated code counts the cycles of a whole block when it
// enters it, so the pairs after the stop in the same block count too.
TEST_F(ProgramCycles, ATStopCountsItsWholeBlockInGeneratedCode) {
  const struct Row {
    const char* name;
    std::vector<enc::Pair> pairs;
    u32 interpreted, endWait, recompiled;
  } kRows[] = {
      // Pair 0 stops; the block runs to the E bit's delay slot (3 pairs).
      {"stop at the first of three pairs", {{kNopLower, kAdd | enc::kT}, kEnd, kNop}, 5, 4, 3},
      {"stop at the first of eight pairs",
       {{kNopLower, kAdd | enc::kT}, kNop, kNop, kNop, kNop, kNop, kEnd, kNop},
       5,
       4,
       8},
      // The stop on the block's last pair: the counts differ by the wait.
      {"stop at the delay slot", {kEnd, {kNopLower, kAdd | enc::kT}}, 6, 4, 2},
  };
  for (const int unit : {0, 1}) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(row.name) + (unit ? ", VU1" : ", VU0"));
      Start s = PlainStart(unit);
      s.fbrst = unit == 0 ? kFbrstVu0TEnable : kFbrstVu1TEnable;
      ExpectCounted(CountBoth(unit, row.pairs, s), row.interpreted, row.endWait, row.recompiled);
    }
  }
}

// The transfer cycles of a kick (2 per quadword). The interpreter counts
// those of a kick that a later XGKICK finds still sending and flushes, and
// none of what a program end flushes. Generated code with the XGKICK timing
// option counts both; without it (the whole chain delivered at once) none.
TEST_F(ProgramCycles, KickTransfersCountByEngineAndOption) {
  const Start s = StartWithAChain();
  const enc::Pair set{enc::IADDIU(kKickVi, 0, 0x100), kNopUpper};
  const enc::Pair kick{enc::XGKICK(kKickVi), kNopUpper};
  const struct Row {
    const char* name;
    bool timed;
    std::vector<enc::Pair> pairs;
    u32 interpreted, endWait, recompiled;
  } kRows[] = {
      // The kick at cycle 2 sends its first quadword during cycle 4 (the
      // interpreter: one every two cycles from there); the end comes at
      // cycle 4 and delivers the other nine.
      {"one kick, then the end", false, {set, kick, kEnd, kNop}, 4, 0, 4},
      {"one kick, then the end, timed", true, {set, kick, kEnd, kNop}, 4, 0, 22},
      // The second kick (cycle 4) finds the first with nine quadwords to
      // go and sends them at once: 18 cycles; the end sends the second
      // chain, which nobody counts but timed generated code.
      {"two kicks", false, {set, kick, kNop, kick, kEnd, kNop}, 24, 0, 6},
      {"two kicks, timed", true, {set, kick, kNop, kick, kEnd, kNop}, 24, 0, 44},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    zorb_vu_config config{};
    config.xgkick_timed = row.timed ? 1 : 0;
    ExpectCounted(CountBoth(1, row.pairs, s, config), row.interpreted, row.endWait, row.recompiled);
  }
}

// A kick that finds the one before still sending: the cycles the
// interpreter adds for the flush pass in its pipeline too, so a division
// issued before it is done by the next pair; generated code's pipeline
// model does not see them (with the timing option it counts them only at
// run time), and the next pair still reads the Q from before.
TEST_F(ProgramCycles, AFlushedKickMovesQOnlyInTheInterpreter) {
  Start s = StartWithAChain();
  s.q = vutest::bits(5.0f);
  const u32 div = enc::DIV(1, enc::bx, 2, enc::bx);  // 1 / 0.5
  const enc::Pair readQ{kNopLower, enc::ADDq(enc::X, 20, 0)};
  for (const bool secondKick : {true, false}) {
    for (const bool timed : {false, true}) {
      SCOPED_TRACE(std::string(secondKick ? "two kicks" : "one kick") + (timed ? ", timed" : ""));
      const u32 kick = enc::XGKICK(kKickVi);
      const std::vector<enc::Pair> pairs = {{enc::IADDIU(kKickVi, 0, 0x100), kNopUpper},
                                            {kick, kNopUpper},
                                            {div, kNopUpper},
                                            {secondKick ? kick : kNopLower, kNopUpper},
                                            readQ,
                                            kEnd,
                                            kNop};
      for (const bool recompiled : {false, true}) {
        zorb_vu_config config{};
        config.xgkick_timed = timed ? 1 : 0;
        config.gs_packet = captureGs;
        config.vu1_recompiler = recompiled ? 1 : 0;
        initEngines(config);
        u32 cycles = 0;
        const End e = runVu1(s, pairs, 0x100, 0, 0, &cycles);
        const float q = secondKick && !recompiled ? 2.0f : 5.0f;
        EXPECT_EQ(vutest::flt(e.vf[20][0]), q) << recompiled;
      }
    }
  }
}

// The sum of the cycles zorb_vu_execute and zorb_vu_continue report for a
// program run in budget slices. The interpreter counts every cycle (its
// last pair may overrun a budget), so the sum is that of one run.
// Generated code counts a block's cycles as it enters it and reports at
// most the budget of a call: a block that overruns the budget is counted up
// to it, and the rest is lost.
TEST_F(ProgramCycles, BudgetSlicesLoseTheOverrunOfABlockInGeneratedCode) {
  // One block of 22 pairs (20 NOPs, the E bit and its delay slot).
  std::vector<enc::Pair> pairs(20, kNop);
  pairs.push_back(kEnd);
  pairs.push_back(kNop);
  const struct Row {
    u32 budget;  // of every call
    u32 interpreted, recompiled;
  } kRows[] = {{100, 22, 22}, {22, 22, 22}, {5, 22, 5}, {1, 22, 1}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.budget);
    for (const bool recompiled : {false, true}) {
      zorb_vu_config config{};
      config.vu1_recompiler = recompiled ? 1 : 0;
      initEngines(config);
      programAt(pairs, 0x100)(zorb_vu_code_mem(), 0x4000);
      zorb_vu_micro_written(0, 0x4000);
      u32 cycles = zorb_vu_execute(0x100, row.budget);
      while (zorb_vu_running()) cycles += zorb_vu_continue(row.budget);
      EXPECT_EQ(cycles, recompiled ? row.recompiled : row.interpreted) << recompiled;
    }
  }
}

// A program without an E bit: micro memory all NOPs. The interpreter runs
// until the budget is spent and leaves the unit running where it got to.
// Generated code compiles one pass of micro memory into a block (512 pairs
// on VU0, 2048 on VU1) and ends the program after it, back at the start:
// the unit no longer runs, and the cycles reported are the pass's, or the
// budget when that is smaller.
TEST_F(ProgramCycles, AProgramWithoutAnEBitEndsAfterOnePassInGeneratedCode) {
  const MicroLoader nops = [](u8* micro, u32 bytes) {
    for (u32 a = 0; a < bytes; a += 8) {
      std::memcpy(micro + a, &kNopLower, 4);
      std::memcpy(micro + a + 4, &kNopUpper, 4);
    }
  };
  const struct Row {
    int unit;
    u32 budget;  // VU0: runVu0's
    u32 interpreted, recompiled;
    u32 interpretedTpc;  // generated code's is back at the start, 0
  } kRows[] = {{1, 3000, 3000, 2048, 3000 % 2048},
               {1, 1000, 1000, 1000, 1000},
               {0, 100000, 100000, 512, 100000 % 512 * 8}};  // runVu0's TPC: a byte address
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.unit) + " " + std::to_string(row.budget));
    const Start s = PlainStart(row.unit);
    for (const bool recompiled : {false, true}) {
      zorb_vu_config config{};
      config.vu0_recompiler = config.vu1_recompiler = recompiled ? 1 : 0;
      initEngines(config);
      u32 cycles = 0;
      End e{};
      if (row.unit == 0) {
        e = runVu0(s, nops, 0, &cycles);
      } else {
        nops(zorb_vu_code_mem(), 0x4000);
        zorb_vu_micro_written(0, 0x4000);
        cycles = zorb_vu_execute(0, row.budget);
        e.stat = zorb_vu_vpu_stat();
        e.tpc = vu1Regs.VI[REG_TPC].UL;
      }
      const u32 running = row.unit == 0 ? kVpuStatVu0Running : kVpuStatVu1Running;
      EXPECT_EQ(cycles, recompiled ? row.recompiled : row.interpreted) << recompiled;
      EXPECT_EQ((e.stat & running) != 0, !recompiled) << recompiled;
      EXPECT_EQ(e.tpc, recompiled ? 0 : row.interpretedTpc) << recompiled;
      // The next call would first run a unit still running on; stop it.
      vpuStat() &= ~running;
    }
  }
}

}  // namespace
