// Branches and jumps in whole micro programs, run through the library's
// exports once by the recompiler and once by the interpreter from the same
// state: they must end in the same state (VF, VI, ACC, flags, Q, P, I, TPC,
// VPU_STAT, data memory). Every program also checks what it computed, so a
// fault shared by both engines does not pass either.
//
// Micro memory around a program is filled with no-operation pairs that carry
// the E bit on every other pair: code reached by a wrong branch ends within
// two pairs, at a TPC of its own.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "external/zorvu/shim/zorbridge.h"
#include "tests/vu/microvu/random_program.h"
#include "tests/vu/vu_test_encoder.h"
#include "vu/vu_context.h"

namespace {

using u32 = std::uint32_t;
using u16 = std::uint16_t;
using s32 = std::int32_t;

using vurandom::kNopLower;
using vurandom::kNopUpper;

// Lower words of the branch family and the immediate integer forms.
constexpr u32 branchWord(u32 op, u32 it, u32 is, s32 offset) {
  return enc::lower(op, 0, it, is, static_cast<u32>(offset) & 0x7FF);
}
constexpr u32 B(s32 off) { return branchWord(0x20, 0, 0, off); }
constexpr u32 BAL(u32 it, s32 off) { return branchWord(0x21, it, 0, off); }
constexpr u32 JR(u32 is) { return branchWord(0x24, 0, is, 0); }
constexpr u32 JALR(u32 it, u32 is) { return branchWord(0x25, it, is, 0); }
constexpr u32 IBEQ(u32 it, u32 is, s32 off) { return branchWord(0x28, it, is, off); }
constexpr u32 IBNE(u32 it, u32 is, s32 off) { return branchWord(0x29, it, is, off); }
constexpr u32 IBLTZ(u32 is, s32 off) { return branchWord(0x2C, 0, is, off); }
constexpr u32 IBGTZ(u32 is, s32 off) { return branchWord(0x2D, 0, is, off); }
constexpr u32 IBLEZ(u32 is, s32 off) { return branchWord(0x2E, 0, is, off); }
constexpr u32 IBGEZ(u32 is, s32 off) { return branchWord(0x2F, 0, is, off); }
constexpr u32 IADDIU(u32 it, u32 is, u32 imm) { return enc::IADDIU(it, is, imm); }
constexpr u32 ISUBIU(u32 it, u32 is, u32 imm) { return enc::lower(0x09, (imm >> 11) & 15, it, is, imm & 0x7FF); }
constexpr u32 IADD(u32 id, u32 is, u32 it) { return enc::IADD(id, is, it); }
constexpr u32 IADDI(u32 it, u32 is, s32 imm5) { return enc::IADDI(it, is, static_cast<u32>(imm5) & 31); }

struct Placed {
  u32 address;
  u32 lower;
  u32 upper = kNopUpper;
};

struct Program {
  u32 start;
  std::vector<Placed> pairs;
  u16 vi[16] = {};
  u32 fbrst = 0;  // the T and D enable bits
};

using End = vurandom::End;

std::string describe(const End& e) {
  std::string s;
  char line[160];
  for (int r = 0; r < 16; ++r) {
    std::snprintf(line, sizeof line, "VI%d %04x ", r, e.vi[r]);
    s += line;
  }
  for (int r = 1; r < 10; ++r) {
    std::snprintf(line, sizeof line, "\nVF%d %08x %08x %08x %08x", r, e.vf[r][0], e.vf[r][1], e.vf[r][2], e.vf[r][3]);
    s += line;
  }
  std::snprintf(line, sizeof line, "\nstatus %x mac %x clip %x Q %08x P %08x TPC %x stat %x data %s\n", e.status, e.mac,
                e.clip, e.q, e.p, e.tpc, e.stat, e.data.empty() ? "-" : "kept");
  return s + line;
}

}  // namespace

namespace vurandom {

// How a failed comparison prints an end.
static void PrintTo(const End& e, std::ostream* os) { *os << describe(e); }

}  // namespace vurandom

