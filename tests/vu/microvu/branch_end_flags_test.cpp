// Programs that end on a branch pair (the E bit on B, BAL or a conditional
// branch), run on VU0 through the library's exports once by the recompiler
// and once by the interpreter from the same state. VU0 hands its status, MAC
// and clip flags to the host at the end, so the end must report the latest
// flag instances, whatever the branch ends' reordering of the instances or
// the flag-read scan of the block before made of them. An M-bit stop on a
// branch pair, too, must leave the registers as the interpreter does.
//
// Micro memory around a program holds no-operation pairs with the E bit on
// every other pair: code reached by a wrong branch ends within two pairs.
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

constexpr u32 kNopLower = 0x8000033C;
constexpr u32 kNopUpper = 0x000002FF;

constexpr u32 branchWord(u32 op, u32 it, u32 is, s32 offset) {
  return enc::lower(op, 0, it, is, static_cast<u32>(offset) & 0x7FF);
}
// A branch at byte address `at` to `target`.
constexpr u32 branchTo(u32 op, u32 it, u32 is, u32 at, u32 target) {
  return branchWord(op, it, is, (static_cast<s32>(target) - static_cast<s32>(at + 8)) / 8);
}
constexpr u32 kB = 0x20, kBal = 0x21, kIbeq = 0x28, kIbne = 0x29, kIbgtz = 0x2D;

// Flag writers: SUB.x vf4 = 0 - vf1 (negative x: MAC 0x80, status S and
// sticky S), MULAq.xw ACC from vf0 * 0 after the program's Q of 0 (zero x
// and w: MAC 0x09), CLIP of vf3 against vf2.w (x, y and z above it).
constexpr u32 kSub = enc::SUB(enc::X, 4, 0, 1);
constexpr u32 kMulaZero = enc::upperGroup(0, 7, enc::X | enc::W, 0, 0);
constexpr u32 kClip = enc::CLIP(3, 2);

struct Placed {
  u32 address;
  u32 lower;
  u32 upper = kNopUpper;
};

using End = vurandom::End;

std::string describe(const End& e) {
  char line[200];
  std::snprintf(line, sizeof line, "status %x mac %x clip %x TPC %x stat %x VI11 %x VI12 %x VF4.x %08x\n", e.status,
                e.mac, e.clip, e.tpc, e.stat, e.vi[11], e.vi[12], e.vf[4][0]);
  return line;
}

struct Program {
  std::vector<Placed> pairs;
  u32 start = 0x100;
  u16 vi1 = 0;
  u32 fbrst = 0;
};

// The program through the shared runner: data memory clear, VFn = (n,
// n + 0.25, n + 0.5, n + 0.75), VI1 as given, ACC, the flags, I and Q 0.
End runVu0(bool recompiled, const Program& run) {
  zorb_vu_config config{};
  config.vu0_recompiler = config.vu1_recompiler = recompiled ? 1 : 0;
  vurandom::initEngines(config);
  const auto load = [&run](uint8_t* micro, u32 bytes) {
    for (u32 a = 0; a < bytes; a += 8) {
      const u32 upper = kNopUpper | ((a & 8) ? 0 : enc::kE);
      std::memcpy(micro + a, &kNopLower, 4);
      std::memcpy(micro + a + 4, &upper, 4);
    }
    for (const Placed& p : run.pairs) {
      std::memcpy(micro + p.address, &p.lower, 4);
      std::memcpy(micro + p.address + 4, &p.upper, 4);
    }
  };
  vurandom::Start s{};
  s.data.assign(0x1000, 0);
  for (int r = 1; r < 32; ++r)
    for (int k = 0; k < 4; ++k) s.vf[r][k] = std::bit_cast<u32>(static_cast<float>(r) + 0.25f * static_cast<float>(k));
  s.vi[1] = run.vi1;
  s.fbrst = run.fbrst;
  u32 cycles = 0;
  return vurandom::runVu0(s, load, run.start, &cycles);
}

// Both ways; returns the interpreted end after expecting the recompiled one
// equal to it.
End runBothWays(const Program& run, const std::string& what) {
  const End interpreted = runVu0(false, run);
  const End recompiled = runVu0(true, run);
  EXPECT_EQ(recompiled, interpreted) << what << "\nrecompiled:  " << describe(recompiled)
                                     << "interpreted: " << describe(interpreted);
  return interpreted;
}

