// Straight-line programs of the flag instructions, the divide unit and the
// EFU, run through the library's exports by the interpreter and by the
// recompiler from the same state: they must end alike. The readers sit at
// every distance from the instructions whose results they read, so the
// values they copy into VI and VF registers show when each flag instance,
// Q and P become visible (four cycles for the flags, the unit's latency for
// Q and P, stalls included).
//
// The ends are compared as the random programs' are (random_program.h):
// on VU1 the sticky zero and sign bits stand for the status flag. The
// flag-update option stays off: it drops the status updates no reader asks
// for, sticky bits included, by design. VU0's flags are compared whole. The EFU programs run on
// VU1 only (VU0 has no EFU in generated code: known_differences_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/vu/microvu/random_program.h"
#include "tests/vu/vu_test_encoder.h"
#include "vu/vu_context.h"

namespace {

using u32 = std::uint32_t;

constexpr u32 kNopLower = 0x8000033C;
constexpr u32 kNopUpper = 0x000002FF;

constexpr u32 T3(u32 group, u32 sub) { return 0x80000000u | sub << 6 | 60 | group; }
constexpr u32 Lower(u32 op7) { return op7 << 25; }
constexpr u32 FSAND(u32 it, u32 imm12) { return Lower(22) | it << 16 | (imm12 & 0x7FF) | (imm12 & 0x800) << 10; }
constexpr u32 FSEQ(u32 it, u32 imm12) { return Lower(20) | it << 16 | (imm12 & 0x7FF) | (imm12 & 0x800) << 10; }
constexpr u32 FSOR(u32 it, u32 imm12) { return Lower(23) | it << 16 | (imm12 & 0x7FF) | (imm12 & 0x800) << 10; }
constexpr u32 FSSET(u32 imm12) { return Lower(21) | (imm12 & 0x7FF) | (imm12 & 0x800) << 10; }
constexpr u32 FMAND(u32 it, u32 is) { return Lower(26) | it << 16 | is << 11; }
constexpr u32 FMEQ(u32 it, u32 is) { return Lower(24) | it << 16 | is << 11; }
constexpr u32 FMOR(u32 it, u32 is) { return Lower(27) | it << 16 | is << 11; }
constexpr u32 FCAND(u32 imm24) { return Lower(18) | imm24; }
constexpr u32 FCEQ(u32 imm24) { return Lower(16) | imm24; }
constexpr u32 FCOR(u32 imm24) { return Lower(19) | imm24; }
constexpr u32 FCSET(u32 imm24) { return Lower(17) | imm24; }
constexpr u32 FCGET(u32 it) { return Lower(28) | it << 16; }
constexpr u32 Fdiv(u32 sub, u32 fs, u32 fsf, u32 ft, u32 ftf) {
  return T3(sub, 14) | fs << 11 | ft << 16 | fsf << 21 | ftf << 23;
}
constexpr u32 DIV(u32 fs, u32 fsf, u32 ft, u32 ftf) { return Fdiv(0, fs, fsf, ft, ftf); }
constexpr u32 SQRT(u32 ft, u32 ftf) { return Fdiv(1, 0, 0, ft, ftf); }
constexpr u32 RSQRT(u32 fs, u32 fsf, u32 ft, u32 ftf) { return Fdiv(2, fs, fsf, ft, ftf); }
constexpr u32 WAITQ() { return T3(3, 14); }
constexpr u32 WAITP() { return T3(3, 30); }
constexpr u32 ERCPR(u32 fs, u32 fsf) { return T3(2, 30) | fs << 11 | fsf << 21; }
constexpr u32 ESQRT(u32 fs, u32 fsf) { return T3(0, 30) | fs << 11 | fsf << 21; }
constexpr u32 ESUM(u32 fs) { return T3(2, 29) | fs << 11 | enc::XYZW << 21; }
constexpr u32 ELENG(u32 fs) { return T3(2, 28) | fs << 11 | enc::XYZ << 21; }
constexpr u32 MFP(u32 ft) { return T3(0, 25) | ft << 16 | enc::X << 21; }
constexpr u32 ADDqX(u32 fd) { return enc::ADDq(enc::X, fd, 0); }

struct Program {
  const char* name;
  bool vu1Only;
  std::vector<enc::Pair> pairs;  // the last one carries the E bit
  bool tStops = false;           // the T bits stop the unit
};

// Readers one pair after another: reader(k) for k = 1..n, each with the
// upper instruction upper(k).
template <typename Reader, typename Upper>
void appendReaders(std::vector<enc::Pair>& pairs, u32 n, Reader reader, Upper upper) {
  for (u32 k = 1; k <= n; ++k) pairs.push_back({reader(k), upper(k)});
}
u32 nopUpper(u32) { return kNopUpper; }

// The divide unit's sticky flags differ between the engines
// (known_differences_test.cpp): the divide programs read I and D alone and
// clear the sticky bits before they end.
void clearStickyBits(std::vector<enc::Pair>& pairs) {
  pairs.push_back({FSSET(0), kNopUpper});
  for (int k = 0; k < 4; ++k) pairs.push_back({kNopLower, kNopUpper});
}

std::vector<Program> programs() {
  std::vector<Program> out;
  const u32 zeroVf4 = enc::SUB(enc::XYZW, 4, 1, 1);      // zero flags in every lane
  const u32 mixed = enc::SUB(enc::X | enc::Z, 5, 1, 2);  // sign and zero by the values
  const u32 negativeW = enc::SUB(enc::W, 9, 0, 1);       // w: 1 - 5
  const u32 positive = enc::ADD(enc::XYZW, 8, 3, 3);     // no zero, no sign
  {
    Program p{"status readers at every distance", false, {{kNopLower, mixed}}};
    appendReaders(
        p.pairs, 6, [](u32 k) { return FSAND(k, 0xFFF); }, [&](u32 k) { return k == 2 ? zeroVf4 : kNopUpper; });
    appendReaders(
        p.pairs, 6, [](u32 k) { return FSOR(k + 6, 0x100); }, nopUpper);
    p.pairs.push_back({FSEQ(13, 0x0C1), kNopUpper});
    p.pairs.push_back({FSEQ(14, 0x0C0), kNopUpper});
    out.push_back(p);
  }
  {
    // An earlier MAC result is visible before the readers start (the first
    // MAC update of a block and readers less than four cycles after it:
    // known_differences_test.cpp).
    Program p{"MAC readers at every distance", false, {{kNopLower, negativeW}}};
    appendReaders(
        p.pairs, 4, [](u32) { return kNopLower; }, nopUpper);
    p.pairs.push_back({kNopLower, mixed});
    appendReaders(
        p.pairs, 6, [](u32 k) { return FMAND(k, 15); }, [&](u32 k) { return k == 2 ? zeroVf4 : kNopUpper; });
    appendReaders(
        p.pairs, 4, [](u32 k) { return FMOR(k + 6, 0); }, nopUpper);
    p.pairs.push_back({FMEQ(11, 11), kNopUpper});
    p.pairs.push_back({FMEQ(12, 14), kNopUpper});
    out.push_back(p);
  }
  {
    // MAC readers less than four cycles after the first MAC update of the
    // program's block: they see the MAC flag the program started with. (A
    // T bit inside the block makes the updates before it compute the MAC
    // flag too.)
    Program p{"MAC readers right after the first MAC update", false, {{kNopLower, mixed}}};
    appendReaders(
        p.pairs, 6, [](u32 k) { return FMAND(k, 15); },
        [&](u32 k) { return k == 2   ? zeroVf4
                            : k == 5 ? (kNopUpper | enc::kT)
                                     : kNopUpper; });
    out.push_back(p);
  }
  {
    Program p{"clip readers around CLIP and FCSET", false, {{kNopLower, enc::CLIP(1, 2)}}};
    appendReaders(
        p.pairs, 6, [](u32 k) { return k == 2 ? FCSET(0x0ABCDE) : FCGET(k); }, nopUpper);
    p.pairs.push_back({FCAND(0x000800), kNopUpper});
    p.pairs.push_back({FCGET(7), enc::CLIP(2, 1)});
    p.pairs.push_back({FCEQ(0x0ABCDE), kNopUpper});
    appendReaders(
        p.pairs, 5, [](u32 k) { return FCGET(k + 7); }, nopUpper);
    p.pairs.push_back({FCOR(0xF543FF), kNopUpper});
    out.push_back(p);
  }
  {
    // FSSET stands in pairs without a flag-setting upper instruction, and
    // clears the sticky bits while the current zero and sign bits are clear
    // (the other cases: known_differences_test.cpp).
    Program p{"FSSET between status results", false, {{kNopLower, zeroVf4}}};
    p.pairs.push_back({FSSET(0x0C0), kNopUpper});
    appendReaders(
        p.pairs, 6, [](u32 k) { return FSAND(k, 0xFFF); }, [&](u32 k) { return k == 3 ? mixed : kNopUpper; });
    p.pairs.push_back({kNopLower, positive});
    p.pairs.push_back({FSSET(0x000), kNopUpper});
    appendReaders(
        p.pairs, 4, [](u32 k) { return FSAND(k + 6, 0xFFF); }, nopUpper);
    p.pairs.push_back({kNopLower, mixed});
    appendReaders(
        p.pairs, 5, [](u32 k) { return FSAND(k + 10, 0xFFF); }, nopUpper);
    out.push_back(p);
  }
  {
    // A taken T stop a few pairs after an FSSET that removed the status
    // update of the pair before it: the stop hands over the FSSET's status
    // (the current sign bit of the SUB in its pair, the sticky bits set),
    // not the instance slot the removed update would have written.
    Program p{"T stop after an FSSET that removed an earlier update",
              false,
              {{kNopLower, positive}, {FSSET(0x0C0), negativeW}}};
    appendReaders(
        p.pairs, 3, [](u32) { return kNopLower; }, [](u32 k) { return k == 3 ? kNopUpper | enc::kT : kNopUpper; });
    p.pairs.push_back({kNopLower, kNopUpper});
    p.tStops = true;
    out.push_back(p);
  }
  {
    // An FSSET removes the status updates before it, in pairs around the
    // one where the invalid flag of SQRT(-2) joins the status flag: the I
    // bit stays, and the status reader far behind (and VU0's end) sees it.
    Program p{"FSSET after the divide flags joined the status", false, {{SQRT(1, 1), positive}}};
    appendReaders(
        p.pairs, 5, [](u32) { return kNopLower; },
        [&](u32 k) { return k == 4   ? mixed
                            : k == 5 ? positive
                                     : kNopUpper; });
    p.pairs.push_back({FSSET(0x0C0), kNopUpper});
    appendReaders(
        p.pairs, 7, [](u32) { return kNopLower; }, [&](u32 k) { return k <= 4 ? positive : kNopUpper; });
    p.pairs.push_back({FSAND(1, 0x010), kNopUpper});
    out.push_back(p);
  }
  {
    // Q after DIV (7 cycles) and RSQRT (13), read by ADDq at every pair;
    // the divide flags reach the status flag with the result.
    Program p{"Q and the divide flags", false, {{DIV(1, 0, 2, 1), kNopUpper}}};
    appendReaders(
        p.pairs, 8, [](u32 k) { return FSAND(k, 0x3FF); }, [](u32 k) { return ADDqX(k + 10); });
    p.pairs.push_back({RSQRT(1, 2, 3, 0), kNopUpper});
    p.pairs.push_back({DIV(2, 0, 2, 2), kNopUpper});  // waits for the RSQRT
    // Right after the stall the status readers leave I and D out: the
    // divide flags' timing after a stall differs (known_differences_test.cpp).
    appendReaders(
        p.pairs, 6, [](u32 k) { return FSOR(k + 8, k <= 3 ? 0xC30 : 0xC00); }, [](u32 k) { return ADDqX(k + 18); });
    p.pairs.push_back({SQRT(3, 3), kNopUpper});
    p.pairs.push_back({WAITQ(), kNopUpper});
    p.pairs.push_back({FSAND(15, 0x3FF), ADDqX(25)});
    clearStickyBits(p.pairs);
    out.push_back(p);
  }
  {
    Program p{"division by zero", false, {{DIV(1, 1, 6, 0), kNopUpper}}};
    appendReaders(
        p.pairs, 8, [](u32 k) { return FSAND(k, 0x3FF); }, [](u32 k) { return ADDqX(k + 10); });
    p.pairs.push_back({DIV(6, 0, 6, 2), kNopUpper});  // 0 / 0
    p.pairs.push_back({WAITQ(), kNopUpper});
    // I and D right after the stall: see the Q program.
    p.pairs.push_back({FSAND(9, 0x3CF), ADDqX(20)});
    p.pairs.push_back({DIV(1, 0, 2, 0), mixed});  // no exception: I and D go
    appendReaders(
        p.pairs, 6, [](u32 k) { return FSAND(k + 9, k <= 3 ? 0x3CF : 0x3FF); }, nopUpper);
    clearStickyBits(p.pairs);
    out.push_back(p);
  }
  {
    Program p{"P after the EFU", true, {{ERCPR(1, 0), kNopUpper}}};
    appendReaders(
        p.pairs, 13, [](u32 k) { return MFP(k + 8); }, nopUpper);
    p.pairs.push_back({ESQRT(2, 3), kNopUpper});
    p.pairs.push_back({ESUM(3), kNopUpper});  // waits for the ESQRT less one
    p.pairs.push_back({WAITP(), kNopUpper});
    p.pairs.push_back({MFP(22), kNopUpper});
    p.pairs.push_back({ELENG(7), kNopUpper});
    p.pairs.push_back({WAITP(), kNopUpper});
    p.pairs.push_back({MFP(23), kNopUpper});
    out.push_back(p);
  }
  for (Program& p : out) {
    p.pairs.back().upper |= enc::kE;
    p.pairs.push_back({kNopLower, kNopUpper});
  }
  return out;
}

// Values of the programs' operands: VF1 and VF2 mixed signs with zeros,
// VF3 positive, VF6 zeros but y, VF7 a length; VI15 all ones, VI14 a MAC
// value. Clip starts non-zero.
vurandom::Case makeCase(const Program& program, int unit, int clampMode) {
  vurandom::Case c;
  c.start = vurandom::Start{};  // every register not set below is 0
  c.unit = unit;
  c.pairs = program.pairs;
  c.start.data.assign(unit == 0 ? 0x1000 : 0x4000, 0);
  const float vf[8][4] = {{0, 0, 0, 1}, {3, -2, 0, 5}, {3, 0, -7, 0.5f}, {4, 9, 16, 25},
                          {0, 0, 0, 0}, {0, 0, 0, 0},  {0, 2, 0, 0},     {3, 4, 12, 1}};
  std::memcpy(c.start.vf, vf, sizeof vf);
  c.start.vi[15] = 0xFFFF;
  c.start.vi[14] = 0x00A0;
  c.start.clip = 0x3C;
  c.start.q = 0x3F800000;
  if (program.tStops) c.start.fbrst = unit == 0 ? kFbrstVu0TEnable : kFbrstVu1TEnable;
  c.config.vu0_clamp_mode = c.config.vu1_clamp_mode = clampMode;
  return c;
}

// Interpreted, recompiled and (VU1) recompiled in budget slices, compared
// as the random programs are.
TEST(FlagAndDividePrograms, RecompiledEndAsInterpreted) {
  for (const Program& program : programs()) {
    for (int unit = 0; unit < 2; ++unit) {
      if (unit == 0 && program.vu1Only) continue;
      for (int clampMode = 0; clampMode < 4; ++clampMode) {
        SCOPED_TRACE(std::string(program.name) + " VU" + std::to_string(unit) + " clamp " + std::to_string(clampMode));
        const vurandom::Comparison result = vurandom::compareCase(makeCase(program, unit, clampMode));
        EXPECT_EQ(result.outcome, vurandom::Outcome::kEqual) << result.report;
      }
    }
  }
  vurandom::resetEngines();
}

}  // namespace
