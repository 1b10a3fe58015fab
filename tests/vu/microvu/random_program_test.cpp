// Random micro programs on both units, run through the library's exports by
// the recompiler and by the interpreter: they must end in the same state.
// VU1 programs also run in small budget slices, which must end exactly as
// one long run. The programs use the upper FMAC forms, the integer and move
// instructions, I-bit immediates, E-bit ends, T-bit stops (taken or not),
// on VU0 M-bit stops, D bits (not enabled), loads and stores, and on VU1
// XGKICK: data memory and the GS packet stream are compared too. They
// branch: loops of 1-4 rounds closed by IBNE, IBGTZ or IBLTZ, forward
// branches of every kind taken and not, branches in delay slots, JR and
// JALR to known entries (through the jump cache), calls of subroutines by
// BAL or JALR that return by JR, and conditional branches right after one
// or more writes to their operand (the VI delay); E bits where branches
// lead, T and M bits at the destinations of branches with a branch in their
// delay slot, branches in the end's E-bit delay slot; programs lie anywhere
// in micro memory and wrap at its end. What is left out by construction,
// and why, is listed in random_program.h.
//
// The campaign runs the same kind of programs with the recompiler's options
// and surroundings varied as well: the flag-update option, legacy SSE or
// VEX code, the VU1 state memo on or off, a cache limit just past the
// program area (restarts while programs run), and micro memory rewritten
// between runs (a program of nearly the same pairs run first at the same
// address).
//
// ZORVU_RANDOM_PROGRAMS (default 2000 per unit and test) and
// ZORVU_RANDOM_SEED select a longer run; ZORVU_RANDOM_ONLY=N runs only
// program N of the sequence; ZORVU_RANDOM_FLAG_OPS=0 leaves the flag
// instructions out; ZORVU_RANDOM_DENSE=1 makes denser programs of the same
// shapes (Generator::dense).
#include "tests/vu/microvu/random_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "vu/vu_context.h"

namespace {

using namespace vurandom;

u32 envNumber(const char* name, u32 fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<u32>(std::strtoul(text, nullptr, 0)) : fallback;
}

void runUnit(int unit, bool campaign, u32 defaultSeed) {
  const u32 programs = envNumber("ZORVU_RANDOM_PROGRAMS", 2000);
  const u32 seed = envNumber("ZORVU_RANDOM_SEED", defaultSeed) + static_cast<u32>(unit);
  std::mt19937 rng(seed);
  Generator gen{[&rng] { return static_cast<u32>(rng()); }, unit == 0};
  gen.flagOps = envNumber("ZORVU_RANDOM_FLAG_OPS", 1) != 0;
  gen.dense = envNumber("ZORVU_RANDOM_DENSE", 0) != 0;
  const bool only = std::getenv("ZORVU_RANDOM_ONLY") != nullptr;
  const u32 onlyIndex = envNumber("ZORVU_RANDOM_ONLY", 0);
  u32 compared = 0, skipped = 0, exact = 0;
  Cycles total;
  for (u32 n = 0; n < programs && !::testing::Test::HasFailure(); ++n) {
    const Case c = makeCase(gen, unit, campaign);
    if (only && n != onlyIndex) continue;
    const Comparison result = compareCase(c);
    if (result.outcome == Outcome::kSkipped) {
      ++skipped;
      continue;
    }
    ++compared;
    exact += result.cycles.exact;
    total.interpreted += result.cycles.interpreted;
    total.endWait += result.cycles.endWait;
    total.recompiled += result.cycles.recompiled;
    ASSERT_EQ(result.outcome, Outcome::kEqual) << "program " << n << " seed " << seed << "\n" << result.report;
  }
  std::printf(
      "VU%d: %u programs compared, %u left out (overflow or underflow); cycles: "
      "interpreter %llu (%llu of them end-of-program waits), recompiler %llu; "
      "the end wait the only difference checked in %u programs\n",
      unit, compared, skipped, total.interpreted, total.endWait, total.recompiled, exact);
  if (!only) {
    EXPECT_GT(compared, programs * 3 / 4);
    // The rule stays checked on a good share of the programs.
    EXPECT_GT(exact, compared / 4);
  }
  resetEngines();
}

// One VU1 program at `address`, interpreted and then recompiled, GS
// packets captured.
struct TwoEnds {
  End interpreted, recompiled;
};
TwoEnds runBothOnVu1(const Start& s, const std::vector<enc::Pair>& pairs, u32 address) {
  u32 cycles = 0;
  zorb_vu_config config{};
  config.gs_packet = captureGs;
  initEngines(config);
  TwoEnds ends;
  ends.interpreted = runVu1(s, pairs, address, 0, 0, &cycles);
  config.vu1_recompiler = 1;
  initEngines(config);
  ends.recompiled = runVu1(s, pairs, address, 0, 0, &cycles);
  return ends;
}

// A taken T stop ends the program with exactly the kicks issued before it
// delivered: one that becomes due at the stop pair itself, and none that
// later pairs of the block would issue (the block's final pipeline state
// holds those). Untimed kicks, compared with the interpreter's stream.
TEST(RandomPrograms, TStopsDeliverTheKicksIssuedBeforeThemOnce) {
  constexpr u32 kNop = kNopLower;
  const u32 setA = enc::IADDIU(kKickVi, 0, 0x100), setB = enc::IADDIU(kKickVi, 0, 0x300);
  const u32 kick = enc::XGKICK(kKickVi);
  const struct {
    const char* name;
    std::vector<enc::Pair> pairs;
  } kCases[] = {
      {"kick due at the stop pair",
       {{setA, kNopUpper},
        {kick, kNopUpper},
        {kNop, kNopUpper | enc::kT},
        {kNop, kNopUpper | enc::kE},
        {kNop, kNopUpper}}},
      {"a later kick in the block",
       {{setA, kNopUpper},
        {kick, kNopUpper},
        {kNop, kNopUpper},
        {kNop, kNopUpper | enc::kT},
        {setB, kNopUpper | enc::kE},
        {kick, kNopUpper}}},
      {"the kick in the stop pair",
       {{setA, kNopUpper},
        {kick, kNopUpper | enc::kT},
        {setB, kNopUpper},
        {kick, kNopUpper | enc::kE},
        {kNop, kNopUpper}}},
  };
  std::mt19937 rng(5);
  Generator gen{[&rng] { return static_cast<u32>(rng()); }, false};
  Start s{};
  s.data.assign(0x4000, 0);
  for (size_t k = 0; k < s.data.size(); ++k) s.data[k] = static_cast<uint8_t>(k * 7 + 1);
  const u32 endA = gen.putChain(s.data, 0x100);
  gen.putChain(s.data, 0x300);
  s.fbrst = kFbrstVu1TEnable;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto [interpreted, recompiled] = runBothOnVu1(s, c.pairs, 0x800);
    EXPECT_EQ(interpreted.gs.size(), (endA - 0x100) * 16) << "only the first chain";
    EXPECT_EQ(recompiled.gs, interpreted.gs);
    EXPECT_EQ(recompiled.tpc, interpreted.tpc);
  }
  resetEngines();
}

