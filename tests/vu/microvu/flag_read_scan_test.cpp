// The flag-read scan at a block's end, where it cannot tell which code runs
// next: past a T bit (whether it stops the unit is decided at run time),
// behind a branch in a branch's delay slot (one pair at the outer target,
// then the inner target) and behind an E bit there (the pair at the target
// ends the program). There the block leaves exact flag instances, so
// readers and stops in that code see the flags the interpreter shows.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "external/zorvu/shim/zorbridge.h"

#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_encoder.h"
#include "tests/vu/vu_test_support.h"
#include "vu/microvu/mvu_flag_instances.h"
#include "vu/vu_context.h"
#include "vu/vu_memory.h"

namespace {

constexpr u32 kNopUpper = 0x000002FF;
constexpr u32 kNopLower = 0x8000033C;
constexpr enc::Pair kNop{kNopLower, kNopUpper};
constexpr u32 kVu0TEnable = 0x8;  // FBRST: VU0's T bits stop it

u32 BranchTo(u32 op, u32 it, u32 is, u32 from, u32 to) {
  const s32 offset = (static_cast<s32>(to) - static_cast<s32>(from + 8)) / 8;
  return enc::lower(op, 0, it, is, static_cast<u32>(offset) & 0x7FF);
}
constexpr u32 kOpB = 0x20, kOpBal = 0x21, kOpIbeq = 0x28, kOpIbne = 0x29;

constexpr u32 ISUBIU(u32 it, u32 is, u32 imm) { return enc::lower(0x09, 0, it, is, imm); }

// ---------------------------------------------------------------------------
// The scan itself, over code among flag-writing pairs (which end a walk four
// pairs after it meets them).

void WriteAt(int unit, u32 byteAddress, const std::vector<enc::Pair>& pairs) {
  u8* micro = unit == 0 ? vuMemory.vu0Micro : vuMemory.vu1Micro;
  for (const enc::Pair& p : pairs) {
    std::memcpy(micro + byteAddress, &p.lower, 4);
    std::memcpy(micro + byteAddress + 4, &p.upper, 4);
    byteAddress += 8;
  }
}

// IBNE at 0x100 to 0x180, where a flag write and a branch lead to 0x200 too
// late in the write's window to walk it; then the fall-through at 0x110
// branches to 0x200 with nothing written, and the status reader there sees
// the instances the block leaves behind.
std::vector<enc::Pair> LateThenEarly(const enc::Pair& write) {
  const u32 b = 0x100;
  std::vector<enc::Pair> p(0x210 / 8 - b / 8, write);
  const auto at = [&](u32 address) -> enc::Pair& { return p[(address - b) / 8]; };
  at(0x100) = {BranchTo(kOpIbne, 0, 1, 0x100, 0x180), kNopUpper};
  at(0x108) = kNop;
  at(0x110) = {BranchTo(kOpB, 0, 0, 0x110, 0x200), kNopUpper};
  at(0x118) = kNop;
  at(0x188) = kNop;
  at(0x190) = {BranchTo(kOpB, 0, 0, 0x190, 0x200), kNopUpper};
  at(0x198) = kNop;
  at(0x200) = {enc::FSAND(1, 0xFFF), kNopUpper};
  at(0x208) = kNop;
  return p;
}

TEST(MvuFlagReadScan, EveryFlagExactWhereTheWalkCannotFollow) {
  const enc::Pair write{kNopLower, enc::ADD(enc::XYZW, 1, 2, 3)};
  const enc::Pair tBit{kNopLower, kNopUpper | enc::kT};
  const u32 b = 0x100;
  struct Case {
    const char* name;
    std::vector<enc::Pair> code;  // at 0x100
    u8 mask;
  };
  const Case cases[] = {
      {"flag writes only", {write}, 0},
      {"T bit first", {tBit}, 7},
      {"T bit on a flag-writing pair", {{kNopLower, write.upper | enc::kT}}, 7},
      {"T bit in the third pair after a flag write", {write, kNop, tBit}, 7},
      {"T bit in the fourth pair after a flag write", {write, kNop, kNop, tBit}, 0},
      {"B with a plain delay slot", {{BranchTo(kOpB, 0, 0, b, 0x180), kNopUpper}, kNop}, 0},
      {"B with B in its delay slot",
       {{BranchTo(kOpB, 0, 0, b, 0x180), kNopUpper}, {BranchTo(kOpB, 0, 0, b + 8, 0x200), kNopUpper}},
       7},
      {"IBNE with B in its delay slot",
       {{BranchTo(kOpIbne, 0, 1, b, 0x180), kNopUpper}, {BranchTo(kOpB, 0, 0, b + 8, 0x200), kNopUpper}},
       7},
      {"B with IBNE in its delay slot",
       {{BranchTo(kOpB, 0, 0, b, 0x180), kNopUpper}, {BranchTo(kOpIbne, 0, 1, b + 8, 0x200), kNopUpper}},
       7},
      {"B with an E bit in its delay slot",
       {{BranchTo(kOpB, 0, 0, b, 0x180), kNopUpper}, {kNopLower, kNopUpper | enc::kE}},
       7},
      {"B with B in its delay slot, four pairs after a flag write",
       {write,
        kNop,
        {BranchTo(kOpB, 0, 0, b + 16, 0x180), kNopUpper},
        {BranchTo(kOpB, 0, 0, b + 24, 0x200), kNopUpper}},
       0},
      {"a reader that one path reaches late and the next path early", LateThenEarly(write), 1},
  };
  for (int unit : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const u32 bytes = unit == 0 ? 0x1000 : 0x4000;
      for (u32 a = 0; a < bytes; a += 8) WriteAt(unit, a, {write});
      WriteAt(unit, b, c.code);
      microVU& mVU = mvutest::freshUnit(unit);
      mVU.compile.wordIndex = 6;
      mVU.code = 0x1234;
      mVUscanFlagReadsFrom(mVU, b, 0, 0);
      EXPECT_EQ(mVU.compile.workState.exactFlagMask, c.mask) << unit;
      EXPECT_EQ(mVU.compile.wordIndex, 6u);
      EXPECT_EQ(mVU.code, 0x1234u);
    }
  }
}

