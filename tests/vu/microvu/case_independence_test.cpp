// The runner of the random-program comparisons must give every case the
// same end whatever ran before it in the process: a fuzz finding has to
// reproduce from its own input, and ZORVU_RANDOM_ONLY picks one case out of
// a sequence. The rows are pairs of cases whose words differ only in their
// low half, where the I option's run-time immediates live: the second case
// must not be decided by the program compiled for the first.
#include <gtest/gtest.h>

#include <vector>

#include "tests/vu/microvu/random_program.h"
#include "tests/vu/vu_test_encoder.h"

namespace {

using namespace vurandom;

// A VU0 case at address 0: `lower` beside an E bit, then the delay slot.
Case vu0Case(u32 lower) {
  Case c;
  c.unit = 0;
  c.config.runtime_i_register = 1;
  c.config.gs_packet = captureGs;
  Start& s = c.start;
  s = Start{};
  s.data.resize(0x1000);
  for (size_t k = 0; k < s.data.size(); ++k) s.data[k] = static_cast<u8>(k * 7 + 3);
  s.vf[0][3] = 0x3F800000;
  for (u16 r = 1; r < 16; ++r) s.vi[r] = static_cast<u16>(0x1111 * r);
  c.pairs = {{lower, enc::NOP() | enc::kE}, {enc::NOPL(), enc::NOP()}};
  return c;
}

// A case of `unit` running `pairs` (the last one followed by its delay slot,
// the E bit on it added here).
Case unitCase(int unit, std::vector<enc::Pair> pairs) {
  Case c = vu0Case(enc::NOPL());
  c.unit = unit;
  c.start.data.resize(unit == 0 ? 0x1000 : 0x4000);
  pairs.back().upper |= enc::kE;
  pairs.push_back({enc::NOPL(), enc::NOP()});
  c.pairs = pairs;
  return c;
}

// VU0 reaches VU1's registers through its data window (quadword 0x420 on is
// VU1's VI0 slot). What a VU0 case writes there must not reach the next VU1
// case, where the interpreter reads the slot and generated code takes VI0
// as 0.
TEST(RandomProgramRunner, AVu1CaseStartsFromItsOwnRegistersAfterAVu0CaseWroteThem) {
  Case writer = unitCase(0, {{enc::IADDIU(4, 0, 0x420), enc::NOP()}, {enc::SQ(enc::X, 1, 4, 0), enc::NOP()}});
  writer.start.vf[1][0] = 0x5555;
  const Case reader = unitCase(1, {{enc::IADDIU(1, 0, 0), enc::NOP()}});
  const Comparison first = compareCase(writer);
  EXPECT_EQ(first.outcome, Outcome::kEqual) << first.report;
  const Comparison second = compareCase(reader);
  EXPECT_EQ(second.outcome, Outcome::kEqual) << second.report;
  resetEngines();
}

TEST(RandomProgramRunner, ACaseEndsTheSameAfterOneWhoseWordDiffersOnlyInItsLowHalf) {
  struct Row {
    const char* name;
    u32 first, second;  // the same but for the source register
  };
  const Row rows[] = {
      {"IADDIU", enc::IADDIU(6, 2, 0x5000), enc::IADDIU(6, 5, 0x5000)},
      {"IADDI", enc::IADDI(6, 2, 1), enc::IADDI(6, 5, 1)},
      {"ILW", enc::ILW(enc::X, 6, 2, 0x10), enc::ILW(enc::X, 6, 5, 0x10)},
      {"LQ", enc::LQ(enc::XYZW, 4, 2, 0x10), enc::LQ(enc::XYZW, 4, 5, 0x10)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.first >> 16, row.second >> 16);
    const Comparison first = compareCase(vu0Case(row.first));
    EXPECT_EQ(first.outcome, Outcome::kEqual) << first.report;
    const Comparison second = compareCase(vu0Case(row.second));
    EXPECT_EQ(second.outcome, Outcome::kEqual) << second.report;
  }
  resetEngines();
}

}  // namespace