namespace {

void init(bool recompiled) {
  zorb_vu_config config{};
  config.vu0_recompiler = config.vu1_recompiler = recompiled ? 1 : 0;
  vurandom::initEngines(config);
}

void loadProgram(uint8_t* micro, u32 bytes, const Program& program) {
  for (u32 a = 0; a < bytes; a += 8) {
    const u32 upper = kNopUpper | ((a & 8) ? 0 : enc::kE);
    std::memcpy(micro + a, &kNopLower, 4);
    std::memcpy(micro + a + 4, &upper, 4);
  }
  for (const Placed& p : program.pairs) {
    const u32 a = p.address & (bytes - 8);
    std::memcpy(micro + a, &p.lower, 4);
    std::memcpy(micro + a + 4, &p.upper, 4);
  }
}

float startVf(int r, int k) { return static_cast<float>(r) + 0.25f * static_cast<float>(k); }

// Every program starts with data memory clear, VFn = (n, n + 0.25, n + 0.5,
// n + 0.75), its own VI registers, ACC and the flags 0, and I, Q and P 1.0.
vurandom::Start startOf(int unit, const Program& program) {
  vurandom::Start s{};
  s.data.assign(unit == 0 ? 0x1000 : 0x4000, 0);
  for (int r = 1; r < 32; ++r)
    for (int k = 0; k < 4; ++k) s.vf[r][k] = std::bit_cast<u32>(startVf(r, k));
  std::memcpy(s.vi, program.vi, sizeof s.vi);
  s.i = s.q = s.p = 0x3F800000;
  s.fbrst = program.fbrst;
  return s;
}

// The program run through the shared runner on the engine set up last:
// VU0 with one long budget, VU1 with one, or, with slice > 0, in budgets of
// 1..slice cycles (chosen by `seed`) continued until it ends.
End runOn(int unit, const Program& program, u32 slice, u32 seed) {
  const auto load = [&program](uint8_t* micro, u32 bytes) { loadProgram(micro, bytes, program); };
  const vurandom::Start s = startOf(unit, program);
  u32 cycles = 0;
  if (unit == 0) {
    End e = vurandom::runVu0(s, load, program.start, &cycles);
    e.tpc /= 8;  // a byte address; VU1's TPC is in pairs
    return e;
  }
  End e = vurandom::runVu1(s, load, program.start, slice, seed, &cycles);
  // VU1 program ends keep the flag instances later reads need, not the
  // last current bits: the sticky status bits and the clip flag compare.
  e.status &= 0xFC0;
  e.mac = 0;
  return e;
}

End runVu1(const Program& program, u32 slice, u32 seed = 1) { return runOn(1, program, slice, seed); }

End run(int unit, bool recompiled, const Program& program, u32 slice = 0) {
  init(recompiled);
  return runOn(unit, program, slice, 1);
}

// Runs the program on both engines, expects equal ends, and returns the
// recompiled one for the caller's own checks.
End runBothWays(int unit, const Program& program, const std::string& what) {
  const End interpreted = run(unit, false, program);
  const End recompiled = run(unit, true, program);
  EXPECT_EQ(recompiled, interpreted) << what << " on VU" << unit << "\nrecompiled:\n"
                                     << describe(recompiled) << "interpreted:\n"
                                     << describe(interpreted);
  return recompiled;
}

// The end pair and its delay slot at `address`.
void endAt(std::vector<Placed>& pairs, u32 address) {
  pairs.push_back({address, kNopLower, kNopUpper | enc::kE});
  pairs.push_back({address + 8, kNopLower});
}

// A branch at `at` to `target`: the offset in pairs after the delay slot.
s32 offsetTo(u32 at, u32 target, u32 memBytes) {
  s32 d = static_cast<s32>(target) - static_cast<s32>(at + 8);
  const s32 size = static_cast<s32>(memBytes);
  if (d >= size / 2) d -= size;
  if (d < -size / 2) d += size;
  return d / 8;
}

struct CondCase {
  const char* name;
  u32 (*encode)(s32 offset);  // the branch with its operands fixed
  u16 vi1, vi2;
  bool taken;
};

// The six IB branches taken and not: VI4 tells the path (0x22 taken, 0x11
// not), VI3 counts the delay slot, which runs either way.
TEST(BranchPrograms, EveryConditionalBranchTakenAndNotTaken) {
  const CondCase cases[] = {
      {"IBEQ equal", [](s32 o) { return IBEQ(2, 1, o); }, 5, 5, true},
      {"IBEQ differ", [](s32 o) { return IBEQ(2, 1, o); }, 5, 6, false},
      {"IBEQ 0xFFFF", [](s32 o) { return IBEQ(2, 1, o); }, 0xFFFF, 0xFFFF, true},
      {"IBEQ is = it", [](s32 o) { return IBEQ(1, 1, o); }, 7, 0, true},
      {"IBNE differ", [](s32 o) { return IBNE(2, 1, o); }, 1, 0x8001, true},
      {"IBNE equal", [](s32 o) { return IBNE(2, 1, o); }, 0x8000, 0x8000, false},
      {"IBNE is = it", [](s32 o) { return IBNE(1, 1, o); }, 7, 0, false},
      {"IBNE against VI0", [](s32 o) { return IBNE(0, 1, o); }, 0, 0, false},
      {"IBLTZ negative", [](s32 o) { return IBLTZ(1, o); }, 0x8000, 0, true},
      {"IBLTZ zero", [](s32 o) { return IBLTZ(1, o); }, 0, 0, false},
      {"IBLTZ VI0", [](s32 o) { return IBLTZ(0, o); }, 0xFFFF, 0, false},
      {"IBGTZ positive", [](s32 o) { return IBGTZ(1, o); }, 0x7FFF, 0, true},
      {"IBGTZ zero", [](s32 o) { return IBGTZ(1, o); }, 0, 0, false},
      {"IBGTZ 0x8000", [](s32 o) { return IBGTZ(1, o); }, 0x8000, 0, false},
      {"IBLEZ zero", [](s32 o) { return IBLEZ(1, o); }, 0, 0, true},
      {"IBLEZ 0x8000", [](s32 o) { return IBLEZ(1, o); }, 0x8000, 0, true},
      {"IBLEZ positive", [](s32 o) { return IBLEZ(1, o); }, 1, 0, false},
      {"IBGEZ zero", [](s32 o) { return IBGEZ(1, o); }, 0, 0, true},
      {"IBGEZ VI0", [](s32 o) { return IBGEZ(0, o); }, 0x8000, 0, true},
      {"IBGEZ 0xFFFF", [](s32 o) { return IBGEZ(1, o); }, 0xFFFF, 0, false},
  };
  for (int unit = 0; unit < 2; ++unit) {
    for (const CondCase& c : cases) {
      for (const bool backward : {false, true}) {
        // Forward: the branch at 0x100 to 0x130. Backward: at 0x200 to 0x130.
        const u32 at = backward ? 0x200 : 0x100;
        Program p;
        p.start = 0x100;
        p.vi[1] = c.vi1;
        p.vi[2] = c.vi2;
        if (backward) p.pairs.push_back({0x100, B(offsetTo(0x100, 0x200, 0x1000))});
        p.pairs.push_back({at, c.encode(offsetTo(at, 0x130, 0x1000))});
        p.pairs.push_back({at + 8, IADDIU(3, 3, 1)});
        p.pairs.push_back({at + 16, IADDIU(4, 0, 0x11)});
        endAt(p.pairs, at + 24);
        p.pairs.push_back({0x130, IADDIU(4, 0, 0x22)});
        endAt(p.pairs, 0x138);
        const std::string what = std::string(c.name) + (backward ? " backward" : " forward");
        const End e = runBothWays(unit, p, what);
        EXPECT_EQ(e.vi[4], c.taken ? 0x22u : 0x11u) << what << " VU" << unit;
        EXPECT_EQ(e.vi[3], 1u) << what;
        EXPECT_EQ(e.tpc, (c.taken ? 0x148u : at + 40) / 8) << what;
      }
    }
  }
}

// B, BAL, JR and JALR with their links: BAL and JALR link the pair after
// the delay slot, in pairs; JALR with is = it jumps through the old value.
TEST(BranchPrograms, UnconditionalBranchesJumpsAndLinks) {
  struct Case {
    const char* name;
    u32 lower;
    u16 vi5;
    u32 link;  // expected VI6 (0: none written)
  };
  const Case cases[] = {
      {"B", B(offsetTo(0x100, 0x180, 0x1000)), 0, 0},
      {"BAL", BAL(6, offsetTo(0x100, 0x180, 0x1000)), 0, 0x110 / 8},
      {"BAL to VI0", BAL(0, offsetTo(0x100, 0x180, 0x1000)), 0, 0},
      {"JR", JR(5), 0x180 / 8, 0},
      {"JALR", JALR(6, 5), 0x180 / 8, 0x110 / 8},
      {"JALR to VI0", JALR(0, 5), 0x180 / 8, 0},
  };
  for (int unit = 0; unit < 2; ++unit) {
    for (const Case& c : cases) {
      Program p;
      p.start = 0x100;
      p.vi[5] = c.vi5;
      p.vi[6] = 0x1234;
      p.pairs.push_back({0x100, c.lower});
      p.pairs.push_back({0x108, IADDIU(3, 3, 1)});
      endAt(p.pairs, 0x110);
      p.pairs.push_back({0x180, IADDIU(4, 0, 0x22)});
      endAt(p.pairs, 0x188);
      const End e = runBothWays(unit, p, c.name);
      EXPECT_EQ(e.vi[3], 1u) << c.name;
      EXPECT_EQ(e.vi[4], 0x22u) << c.name;
      EXPECT_EQ(e.tpc, 0x198u / 8) << c.name;
      EXPECT_EQ(e.vi[6], c.link ? c.link : 0x1234u) << c.name;
    }
  }
  // JALR with is = it: the jump goes to the old value.
  for (int unit = 0; unit < 2; ++unit) {
    Program p;
    p.start = 0x100;
    p.vi[7] = 0x180 / 8;
    p.pairs.push_back({0x100, JALR(7, 7)});
    p.pairs.push_back({0x108, IADDIU(3, 3, 1)});
    endAt(p.pairs, 0x110);
    p.pairs.push_back({0x180, IADDIU(4, 0, 0x22)});
    endAt(p.pairs, 0x188);
    const End e = runBothWays(unit, p, "JALR is = it");
    EXPECT_EQ(e.vi[4], 0x22u);
    EXPECT_EQ(e.vi[7], 0x110u / 8);
  }
}

// Targets wrap within micro memory: forward past the last pair, backward
// below 0, and plain code running off the end continues at 0. VU0's JR
// keeps the target inside its 4 KB.
TEST(BranchPrograms, TargetsWrapWithinMicroMemory) {
  for (int unit = 0; unit < 2; ++unit) {
    const u32 size = unit == 0 ? 0x1000 : 0x4000;
    const u32 last = size - 8;
    {
      // B in the last pair, delay slot at 0, target 16.
      Program p;
      p.start = last - 8;
      p.pairs.push_back({last - 8, IADDIU(2, 0, 1)});
      p.pairs.push_back({last, B(2)});
      p.pairs.push_back({0, IADDIU(3, 3, 1)});
      p.pairs.push_back({16, IADDIU(4, 0, 0x22)});
      endAt(p.pairs, 24);
      const End e = runBothWays(unit, p, "B in the last pair");
      EXPECT_EQ(e.vi[3], 1u);
      EXPECT_EQ(e.vi[4], 0x22u);
    }
    {
      // B at 0 backwards to the last pair but one.
      Program p;
      p.start = 0;
      p.pairs.push_back({0, B(-5)});
      p.pairs.push_back({8, IADDIU(3, 3, 1)});
      p.pairs.push_back({last - 24, IADDIU(4, 0, 0x22)});
      endAt(p.pairs, last - 16);
      const End e = runBothWays(unit, p, "B below address 0");
      EXPECT_EQ(e.vi[4], 0x22u);
      EXPECT_EQ(e.tpc, last / 8);
    }
    {
      // An IBNE loop whose body runs across the end of memory.
      Program p;
      p.start = last - 16;
      p.vi[1] = 5;
      p.pairs.push_back({last - 16, IADDIU(2, 2, 3)});
      p.pairs.push_back({last - 8, ISUBIU(1, 1, 1)});
      p.pairs.push_back({last, IADDIU(3, 3, 1)});
      p.pairs.push_back({0, IADDIU(5, 5, 1)});
      p.pairs.push_back({8, IBNE(0, 1, offsetTo(8, last - 16, size))});
      p.pairs.push_back({16, IADDIU(6, 6, 1)});
      endAt(p.pairs, 24);
      const End e = runBothWays(unit, p, "loop across the end");
      EXPECT_EQ(e.vi[1], 0u);
      EXPECT_EQ(e.vi[6], 5u);
    }
  }
  // VU0: JR with VI[is] = 0x200 + 0x18 lands on 0xC0 (8 × 0x218 masked
  // with 0xFF8).
  Program p;
  p.start = 0x100;
  p.vi[5] = 0x218;
  p.pairs.push_back({0x100, JR(5)});
  p.pairs.push_back({0x108, IADDIU(3, 3, 1)});
  p.pairs.push_back({0xC0, IADDIU(4, 0, 0x22)});
  endAt(p.pairs, 0xC8);
  const End e = runBothWays(0, p, "VU0 JR beyond 4 KB");
  EXPECT_EQ(e.vi[4], 0x22u);
  EXPECT_EQ(e.tpc, 0xD8u / 8);
}

// A branch in the delay slot of another: the pair at the first destination
// runs once, then the inner branch's destination follows (or, for an inner
// conditional not taken, the pair after the one that ran). Markers: VI7 the
// pair at the outer target T1, VI10 the pair after the outer branch's delay
// slot (its not-taken side), VI8 the pair after either of those, VI9 the
// inner target T2.
TEST(BranchPrograms, BranchesInDelaySlots) {
  constexpr u32 kOuter = 0x100, kT1 = 0x200, kT2 = 0x300;
  struct Case {
    const char* name;
    u32 outer, inner;
    u16 vi1;
    u32 vi7, vi10, vi8, vi9;  // expected markers
    u32 tpc;
  };
  const s32 toT1 = offsetTo(kOuter, kT1, 0x1000);
  const s32 toT2 = offsetTo(kOuter + 8, kT2, 0x1000);
  const Case cases[] = {
      {"B then B", B(toT1), B(toT2), 0, 1, 0, 0, 1, kT2 + 24},
      {"B then IBNE taken", B(toT1), IBNE(0, 1, toT2), 1, 1, 0, 0, 1, kT2 + 24},
      {"B then IBNE not taken", B(toT1), IBNE(0, 1, toT2), 0, 1, 0, 1, 0, kT1 + 32},
      {"IBEQ taken then B", IBEQ(0, 1, toT1), B(toT2), 0, 1, 0, 0, 1, kT2 + 24},
      {"IBEQ not taken then B", IBEQ(0, 1, toT1), B(toT2), 1, 0, 1, 0, 1, kT2 + 24},
      {"IBEQ not taken then IBGEZ not taken", IBEQ(0, 1, toT1), IBGEZ(1, toT2), 0x8000, 0, 1, 1, 0, kOuter + 48},
      {"IBEQ taken then IBGEZ taken", IBEQ(0, 1, toT1), IBGEZ(1, toT2), 0, 1, 0, 0, 1, kT2 + 24},
      {"B then JR", B(toT1), JR(5), 0, 1, 0, 0, 1, kT2 + 24},
      {"JR then B", JR(6), B(toT2), 0, 1, 0, 0, 1, kT2 + 24},
      {"JR then IBLTZ not taken", JR(6), IBLTZ(1, toT2), 0, 1, 0, 1, 0, kT1 + 32},
      {"B then BAL", B(toT1), BAL(11, toT2), 0, 1, 0, 0, 1, kT2 + 24},
      {"B then JALR", B(toT1), JALR(11, 5), 0, 1, 0, 0, 1, kT2 + 24},
      {"BAL then BAL", BAL(12, toT1), BAL(11, toT2), 0, 1, 0, 0, 1, kT2 + 24},
  };
  for (int unit = 0; unit < 2; ++unit) {
    for (const Case& c : cases) {
      Program p;
      p.start = kOuter;
      p.vi[1] = c.vi1;
      p.vi[5] = kT2 / 8;
      p.vi[6] = kT1 / 8;
      p.vi[11] = 0x1234;
      p.pairs.push_back({kOuter, c.outer});
      p.pairs.push_back({kOuter + 8, c.inner});
      p.pairs.push_back({kOuter + 16, IADDIU(10, 10, 1)});
      p.pairs.push_back({kOuter + 24, IADDIU(8, 8, 1)});
      endAt(p.pairs, kOuter + 32);
      p.pairs.push_back({kT1, IADDIU(7, 7, 1)});
      p.pairs.push_back({kT1 + 8, IADDIU(8, 8, 1)});
      endAt(p.pairs, kT1 + 16);
      p.pairs.push_back({kT2, IADDIU(9, 9, 1)});
      endAt(p.pairs, kT2 + 8);
      const End e = runBothWays(unit, p, c.name);
      EXPECT_EQ(e.vi[7], c.vi7) << c.name;
      EXPECT_EQ(e.vi[10], c.vi10) << c.name;
      EXPECT_EQ(e.vi[8], c.vi8) << c.name;
      EXPECT_EQ(e.vi[9], c.vi9) << c.name;
      EXPECT_EQ(e.tpc, c.tpc / 8) << c.name;
      const std::string name = c.name;
      if (name == "B then BAL" || name == "B then JALR" || name == "BAL then BAL") {
        EXPECT_EQ(e.vi[11], (kT1 + 8) / 8) << c.name;
      }
      if (name == "BAL then BAL") EXPECT_EQ(e.vi[12], (kOuter + 16) / 8);
    }
  }
}

// Three branches in a row: the pair at the first destination is itself a
// branch, whose destination follows the second one's. A B there to the pair
// after its delay slot is a branch like any other (it is not dropped as a
// B to the next pair outside a delay slot is).
TEST(BranchPrograms, ThreeBranchesInARow) {
  struct Case {
    const char* name;
    u32 third;  // at 0x200
    u16 vi1;
    u32 thirdTarget;  // where VI7 is counted; 0: not taken (VI8 counts 0x308)
  };
  const Case cases[] = {
      {"B, B, B", B(offsetTo(0x200, 0x400, 0x1000)), 0, 0x400},
      {"B, B, IBNE taken", IBNE(0, 1, offsetTo(0x200, 0x400, 0x1000)), 1, 0x400},
      {"B, B, IBNE not taken", IBNE(0, 1, offsetTo(0x200, 0x400, 0x1000)), 0, 0},
      {"B, B, B to the next pair but one", B(1), 0, 0x210},
      {"B, B, JR", JR(5), 0, 0x400},
  };
  for (int unit = 0; unit < 2; ++unit) {
    for (const Case& c : cases) {
      Program p;
      p.start = 0x100;
      p.vi[1] = c.vi1;
      p.vi[5] = 0x400 / 8;
      p.pairs.push_back({0x100, B(offsetTo(0x100, 0x200, 0x1000))});
      p.pairs.push_back({0x108, B(offsetTo(0x108, 0x300, 0x1000))});
      p.pairs.push_back({0x200, c.third});
      p.pairs.push_back({0x300, IADDIU(9, 9, 1)});
      p.pairs.push_back({0x308, IADDIU(8, 8, 1)});
      endAt(p.pairs, 0x310);
      if (c.thirdTarget != 0) {
        p.pairs.push_back({c.thirdTarget, IADDIU(7, 7, 1)});
        endAt(p.pairs, c.thirdTarget + 8);
      }
      const End e = runBothWays(unit, p, c.name);
      EXPECT_EQ(e.vi[9], 1u) << c.name;
      EXPECT_EQ(e.vi[7], c.thirdTarget != 0 ? 1u : 0u) << c.name;
      EXPECT_EQ(e.vi[8], c.thirdTarget != 0 ? 0u : 1u) << c.name;
    }
  }
}

// A conditional branch right after integer writes to its operand sees the
// value from before them for a short time (the VI delay).
TEST(BranchPrograms, ViDelayCases) {
  struct Case {
    const char* name;
    std::vector<u32> before;  // pairs before the branch
    u32 branch;
    bool taken;
    int mBitAt = -1;  // the pair of `before` with a VU0 M bit (a stop between)
  };
  const s32 off = 4;  // 40 bytes after the branch
  const Case cases[] = {
      // VI1 = 3: IADD doubles it to 6; the branch still compares 3.
      {"write right before", {IADD(1, 1, 1)}, IBEQ(2, 1, off), true},
      {"two writes in a row", {IADDIU(1, 1, 1), IADDIU(1, 1, 1)}, IBEQ(2, 1, off), true},
      {"write two pairs back", {IADD(1, 1, 1), enc::NOPL()}, IBEQ(2, 1, off), false},
      // 3 -> 4, a pair, 4 -> 5: the branch compares 4, from before the second.
      {"writes two pairs apart", {IADDIU(1, 1, 1), enc::NOPL(), IADDIU(1, 1, 1)}, IBEQ(2, 1, off), false},
      {"second operand written", {IADDI(2, 2, 1)}, IBNE(2, 1, off), false},
      {"write in the previous block", {}, IBEQ(2, 1, off), true},
      {"sign test after a write", {ISUBIU(1, 1, 4)}, IBLTZ(1, off), false},
      // A VU0 M bit stops the run between the writes and the branch; the
      // next call goes on with the delay as it stood.
      {"write right before with an M bit", {IADD(1, 1, 1)}, IBEQ(2, 1, off), true, 0},
      {"two writes in a row, the second with an M bit", {IADDIU(1, 1, 1), IADDIU(1, 1, 1)}, IBEQ(2, 1, off), true, 1},
      {"two writes in a row, the first with an M bit", {IADDIU(1, 1, 1), IADDIU(1, 1, 1)}, IBEQ(2, 1, off), true, 0},
  };
  for (int unit = 0; unit < 2; ++unit) {
    for (const Case& c : cases) {
      Program p;
      p.vi[1] = 3;
      p.vi[2] = 3;
      u32 at = 0x100;
      if (c.before.empty()) {
        // IADD in the delay slot of a B that leads to the branch.
        p.start = 0x80;
        p.pairs.push_back({0x80, B(offsetTo(0x80, 0x100, 0x1000))});
        p.pairs.push_back({0x88, IADD(1, 1, 1)});
      } else {
        p.start = at;
        for (size_t k = 0; k < c.before.size(); ++k) {
          const bool m = static_cast<int>(k) == c.mBitAt;
          p.pairs.push_back({at, c.before[k], kNopUpper | (m ? enc::kM : 0)});
          at += 8;
        }
      }
      p.pairs.push_back({at, c.branch});
      p.pairs.push_back({at + 8, enc::NOPL()});
      p.pairs.push_back({at + 16, IADDIU(4, 0, 0x11)});
      endAt(p.pairs, at + 24);
      p.pairs.push_back({at + 8 + 8 * off, IADDIU(4, 0, 0x22)});
      endAt(p.pairs, at + 16 + 8 * off);
      static_assert(8 + 8 * off > 32, "the target lies beyond the not-taken side's end");
      const End e = runBothWays(unit, p, c.name);
      EXPECT_EQ(e.vi[4], c.taken ? 0x22u : 0x11u) << c.name << " VU" << unit;
    }
  }
}

// The pair at the destination of a branch whose delay slot holds another
// branch writes VI1; the inner branch's destination is a branch on VI1,
// which still sees the value from before the write (5, taken), or, behind
// a pair between, the new one (0, not taken). VI4 tells the path.
TEST(BranchPrograms, ViDelayFromTheDestinationOfABranchWithABranchInItsDelaySlot) {
  constexpr u32 kAt = 0x100, kT1 = 0x200, kT2 = 0x300;
  for (int unit = 0; unit < 2; ++unit) {
    for (const bool pairBetween : {false, true}) {
      Program p;
      p.start = kAt;
      p.vi[1] = 5;
      const u32 branchAt = pairBetween ? kT2 + 8 : kT2;
      p.pairs.push_back({kAt, B(offsetTo(kAt, kT1, 0x1000))});
      p.pairs.push_back({kAt + 8, B(offsetTo(kAt + 8, kT2, 0x1000))});
      p.pairs.push_back({kT1, IADDIU(1, 0, 0)});
      if (pairBetween) p.pairs.push_back({kT2, enc::NOPL()});
      p.pairs.push_back({branchAt, IBNE(0, 1, 4)});
      p.pairs.push_back({branchAt + 8, enc::NOPL()});
      p.pairs.push_back({branchAt + 16, IADDIU(4, 0, 0x11)});
      endAt(p.pairs, branchAt + 24);
      p.pairs.push_back({branchAt + 40, IADDIU(4, 0, 0x22)});
      endAt(p.pairs, branchAt + 48);
      const std::string what =
          std::string(pairBetween ? "a pair between" : "right after") + " VU" + std::to_string(unit);
      const End e = runBothWays(unit, p, what);
      EXPECT_EQ(e.vi[4], pairBetween ? 0x11u : 0x22u) << what;
    }
  }
}

// A loop of FMAC work and integer counting, closed by IBNE: the loop runs
// its count (one more: the counter's decrement right before the branch is
// not yet seen), and VU1 sliced into many small budgets continued with
// zorb_vu_continue ends exactly as one run does. JR to an entry compiled
// before closes a second loop through the jump cache.
TEST(BranchPrograms, LoopsAndBudgetSlices) {
  Program ibne;
  ibne.start = 0x200;
  ibne.vi[1] = 40;
  ibne.pairs = {
      {0x200, IADDIU(2, 2, 3), enc::ADD(enc::XYZW, 1, 1, 2)},
      {0x208, enc::NOPL(), enc::MUL(enc::X | enc::Y, 3, 1, 4)},
      {0x210, ISUBIU(1, 1, 1), enc::ADDbc(enc::bx, enc::XYZW, 5, 5, 3)},
      {0x218, IBNE(0, 1, offsetTo(0x218, 0x200, 0x4000))},
      {0x220, IADDIU(3, 3, 1), enc::SUB(enc::Z | enc::W, 6, 6, 1)},
  };
  endAt(ibne.pairs, 0x228);

  Program jr;
  jr.start = 0x300;
  jr.vi[1] = 25;
  jr.vi[5] = 0x300 / 8;
  jr.pairs = {
      {0x300, IADDIU(2, 2, 1), enc::ADD(enc::XYZW, 1, 1, 2)},
      {0x308, ISUBIU(1, 1, 1)},
      {0x310, enc::NOPL()},
      {0x318, IBEQ(0, 1, offsetTo(0x318, 0x340, 0x4000))},
      {0x320, enc::NOPL()},
      {0x328, JR(5), enc::MUL(enc::XYZW, 3, 1, 1)},
      {0x330, IADDIU(3, 3, 1)},
      {0x340, IADDIU(4, 0, 0x22)},
  };
  endAt(jr.pairs, 0x348);

  for (int unit = 0; unit < 2; ++unit) {
    const End a = runBothWays(unit, ibne, "IBNE loop");
    EXPECT_EQ(a.vi[1], 0xFFFFu);
    EXPECT_EQ(a.vi[2], 41u * 3);
    EXPECT_EQ(a.vi[3], 41u);
    const End b = runBothWays(unit, jr, "JR loop");
    EXPECT_EQ(b.vi[2], 25u);
    EXPECT_EQ(b.vi[3], 24u);
    EXPECT_EQ(b.vi[4], 0x22u);
  }
  for (const Program* p : {&ibne, &jr}) {
    const End whole = run(1, true, *p);
    for (u32 seed = 1; seed <= 6; ++seed) {
      init(true);
      const End sliced = runVu1(*p, seed < 4 ? 3 : 11, seed);
      EXPECT_EQ(sliced, whole) << "budget slices, seed " << seed << "\nsliced:\n"
                               << describe(sliced) << "whole:\n"
                               << describe(whole);
    }
  }
  // Run again without a new initialisation: the compiled blocks and the
  // jump cache are reused.
  init(true);
  const End first = runVu1(jr, 0);
  const End again = runVu1(jr, 0);
  EXPECT_EQ(again, first);
}

// BAL and JALR in the delay slot of a branch to the last pair link the pair
// after it, inside micro memory: 0, as the link of a BAL outside a delay
// slot is kept inside it (the interpreter's links are not wrapped; see the
// known differences).
TEST(BranchPrograms, LinkAfterTheLastPairWrapsToZero) {
  for (int unit = 0; unit < 2; ++unit) {
    const u32 size = unit == 0 ? 0x1000 : 0x4000;
    const u32 last = size - 8;
    for (const u32 inner : {BAL(6, 0), JALR(6, 5)}) {
      Program p;
      p.start = 0x100;
      p.vi[5] = 0x40 / 8;
      p.pairs.push_back({0x100, B(offsetTo(0x100, last, size))});
      p.pairs.push_back({0x108, inner});
      p.pairs.push_back({last, IADDIU(7, 7, 1)});
      endAt(p.pairs, 0x40);
      p.pairs.push_back({0x108 + 8, IADDIU(8, 8, 1)});
      endAt(p.pairs, 0x108 + 16);
      const End e = run(unit, true, p);
      EXPECT_EQ(e.vi[7], 1u);
      EXPECT_EQ(e.vi[6], 0u) << "VU" << unit << (inner == BAL(6, 0) ? " BAL" : " JALR");
    }
    Program p;
    p.start = last;
    p.pairs.push_back({last, BAL(6, 2)});
    p.pairs.push_back({0, IADDIU(3, 3, 1)});
    p.pairs.push_back({16, IADDIU(4, 0, 0x22)});
    endAt(p.pairs, 24);
    const End e = run(unit, true, p);
    EXPECT_EQ(e.vi[4], 0x22u);
    EXPECT_EQ(e.vi[6], 1u) << "VU" << unit;
  }
}

// VU0 hands its flags to the host at the end: an end reached through a
// branch within the few cycles after the last flag writes reports the
// writes' MAC and status flags, not an older instance.
TEST(BranchPrograms, Vu0FlagsAtAnEndBehindABranch) {
  const u32 writers[4] = {enc::ADD(enc::XYZW, 11, 1, 2), enc::SUB(enc::X, 12, 1, 3), enc::MUL(enc::Y, 13, 2, 4),
                          enc::SUB(enc::Z | enc::W, 14, 1, 6)};
  for (const bool conditional : {false, true}) {
    for (const u16 vi1 : {u16{0}, u16{1}}) {
      Program p;
      p.start = 0x100;
      p.vi[1] = vi1;
      const u32 branch = conditional ? IBNE(0, 1, offsetTo(0x118, 0x140, 0x1000)) : B(offsetTo(0x118, 0x140, 0x1000));
      p.pairs = {{0x100, enc::NOPL(), writers[0]},
                 {0x108, enc::NOPL(), writers[1]},
                 {0x110, enc::NOPL(), writers[2]},
                 {0x118, branch},
                 {0x120, enc::NOPL(), writers[3]}};
      endAt(p.pairs, 0x128);
      endAt(p.pairs, 0x140);
      const End e = runBothWays(0, p, conditional ? "IBNE" : "B");
      EXPECT_EQ(e.mac & 0x30, 0x30u) << "the last SUB's sign bits of z and w";
    }
  }
}

}  // namespace