// ---------------------------------------------------------------------------
// Whole programs through the library's exports, on either engine.

struct Outcome {
  u32 vi[16] = {};
  u32 status = 0, mac = 0;  // VU0 only: what the host reads back
  u32 tpc = 0;              // the byte address where the unit stopped
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "tpc " << o.tpc << " status " << o.status << " mac " << o.mac << " vi";
  for (u32 v : o.vi) *os << ' ' << v;
}

// `pairs` from address 0 of `unit`, every register zero at the start.
Outcome RunProgram(int unit, const std::vector<enc::Pair>& pairs, bool tEnable, bool recompiled) {
  vutest::resetUnits();
  zorb_vu_config config{};
  config.vu0_recompiler = config.vu1_recompiler = recompiled ? 1 : 0;
  char text[160];
  EXPECT_EQ(zorb_vu_init(&config, text, sizeof text), 1) << text;
  u8* micro = unit == 0 ? zorb_vu0_code_mem() : zorb_vu_code_mem();
  const u32 bytes = unit == 0 ? 0x1000 : 0x4000;
  for (u32 a = 0; a < bytes; a += 8) {
    std::memcpy(micro + a, &kNopLower, 4);
    std::memcpy(micro + a + 4, &kNopUpper, 4);
  }
  for (size_t k = 0; k < pairs.size(); ++k) {
    std::memcpy(micro + 8 * k, &pairs[k].lower, 4);
    std::memcpy(micro + 8 * k + 4, &pairs[k].upper, 4);
  }
  Outcome o;
  if (unit == 0) {
    zorb_vu0_micro_written(0, bytes);
    float vf[32][4] = {}, acc[4] = {};
    uint16_t vi[16] = {}, status = 0;
    uint32_t mac = 0, clip = 0, clipOut = 0, r[4] = {0x3F800000}, i = 0, q = 0x3F800000;
    uint32_t stat = 0;
    const zorb_vu0_regs view{vf, vi, acc, &status, &mac, &clip, &clipOut, r, &i, &q};
    zorb_vu0_call(&view, 0, 1000, tEnable ? kVu0TEnable : 0, &o.tpc, &stat);
    for (int k = 0; k < 16; ++k) o.vi[k] = vi[k];
    o.status = status;
    o.mac = mac;
  } else {
    zorb_vu_micro_written(0, bytes);
    zorb_vu_set_fbrst(tEnable ? kFbrstVu1TEnable : 0);
    zorb_vu_execute(0, 1000);
    for (int k = 0; k < 16; ++k) o.vi[k] = vu1Regs.VI[k].UL & 0xFFFF;
    o.tpc = vu1Regs.VI[REG_TPC].UL * 8;
  }
  return o;
}

class MvuFlagReadScanThroughExports : public ::testing::Test {
 protected:
  void TearDown() override {
    zorb_vu_config config{};
    char text[160];
    zorb_vu_init(&config, text, sizeof text);
    vutest::resetUnits();
  }
};