// The block before an end on a branch pair asks the end's block for the
// flags it reads: an end on B or BAL reads every flag there, as any VU0
// program end does, and does not lead on to the branch's destination.
// Here that destination is the flag writer itself, four pairs away, whose
// flags the walk through it would not see read.
TEST(BranchEndFlags, EndOnBOrBalBehindAConditionalBranch) {
  for (const u32 op : {kB, kBal}) {
    for (const u16 vi1 : {u16{0}, u16{1}}) {
      for (const u32 writer : {kSub, kMulaZero}) {
        Program run;
        run.vi1 = vi1;
        const u32 end = branchTo(op, op == kBal ? 11 : 0, 0, 0x120, 0x100);
        run.pairs = {{0x100, kNopLower, writer},
                     // Taken (VI1 set) straight to the end, else through 0x118.
                     {0x108, branchTo(kIbne, 0, 1, 0x108, 0x120)},
                     {0x110, kNopLower},
                     {0x118, kNopLower},
                     {0x120, end, kNopUpper | enc::kE},
                     {0x128, kNopLower}};
        const std::string what =
            std::string(op == kB ? "B" : "BAL") + " VI1 " + std::to_string(vi1) + (writer == kSub ? " SUB" : " MULAq");
        const End e = runBothWays(run, what);
        EXPECT_EQ(e.mac, writer == kSub ? 0x80u : 0x09u) << what;
        EXPECT_EQ(e.tpc, 0x100u) << what;
      }
    }
  }
}

// The same end after a loop's exit: the loop branch's fall-through leads to
// the end, whose destination is the loop's body with its flag writer.
TEST(BranchEndFlags, EndOnBOrBalAfterALoop) {
  for (const u32 op : {kB, kBal}) {
    for (const u32 between : {0u, 1u}) {
      Program run;
      const u32 end = 0x128 + 8 * between;
      run.pairs = {{0x100, enc::IADDIU(12, 0, 2)},
                   {0x108, enc::IADDI(12, 12, 31), kSub},  // head: VI12 -= 1
                   {0x110, kNopLower},
                   {0x118, branchTo(kIbne, 0, 12, 0x118, 0x108)},
                   {0x120, kNopLower},
                   {0x128, kNopLower},
                   {end, branchTo(op, op == kBal ? 11 : 0, 0, end, 0x108), kNopUpper | enc::kE},
                   {end + 8, kNopLower}};
      const std::string what = std::string(op == kB ? "B" : "BAL") + " " + std::to_string(between) + " pair(s) after";
      const End e = runBothWays(run, what);
      EXPECT_EQ(e.vi[12], 0u) << what;
      EXPECT_EQ(e.mac, 0x80u) << what;
      EXPECT_EQ(e.status & 0x82, 0x82u) << what;
      EXPECT_EQ(e.tpc, 0x108u) << what;
    }
  }
}

// An end on a conditional branch: the branch end brings the instances into
// a block's starting order first, and the end then reports the latest one in
// that order. The writer is the pair before the branch or the delay slot
// (CLIP there: the clip instance).
TEST(BranchEndFlags, EndOnAConditionalBranch) {
  struct Case {
    const char* name;
    u32 op, before, slot;
  };
  const Case kCases[] = {
      {"IBEQ after SUB", kIbeq, kSub, kNopUpper},
      {"IBNE after MULAq", kIbne, kMulaZero, kNopUpper},
      {"IBGTZ after SUB", kIbgtz, kSub, kNopUpper},
      {"IBNE, SUB in the delay slot", kIbne, kNopUpper, kSub},
      {"IBEQ, CLIP in the delay slot", kIbeq, kNopUpper, kClip},
      {"IBNE after SUB, CLIP in the delay slot", kIbne, kSub, kClip},
  };
  for (const Case& c : kCases) {
    for (const u16 vi1 : {u16{0}, u16{1}}) {
      Program run;
      run.vi1 = vi1;
      run.pairs = {{0x100, kNopLower, c.before},
                   {0x108, branchTo(c.op, 0, 1, 0x108, 0x180), kNopUpper | enc::kE},
                   {0x110, kNopLower, c.slot}};
      const std::string what = std::string(c.name) + " VI1 " + std::to_string(vi1);
      const End e = runBothWays(run, what);
      const bool taken = (c.op == kIbeq) == (vi1 == 0);
      EXPECT_EQ(e.tpc, taken ? 0x180u : 0x118u) << what;
      if (c.before == kSub || c.slot == kSub) {
        EXPECT_EQ(e.mac, 0x80u) << what;
      }
      if (c.slot == kClip) {
        EXPECT_NE(e.clip, 0u) << what;
      }
    }
  }
}