// A taken T stop ends the program with the Q and P of the divisions and EFU
// functions before it, whatever the pairs after the stop (in the same
// block) would start: DIV 6 / 3 and ERCPR 4 before the stop, DIV 6 / 3
// into the other Q instance and ESQRT 16 after it.
TEST(RandomPrograms, TStopsEndWithTheQAndPOfThePairsBeforeThem) {
  const u32 div = enc::lowerGroup(0, 14, 0, kDivisorVf, kDividendVf);
  const u32 ercpr = enc::lowerGroup(2, 30, 0, 0, kPositiveVf);
  const u32 divAgain = enc::lowerGroup(0, 14, 1 << 2 | 1, kDivisorVf, kDividendVf);
  const u32 esqrt = enc::lowerGroup(0, 30, 1, 0, kPositiveVf);
  std::vector<enc::Pair> pairs = {{div, kNopUpper}, {ercpr, kNopUpper}};
  for (int k = 0; k < 3; ++k) pairs.push_back({kNopLower, kNopUpper});
  pairs.push_back({kNopLower, kNopUpper | enc::kT});
  pairs.push_back({divAgain, kNopUpper});
  pairs.push_back({esqrt, kNopUpper | enc::kE});
  pairs.push_back({kNopLower, kNopUpper});
  Start s{};
  s.data.assign(0x4000, 0);
  const float dividends[2] = {6.0f, 8.0f}, divisors[2] = {3.0f, 2.0f}, positives[2] = {4.0f, 16.0f};
  for (int k = 0; k < 2; ++k) {
    std::memcpy(&s.vf[kDividendVf][k], &dividends[k], 4);
    std::memcpy(&s.vf[kDivisorVf][k], &divisors[k], 4);
    std::memcpy(&s.vf[kPositiveVf][k], &positives[k], 4);
  }
  s.fbrst = kFbrstVu1TEnable;
  const auto [interpreted, recompiled] = runBothOnVu1(s, pairs, 0x400);
  const float two = 2.0f, quarter = 0.25f;
  u32 q = 0, p = 0;
  std::memcpy(&q, &two, 4);
  std::memcpy(&p, &quarter, 4);
  EXPECT_EQ(interpreted.q, q);
  EXPECT_EQ(interpreted.p, p);
  EXPECT_EQ(recompiled.q, interpreted.q);
  EXPECT_EQ(recompiled.p, interpreted.p);
  EXPECT_EQ(recompiled.tpc, interpreted.tpc);
  resetEngines();
}