const u32 kSubZero = enc::SUB(enc::XYZW, 4, 0, 0);  // VF0 - VF0: MAC 0x0F, status 0x41
const u32 kFmandVi3Vi1 = enc::FMAND(3, 1);
const u32 kVi1AllBits = enc::IADDIU(1, 0, 0x7FFF);

// A loop of two rounds on SUB (its own block), then a branch with or
// without another branch in its delay slot. The outer target (0x48) runs
// once and sets VI5; the inner target (0x78) holds `inner`. The pairs after
// the outer target, where the scan would walk on, write flags and never run.
std::vector<enc::Pair> ChainAfterALoop(bool chained, const enc::Pair& inner) {
  std::vector<enc::Pair> p = {
      {kVi1AllBits, kNopUpper},                                             // 0x00
      {enc::IADDIU(12, 0, 2), kNopUpper},                                   // 0x08
      {ISUBIU(12, 12, 1), kSubZero},                                        // 0x10
      kNop,                                                                 // 0x18
      {BranchTo(kOpIbne, 0, 12, 0x20, 0x10), kNopUpper},                    // 0x20
      kNop,                                                                 // 0x28
      {BranchTo(kOpB, 0, 0, 0x30, chained ? 0x48 : 0x78), kNopUpper},       // 0x30
      {chained ? BranchTo(kOpB, 0, 0, 0x38, 0x78) : kNopLower, kNopUpper},  // 0x38
      kNop,                                                                 // 0x40
      {enc::IADDIU(5, 0, 0x55), kNopUpper},                                 // 0x48
  };
  for (u32 fd = 6; fd < 11; ++fd) p.push_back({kNopLower, enc::ADD(enc::X, fd, 0, 0)});
  p.back().upper |= enc::kE;                      // 0x70
  p.push_back(inner);                             // 0x78
  p.push_back({kNopLower, kNopUpper | enc::kE});  // 0x80
  p.push_back(kNop);                              // 0x88
  return p;
}

TEST_F(MvuFlagReadScanThroughExports, BranchInADelaySlotBehindAFlagWrite) {
  struct Case {
    const char* name;
    int unit;
    enc::Pair inner;
    bool tEnable;
    Outcome want;  // the interpreter's, besides VI5
  };
  Outcome stopped, read0, read1;
  stopped.vi[1] = read0.vi[1] = read1.vi[1] = 0x7FFF;
  stopped.vi[6] = 0x66;
  stopped.tpc = 0x80;
  stopped.mac = read0.mac = 0x0F;
  stopped.status = read0.status = 0x41;
  read0.vi[3] = read1.vi[3] = 0x0F;
  read0.tpc = read1.tpc = 0x90;
  const Case cases[] = {
      {"VU0 T stop at the inner target", 0, {enc::IADDIU(6, 0, 0x66), kNopUpper | enc::kT}, true, stopped},
      {"VU0 MAC reader at the inner target", 0, {kFmandVi3Vi1, kNopUpper}, false, read0},
      {"VU1 MAC reader at the inner target", 1, {kFmandVi3Vi1, kNopUpper}, false, read1},
  };
  for (const Case& c : cases) {
    for (bool chained : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.name << (chained ? ", chained" : ", plain B"));
      const std::vector<enc::Pair> program = ChainAfterALoop(chained, c.inner);
      Outcome want = c.want;
      want.vi[5] = chained ? 0x55 : 0;
      EXPECT_EQ(RunProgram(c.unit, program, c.tEnable, false), want);
      EXPECT_EQ(RunProgram(c.unit, program, c.tEnable, true), want);
    }
  }
}

TEST_F(MvuFlagReadScanThroughExports, EbitInABranchDelaySlotBehindAFlagWrite) {
  // The loop on SUB, then B to 0x48 with the E bit in its delay slot: the
  // pair at 0x48 runs as the E bit's delay slot and reads the MAC flag;
  // the pair after the delay slot (0x40) never runs.
  const std::vector<enc::Pair> program = {{kVi1AllBits, kNopUpper},                           // 0x00
                                          {enc::IADDIU(12, 0, 2), kNopUpper},                 // 0x08
                                          {ISUBIU(12, 12, 1), kSubZero},                      // 0x10
                                          kNop,                                               // 0x18
                                          {BranchTo(kOpIbne, 0, 12, 0x20, 0x10), kNopUpper},  // 0x20
                                          kNop,                                               // 0x28
                                          {BranchTo(kOpB, 0, 0, 0x30, 0x48), kNopUpper},      // 0x30
                                          {kNopLower, kNopUpper | enc::kE},                   // 0x38
                                          {enc::IADDIU(7, 0, 7), kNopUpper},                  // 0x40
                                          {kFmandVi3Vi1, kNopUpper},                          // 0x48
                                          {kNopLower, kNopUpper | enc::kE},                   // 0x50
                                          kNop};                                              // 0x58
  for (int unit : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "VU" << unit);
    Outcome want;
    want.vi[1] = 0x7FFF;
    want.vi[3] = 0x0F;
    want.tpc = 0x50;
    if (unit == 0) {
      want.mac = 0x0F;
      want.status = 0x41;
    }
    EXPECT_EQ(RunProgram(unit, program, false, false), want);
    EXPECT_EQ(RunProgram(unit, program, false, true), want);
  }
}