// The other ends behind the same reordering report the latest instances
// too. Where the engines differ beside the flags, only the flags are
// compared: a T stop on a branch pair (generated code runs the delay slot
// and stores another TPC when not taken), and an E bit on the pair a
// branch leads to when a branch sits in its delay slot (the interpreter
// runs the inner branch's destination as the E bit's delay slot, generated
// code ends before it).
TEST(BranchEndFlags, StopAndEndBehindTheReorderingReportTheLatestFlags) {
  struct Case {
    const char* name;
    std::vector<Placed> pairs;
    u32 fbrst;
    u32 mac;
  };
  const Case kCases[] = {
      {"T stop on IBNE after SUB",
       {{0x100, kNopLower, kSub},
        {0x108, branchTo(kIbne, 0, 1, 0x108, 0x180), kNopUpper | enc::kT},
        {0x110, kNopLower}},
       0x8,
       0x80},
      {"E bit on the destination of B with B in its delay slot",
       {{0x100, kNopLower, kSub},
        {0x108, branchTo(kB, 0, 0, 0x108, 0x140)},
        {0x110, branchTo(kB, 0, 0, 0x110, 0x180)},
        {0x140, kNopLower, enc::SUB(enc::Y, 5, 0, 1) | enc::kE},
        {0x180, kNopLower}},
       0,
       0x40},
      {"E bit on the destination of B with IBEQ in its delay slot",
       {{0x100, kNopLower, kSub},
        {0x108, branchTo(kB, 0, 0, 0x108, 0x140)},
        {0x110, branchTo(kIbeq, 0, 0, 0x110, 0x180)},
        {0x140, kNopLower, enc::SUB(enc::Y, 5, 0, 1) | enc::kE},
        {0x180, kNopLower}},
       0,
       0x40},
  };
  for (const Case& c : kCases) {
    for (const u16 vi1 : {u16{0}, u16{1}}) {
      Program run;
      run.pairs = c.pairs;
      run.vi1 = vi1;
      run.fbrst = c.fbrst;
      const End interpreted = runVu0(false, run);
      const End recompiled = runVu0(true, run);
      EXPECT_EQ(interpreted.mac, c.mac) << c.name << " VI1 " << vi1;
      EXPECT_EQ(recompiled.mac, interpreted.mac) << c.name << " VI1 " << vi1;
      EXPECT_EQ(recompiled.status, interpreted.status) << c.name << " VI1 " << vi1;
      EXPECT_EQ(recompiled.clip, interpreted.clip) << c.name << " VI1 " << vi1;
      EXPECT_EQ(recompiled.stat, interpreted.stat) << c.name << " VI1 " << vi1;
    }
  }
}

// An M-bit stop on a branch pair saves the pipeline state for the resumed
// run through a routine that uses vector registers: the VF results still
// held in the allocator's registers (SUB's vf4 here) must reach the context
// first. VU0's call runs on through M-bit stops to the E bit at the branch's
// destination or after the delay slot.
TEST(BranchEndFlags, MbitStopOnABranchPairKeepsTheVectorResults) {
  const struct {
    const char* name;
    u32 word;
  } kBranches[] = {{"B", branchTo(kB, 0, 0, 0x108, 0x180)},
                   {"BAL", branchTo(kBal, 11, 0, 0x108, 0x180)},
                   {"IBNE", branchTo(kIbne, 0, 1, 0x108, 0x180)}};
  for (const auto& branch : kBranches) {
    for (const u16 vi1 : {u16{0}, u16{1}}) {
      Program run;
      run.vi1 = vi1;
      run.pairs = {{0x100, kNopLower, kSub}, {0x108, branch.word, kNopUpper | enc::kM},
                   {0x110, kNopLower},       {0x118, kNopLower, kNopUpper | enc::kE},
                   {0x120, kNopLower},       {0x180, kNopLower, kNopUpper | enc::kE},
                   {0x188, kNopLower}};
      const std::string what = std::string(branch.name) + " VI1 " + std::to_string(vi1);
      const End e = runBothWays(run, what);
      EXPECT_EQ(e.vf[4][0], 0xBF800000u) << what;
      EXPECT_EQ(e.mac, 0x80u) << what;
    }
  }
}

}  // namespace