// A T stop on a block's last pair ends from that pair's own state: the
// record of the pair after it, left by another program compiled earlier
// (here one whose division made its divide flags due there, three pairs
// on), counts for
// nothing. The first program divides 0 by 0 (invalid); the second, at the
// same address, has no division and stops at the T bit of its E-bit
// delay slot.
TEST(RandomPrograms, TStopsIgnoreTheRecordOfThePairAfterTheBlock) {
  const u32 divide = enc::lowerGroup(0, 14, 0, kDivisorVf, kDividendVf);
  std::vector<enc::Pair> earlier = {{divide, kNopUpper}};
  for (int k = 0; k < 4; ++k) earlier.push_back({kNopLower, kNopUpper});
  earlier.push_back({kNopLower, kNopUpper | enc::kE});
  earlier.push_back({kNopLower, kNopUpper});
  const std::vector<enc::Pair> stopping = {
      {kNopLower, kNopUpper}, {kNopLower, kNopUpper | enc::kE}, {kNopLower, kNopUpper | enc::kT}};
  Start s{};
  s.data.assign(0x4000, 0);
  s.fbrst = kFbrstVu1TEnable;
  u32 cycles = 0;
  zorb_vu_config config{};
  initEngines(config);
  const End interpreted = runVu1(s, stopping, 0x600, 0, 0, &cycles);
  config.vu1_recompiler = 1;
  initEngines(config);
  const End divided = runVu1(s, earlier, 0x600, 0, 0, &cycles);
  EXPECT_EQ(divided.status & 0x10, 0x10u) << "the first program's division is invalid";
  const End recompiled = runVu1(s, stopping, 0x600, 0, 0, &cycles);
  EXPECT_EQ(interpreted.stat & 0x400, 0x400u) << "stopped at the T bit";
  EXPECT_EQ(recompiled.status, interpreted.status);
  EXPECT_EQ(recompiled.tpc, interpreted.tpc);
  resetEngines();
}

// Two untimed kicks in consecutive pairs: the second waits until the
// first one's chain is due, a cycle, in the compiled block; kicks a pair
// apart need no wait. The interpreter paces its transfers instead: the
// second kick sends what the first has left at once and counts 2 cycles a
// quadword for it (the first chain here is one quadword, all left when the
// kicks follow each other, all sent when a pair lies between). The programs
// end with nothing else in the pipeline, and the chains arrive in order.
TEST(RandomPrograms, ConsecutiveUntimedKicksWaitForTheFirstToBeDue) {
  constexpr u32 kChainA = 0x100, kChainB = 0x300;
  const u32 setA = enc::IADDIU(kKickVi, 0, kChainA), setB = enc::IADDIU(14, 0, kChainB);
  const enc::Pair nop{kNopLower, kNopUpper}, end{kNopLower, kNopUpper | enc::kE};
  const enc::Pair kickA{enc::XGKICK(kKickVi), kNopUpper}, kickB{enc::XGKICK(14), kNopUpper};
  const struct {
    const char* name;
    std::vector<enc::Pair> pairs;
    u32 interpreted, recompiled;
  } kCases[] = {
      {"one kick", {{setA, kNopUpper}, nop, kickA, nop, nop, end, nop}, 7, 7},
      {"kicks in consecutive pairs", {{setA, kNopUpper}, {setB, kNopUpper}, kickA, kickB, nop, end, nop}, 9, 8},
      {"kicks a pair apart", {{setA, kNopUpper}, {setB, kNopUpper}, kickA, nop, kickB, end, nop}, 7, 7},
  };
  std::mt19937 rng(7);
  Generator gen{[&rng] { return static_cast<u32>(rng()); }, false};
  Start s{};
  s.data.assign(0x4000, 0);
  const unsigned long long lonelyTag = 1ull << 15 | 2ull << 58;  // EOP, no data
  std::memcpy(&s.data[kChainA * 16], &lonelyTag, 8);
  const size_t bytesB = (gen.putChain(s.data, kChainB) - kChainB) * 16;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    zorb_vu_config config{};
    config.gs_packet = captureGs;
    u32 cycles[2] = {};
    End ends[2];
    for (int recompiled = 0; recompiled < 2; ++recompiled) {
      config.vu1_recompiler = static_cast<uint8_t>(recompiled);
      initEngines(config);
      ends[recompiled] = runVu1(s, c.pairs, 0x800, 0, 0, &cycles[recompiled]);
    }
    EXPECT_EQ(ends[1], ends[0]);
    EXPECT_EQ(ends[1].gs.size(), c.pairs[1].lower == setB ? 16 + bytesB : 16u);
    EXPECT_EQ(cycles[0], c.interpreted);
    EXPECT_EQ(cycles[1], c.recompiled);
  }
  resetEngines();
}

TEST(RandomPrograms, Vu0RecompiledEndsAsInterpreted) { runUnit(0, false, 24); }
TEST(RandomPrograms, Vu1RecompiledEndsAsInterpreted) { runUnit(1, false, 24); }
TEST(RandomPrograms, Vu0CampaignEndsAsInterpreted) { runUnit(0, true, 25); }
TEST(RandomPrograms, Vu1CampaignEndsAsInterpreted) { runUnit(1, true, 25); }

}  // namespace