TEST_F(MvuFlagReadScanThroughExports, FlagReaderBehindATbit) {
  // SUB, then B to 0x28, whose pair has the T bit, then FMAND VI3, VI1
  // four pairs after the SUB. Without the stop both engines read the SUB's
  // MAC there; with it the reader never runs.
  const std::vector<enc::Pair> program = {{kVi1AllBits, kNopUpper},                       // 0x00
                                          {kNopLower, kSubZero},                          // 0x08
                                          {BranchTo(kOpB, 0, 0, 0x10, 0x28), kNopUpper},  // 0x10
                                          kNop,                                           // 0x18
                                          kNop,                                           // 0x20
                                          {kNopLower, kNopUpper | enc::kT},               // 0x28
                                          {kFmandVi3Vi1, kNopUpper},                      // 0x30
                                          {kNopLower, kNopUpper | enc::kE},               // 0x38
                                          kNop};                                          // 0x40
  for (int unit : {0, 1}) {
    for (bool tEnable : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "VU" << unit << (tEnable ? " stops" : " runs on"));
      Outcome want;
      want.vi[1] = 0x7FFF;
      want.vi[3] = tEnable ? 0 : 0x0F;
      want.tpc = tEnable ? 0x30 : 0x48;
      if (unit == 0) {
        want.mac = 0x0F;
        want.status = 0x41;
      }
      EXPECT_EQ(RunProgram(unit, program, tEnable, false), want);
      EXPECT_EQ(RunProgram(unit, program, tEnable, true), want);
    }
  }
}

TEST_F(MvuFlagReadScanThroughExports, ReaderInASubroutineCalledFromALoopAndAfterIt) {
  // A loop of four rounds that calls a subroutine reading the status (FSAND
  // VI1 in its third pair) and, once back, sets the zero bit; the branch
  // closing the loop lies behind a conditional branch. The loop's last call
  // reads the sign bit of the SUB before it; the call after the loop must
  // read the zero bit of the pair after the return.
  const u32 kSetSign = enc::upper(7, enc::X, 4, 0, 0);                                        // SUBw.x: 0 - 1
  const u32 kSetZero = enc::SUB(enc::X, 5, 0, 0);                                             // 0 - 0
  const std::vector<enc::Pair> program = {{BranchTo(kOpBal, 11, 0, 0x00, 0xA0), kNopUpper},   // 0x00
                                          kNop,                                               // 0x08
                                          {enc::IADDIU(12, 0, 3), kNopUpper},                 // 0x10
                                          {kNopLower, kSetSign},                              // 0x18
                                          {BranchTo(kOpBal, 11, 0, 0x20, 0xA0), kNopUpper},   // 0x20
                                          kNop,                                               // 0x28
                                          {kNopLower, kSetZero},                              // 0x30
                                          {BranchTo(kOpIbeq, 0, 0, 0x38, 0x50), kNopUpper},   // 0x38
                                          kNop,                                               // 0x40
                                          kNop,                                               // 0x48
                                          kNop,                                               // 0x50
                                          {BranchTo(kOpIbne, 0, 12, 0x58, 0x18), kNopUpper},  // 0x58
                                          {ISUBIU(12, 12, 1), kNopUpper},                     // 0x60
                                          {BranchTo(kOpBal, 11, 0, 0x68, 0xA0), kNopUpper},   // 0x68
                                          kNop,                                               // 0x70
                                          kNop,                                               // 0x78
                                          {kNopLower, kNopUpper | enc::kE},                   // 0x80
                                          kNop,                                               // 0x88
                                          kNop,                                               // 0x90
                                          kNop,                                               // 0x98
                                          kNop,                                               // 0xA0
                                          kNop,                                               // 0xA8
                                          {enc::FSAND(1, 3), kNopUpper},                      // 0xB0
                                          {enc::JR(11), kNopUpper},                           // 0xB8
                                          kNop};                                              // 0xC0
  const Outcome interpreted = RunProgram(1, program, false, false);
  EXPECT_EQ(interpreted.vi[1], 1u);  // zero, not sign
  EXPECT_EQ(RunProgram(1, program, false, true), interpreted);
}

}  // namespace