namespace {

// A counter loop whose IBNE reads the counter its decrement right before it
// writes (the VI delay): the branch sees the value from before that write,
// and from before the counter's set-up too when the set-up is the pair
// right before the decrement (two writes in a row). `setupGap` pairs lie
// between the set-up and the decrement; the loop's delay slot counts the
// rounds in VI4.
TEST(BranchPrograms, CounterLoopWhoseBranchReadsTheDecrementedCounter) {
  struct Case {
    u32 setupGap;
    u16 before;       // VI3 before the program
    u32 rounds, vi3;  // VI4 and VI3 at the end
  };
  const Case cases[] = {
      {1, 0, 4, 0xFFFF}, {1, 7, 4, 0xFFFF}, {2, 0, 4, 0xFFFF}, {3, 0, 4, 0xFFFF},
      {4, 5, 4, 0xFFFF}, {0, 0, 1, 2},      {0, 7, 4, 0xFFFF},
  };
  for (int unit = 0; unit < 2; ++unit) {
    for (const Case& c : cases) {
      Program p;
      p.start = 0x100;
      p.vi[3] = c.before;
      p.pairs.push_back({0x100, IADDIU(3, 0, 3)});
      for (u32 k = 0; k < c.setupGap; ++k) p.pairs.push_back({0x108 + 8 * k, enc::NOPL()});
      const u32 loop = 0x108 + 8 * c.setupGap;
      p.pairs.push_back({loop, IADDI(3, 3, -1)});
      p.pairs.push_back({loop + 8, IBNE(0, 3, offsetTo(loop + 8, loop, 0x1000))});
      p.pairs.push_back({loop + 16, IADDIU(4, 4, 1)});
      endAt(p.pairs, loop + 24);
      const std::string what =
          "set-up " + std::to_string(c.setupGap) + " pairs before, VI3 " + std::to_string(c.before);
      const End e = runBothWays(unit, p, what);
      EXPECT_EQ(e.vi[4], c.rounds) << what << " VU" << unit;
      EXPECT_EQ(e.vi[3], c.vi3) << what << " VU" << unit;
    }
  }
}

// A branch in the delay slot of an E bit: the program ends after the delay
// slot, and the unit stops where the branch leads (after the delay slot when
// a conditional one is not taken); a link is written as usual. The E bit may
// sit on a branch itself: then the pair at its destination never runs, and
// the stop is the inner branch's destination (or the outer one's, the inner
// one not taken). Jump targets outside micro memory wrap. VI4 marks code
// that must not run.
TEST(BranchPrograms, BranchInTheDelaySlotOfAnEbit) {
  constexpr u32 kAt = 0x100, kT1 = 0x200, kT2 = 0x300;
  struct Case {
    const char* name;
    u32 ending;  // the E-bit pair's lower word at kAt
    u32 slot;    // its delay slot's at kAt + 8
    u16 vi1;
    u32 tpc;   // byte address; kWrapped: the last pair of micro memory
    u32 link;  // VI6 expected (0: not written)
  };
  constexpr u32 kWrapped = ~0u;
  const s32 toT1 = offsetTo(kAt, kT1, 0x1000);
  const s32 toT2 = offsetTo(kAt + 8, kT2, 0x1000);
  const Case cases[] = {
      {"B", enc::NOPL(), B(toT2), 0, kT2, 0},
      {"B to the pair after the next", enc::NOPL(), B(1), 0, kAt + 24, 0},
      {"IBLTZ to the pair after the next, taken", enc::NOPL(), IBLTZ(1, 1), 0x8000, kAt + 24, 0},
      {"BAL", enc::NOPL(), BAL(6, toT2), 0, kT2, (kAt + 24) / 8},
      {"IBNE taken", enc::NOPL(), IBNE(0, 1, toT2), 1, kT2, 0},
      {"IBNE not taken", enc::NOPL(), IBNE(0, 1, toT2), 0, kAt + 16, 0},
      {"IBNE after a write of its operand", IADDIU(1, 0, 0), IBNE(0, 1, toT2), 1, kT2, 0},
      {"JR", enc::NOPL(), JR(5), 0, kT2, 0},
      {"JR past micro memory", enc::NOPL(), JR(7), 0, kWrapped, 0},
      {"JALR", enc::NOPL(), JALR(6, 5), 0, kT2, (kAt + 24) / 8},
      {"E on B, B in the slot", B(toT1), B(toT2), 0, kT2, 0},
      {"E on B, IBNE taken in the slot", B(toT1), IBNE(0, 1, toT2), 1, kT2, 0},
      {"E on B, IBNE not taken in the slot", B(toT1), IBNE(0, 1, toT2), 0, kT1, 0},
      {"E on IBEQ not taken, B in the slot", IBEQ(0, 1, toT1), B(toT2), 1, kT2, 0},
      {"E on IBEQ taken, IBLTZ not taken in the slot", IBEQ(0, 1, toT1), IBLTZ(1, toT2), 0, kT1, 0},
      {"E on IBEQ not taken, IBLTZ not taken in the slot", IBEQ(0, 1, toT1), IBLTZ(1, toT2), 1, kAt + 16, 0},
      {"E on B, BAL in the slot", B(toT1), BAL(6, toT2), 0, kT2, (kT1 + 8) / 8},
      {"E on JR, JR in the slot", JR(8), JR(5), 0, kT2, 0},
  };
  for (int unit = 0; unit < 2; ++unit) {
    const u32 size = unit == 0 ? 0x1000 : 0x4000;
    for (const Case& c : cases) {
      Program p;
      p.start = kAt;
      p.vi[1] = c.vi1;
      p.vi[5] = kT2 / 8;
      p.vi[6] = 0x1234;
      p.vi[7] = 0xFFFF;
      p.vi[8] = kT1 / 8;
      p.pairs.push_back({kAt, c.ending, kNopUpper | enc::kE});
      p.pairs.push_back({kAt + 8, c.slot});
      for (const u32 never : {kAt + 16u, kT1, kT2}) p.pairs.push_back({never, IADDIU(4, 4, 1)});
      const End e = runBothWays(unit, p, c.name);
      const u32 tpc = c.tpc == kWrapped ? size - 8 : c.tpc;
      EXPECT_EQ(e.tpc, tpc / 8) << c.name << " VU" << unit;
      EXPECT_EQ(e.vi[4], 0u) << c.name << " VU" << unit;
      EXPECT_EQ(e.vi[6], c.link != 0 ? c.link : 0x1234u) << c.name << " VU" << unit;
      EXPECT_EQ(e.stat, 0u) << c.name << " VU" << unit;
    }
  }
}

// An E bit in an E bit's delay slot moves the end one pair on, also where
// that delay slot is a branch's destination (the first E bit in the
// branch's delay slot), where it is itself a branch, and again for a third. VI3 counts the
// pairs that run after the branch, VI4 marks code that must not run.
TEST(BranchPrograms, EbitInTheDelaySlotOfAnEbit) {
  constexpr u32 kAt = 0x100, kT = 0x200;
  struct Case {
    const char* name;
    bool viaBranch;  // the first E bit sits in the delay slot of a B to kT
    u32 second;      // the lower word of the E-bit pair in its delay slot
    u32 tpc;
    u16 vi3;
    bool third = false;  // the pair after the second E bit has one too
  };
  const Case cases[] = {
      {"in a row", false, IADDIU(3, 3, 1), kAt + 24, 2},
      {"at the branch's destination", true, IADDIU(3, 3, 1), kT + 16, 2},
      {"at the branch's destination, a B", true, B(offsetTo(kT, 0x300, 0x1000)), 0x300, 1},
      {"at the branch's destination, then a third", true, IADDIU(3, 3, 1), kT + 24, 3, true},
  };
  for (int unit = 0; unit < 2; ++unit) {
    for (const Case& c : cases) {
      Program p;
      const u32 first = c.viaBranch ? kAt + 8 : kAt;
      const u32 second = c.viaBranch ? kT : kAt + 8;
      p.start = kAt;
      if (c.viaBranch) p.pairs.push_back({kAt, B(offsetTo(kAt, kT, 0x1000))});
      p.pairs.push_back({first, IADDIU(3, 0, 0), kNopUpper | enc::kE});
      p.pairs.push_back({second, c.second, kNopUpper | enc::kE});
      p.pairs.push_back({second + 8, IADDIU(3, 3, 1), kNopUpper | (c.third ? enc::kE : 0)});
      p.pairs.push_back({second + 16, c.third ? IADDIU(3, 3, 1) : IADDIU(4, 4, 1)});
      if (c.third) p.pairs.push_back({second + 24, IADDIU(4, 4, 1)});
      for (const u32 never : {0x300u, kAt + 16}) {
        if (never != second + 8) p.pairs.push_back({never, IADDIU(4, 4, 1)});
      }
      const std::string what = std::string(c.name) + " VU" + std::to_string(unit);
      const End e = runBothWays(unit, p, what);
      EXPECT_EQ(e.tpc, c.tpc / 8) << what;
      EXPECT_EQ(e.vi[3], c.vi3) << what;
      EXPECT_EQ(e.vi[4], 0u) << what;
    }
  }
}

// An E bit on the pair at the destination of a branch whose delay slot
// holds another branch: that pair runs, and its own delay slot is the pair
// at the inner branch's destination (or the pair after it, the inner branch
// not taken), wrapping at the end of micro memory. VI3 marks the E bit's
// delay slot, VI4 code that must not run.
TEST(BranchPrograms, EbitAtTheDestinationOfABranchWithABranchInItsDelaySlot) {
  constexpr u32 kAt = 0x100;
  struct Case {
    const char* name;
    u32 destination;  // kLast: the last pair of micro memory
    bool jump;        // the inner branch is JR, else IBNE by VI1
    u16 vi1;
    u32 slotBits = 0;  // stop bits on the E bit's delay slot
  };
  constexpr u32 kLast = ~0u;
  const Case cases[] = {
      {"inner IBNE taken", 0x800, false, 1},
      {"inner IBNE not taken", 0x800, false, 0},
      {"inner JR", 0x800, true, 0},
      {"last pair, inner IBNE taken", kLast, false, 1},
      {"last pair, inner IBNE not taken", kLast, false, 0},
      {"an M bit in the E bit's delay slot", 0x800, false, 1, enc::kM},
  };
  for (int unit = 0; unit < 2; ++unit) {
    const u32 size = unit == 0 ? 0x1000 : 0x4000;
    for (const Case& c : cases) {
      const u32 destination = c.destination == kLast ? size - 8 : c.destination;
      const u32 inner = 0x900;
      const u32 slot = c.vi1 != 0 || c.jump ? inner : (destination + 8) & (size - 8);
      Program p;
      p.start = kAt;
      p.vi[1] = c.vi1;
      p.vi[5] = inner / 8;
      p.pairs.push_back({kAt, B(offsetTo(kAt, destination, size))});
      p.pairs.push_back({kAt + 8, c.jump ? JR(5) : IBNE(0, 1, offsetTo(kAt + 8, inner, size))});
      p.pairs.push_back({destination, IADDIU(2, 0, 2), kNopUpper | enc::kE});
      for (const u32 other : {inner, (destination + 8) & (size - 8)}) {
        p.pairs.push_back(
            {other, other == slot ? IADDIU(3, 0, 9) : IADDIU(4, 4, 1), kNopUpper | (other == slot ? c.slotBits : 0)});
        p.pairs.push_back({other + 8, IADDIU(4, 4, 1)});
      }
      const End e = runBothWays(unit, p, c.name);
      EXPECT_EQ(e.vi[2], 2u) << c.name << " VU" << unit;
      EXPECT_EQ(e.vi[3], 9u) << c.name << " VU" << unit;
      EXPECT_EQ(e.vi[4], 0u) << c.name << " VU" << unit;
      EXPECT_EQ(e.tpc, ((slot + 8) & (size - 8)) / 8) << c.name << " VU" << unit;
      EXPECT_EQ(e.stat, 0u) << c.name << " VU" << unit;
    }
  }
}

// The stop address stays inside micro memory: an end on the last pair, and
// a JR on the E-bit pair to a target past micro memory.
TEST(BranchPrograms, StopAddressesStayInsideMicroMemory) {
  for (int unit = 0; unit < 2; ++unit) {
    const u32 size = unit == 0 ? 0x1000 : 0x4000;
    {
      Program p;
      p.start = size - 16;
      p.pairs.push_back({size - 16, enc::NOPL(), kNopUpper | enc::kE});
      p.pairs.push_back({size - 8, IADDIU(3, 3, 1)});
      const End e = runBothWays(unit, p, "end on the last pair");
      EXPECT_EQ(e.vi[3], 1u);
      EXPECT_EQ(e.tpc, 0u) << "VU" << unit;
    }
    {
      Program p;
      p.start = 0x100;
      p.vi[7] = 0xFFFF;
      p.pairs.push_back({0x100, JR(7), kNopUpper | enc::kE});
      p.pairs.push_back({0x108, IADDIU(3, 3, 1)});
      const End e = runBothWays(unit, p, "JR past micro memory on the E-bit pair");
      EXPECT_EQ(e.vi[3], 1u);
      EXPECT_EQ(e.tpc, (size - 8) / 8) << "VU" << unit;
    }
  }
}

// A T bit (enabled) or, on VU0, an M bit on the pair at the destination of
// a branch whose delay slot holds another branch: the stop comes after that
// pair, where the inner branch leads (the pair after it, not taken); after
// an M stop the program goes on from there. VI3 marks the pairs after the
// outer destination, VI4 the inner destination.
TEST(BranchPrograms, StopAtTheDestinationOfABranchWithABranchInItsDelaySlot) {
  constexpr u32 kAt = 0x100, kT2 = 0x900;
  struct Case {
    const char* name;
    int unit;
    u32 bit;
    u16 vi1;  // the inner IBNE is taken when 1
  };
  const Case cases[] = {
      {"T, taken", 0, enc::kT, 1},     {"T, not taken", 0, enc::kT, 0}, {"T, taken", 1, enc::kT, 1},
      {"T, not taken", 1, enc::kT, 0}, {"M, taken", 0, enc::kM, 1},     {"M, not taken", 0, enc::kM, 0},
  };
  // The outer B to 0x800, or to the pair right after its delay slot (a B
  // that sits in no delay slot and would otherwise be left out).
  for (const u32 destination : {0x800u, kAt + 16}) {
    for (const Case& c : cases) {
      const u32 size = c.unit == 0 ? 0x1000 : 0x4000;
      Program p;
      p.start = kAt;
      p.vi[1] = c.vi1;
      p.fbrst = c.unit == 0 ? kFbrstVu0TEnable : kFbrstVu1TEnable;
      p.pairs.push_back({kAt, B(offsetTo(kAt, destination, size))});
      p.pairs.push_back({kAt + 8, IBNE(0, 1, offsetTo(kAt + 8, kT2, size))});
      p.pairs.push_back({destination, IADDIU(2, 0, 2), kNopUpper | c.bit});
      p.pairs.push_back({destination + 8, IADDIU(3, 3, 1)});
      p.pairs.push_back({destination + 16, IADDIU(3, 3, 1)});
      endAt(p.pairs, destination + 24);
      p.pairs.push_back({kT2, IADDIU(4, 4, 1)});
      endAt(p.pairs, kT2 + 8);
      const bool m = c.bit == enc::kM;
      // T stops after the pair, M goes on from there to the end.
      const u32 tpc = c.vi1 != 0 ? (m ? kT2 + 24 : kT2) : (m ? destination + 40 : destination + 8);
      const std::string what =
          std::string(c.name) + " VU" + std::to_string(c.unit) + " to " + std::to_string(destination);
      const End e = runBothWays(c.unit, p, what);
      EXPECT_EQ(e.vi[2], 2u) << what;
      EXPECT_EQ(e.vi[3], m && c.vi1 == 0 ? 2u : 0u) << what;
      EXPECT_EQ(e.vi[4], m && c.vi1 != 0 ? 1u : 0u) << what;
      EXPECT_EQ(e.tpc, tpc / 8) << what;
      const u32 stopBit = c.unit == 0 ? 0x4 : 0x400;
      EXPECT_EQ(e.stat & stopBit, m ? 0u : stopBit) << what;
    }
  }
}

}  // namespace
