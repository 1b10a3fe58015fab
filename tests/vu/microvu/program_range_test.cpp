// The ranges of micro memory a program depends on, and its copy of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "recompiler_fixture.h"
#include "tests/vu/vu_test_encoder.h"
#include "vu/microvu/mvu_block_builder.h"
#include "vu/microvu/mvu_flag_instances.h"
#include "vu/microvu/mvu_program.h"
#include "vu/microvu/mvu_unit.h"
#include "vu/vu_memory.h"
#include "vu/vu_settings.h"

namespace mvutest {
namespace {

class ProgramRangeTest : public RecompilerTest {
 protected:
  void SetUp() override {
    RecompilerTest::SetUp();
    for (u32 i = 0; i < kVu1MicroSize; ++i) vuMemory.vu1Micro[i] = static_cast<u8>(i * 7 + 1);
    program = mVUcreateProgram(0, 0);
    microVU1.currentProgram = program;
  }
  void TearDown() override {
    microVU1.currentProgram = nullptr;
    mVUdeleteProgram(program, kMicroPairsMax);
    RecompilerTest::TearDown();
  }
  std::vector<mVUprogRange> ranges() const { return {program->ranges->begin(), program->ranges->end()}; }
  // The copy holds micro memory exactly in [start, end) of every range.
  bool copyMatchesRanges() const { return mVUprogramMatches(*program, vuMemory.vu1Micro, kVu1MicroSize); }
  mVUprogram* program = nullptr;
};

struct Step {
  s32 pc;
  bool opening;
};
struct RangeCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<mVUprogRange> expected;  // front first
};

TEST_F(ProgramRangeTest, OpeningExtendingMergingAndWrapping) {
  const RangeCase cases[] = {
      {"open leaves the range open", {{0x100, true}}, {{0x100, -1}}},
      {"extend closes it", {{0x100, true}, {0x140, false}}, {{0x100, 0x140}}},
      {"extending to an earlier end changes nothing",
       {{0x100, true}, {0x140, false}, {0x120, false}},
       {{0x100, 0x140}}},
      {"reopening inside a range moves it to the front",
       {{0x100, true}, {0x140, false}, {0x300, true}, {0x310, false}, {0x120, true}},
       {{0x100, 0x140}, {0x300, 0x310}}},
      {"an empty range is not reopened", {{0x200, true}, {0x200, false}, {0x200, true}}, {{0x200, -1}, {0x200, 0x200}}},
      {"growing over another range merges it",
       {{0x300, true}, {0x340, false}, {0x100, true}, {0x320, false}},
       {{0x100, 0x340}}},
      {"pc 0 after a range that starts later means the end of memory",
       {{0x3F00, true}, {0, false}},
       {{0x3F00, 0x4000}}},
      {"an end below the start of an open range wraps into a new range at 0",
       {{0x3F00, true}, {0x0040, false}},
       {{0x0000, 0x0040}, {0x3F00, 0x4000}}},
  };
  for (const RangeCase& c : cases) {
    program->ranges->clear();
    std::memset(program->microCopy, 0, sizeof program->microCopy);
    for (const Step& s : c.steps) mVUsetProgramRange(microVU1, s.pc, s.opening);
    EXPECT_EQ(ranges(), c.expected) << c.name;
    const bool closed =
        std::all_of(c.expected.begin(), c.expected.end(), [](const mVUprogRange& r) { return r.end >= r.start; });
    if (closed) EXPECT_TRUE(copyMatchesRanges()) << c.name;
  }
}

// The range a wrap closes at the end of memory is copied as well: without
// it the program could never match micro memory again.
TEST_F(ProgramRangeTest, AWrappedProgramStillMatchesTheMemoryItCameFrom) {
  mVUsetProgramRange(microVU1, 0x3FF0, true);
  mVUsetProgramRange(microVU1, 0x0010, false);
  EXPECT_EQ(logged, std::vector<std::string>{"4/2 microVU1: Prog Range Wrap [3ff0] [4000] PC 10"});
  EXPECT_TRUE(copyMatchesRanges());
  vuMemory.vu1Micro[0x3FF8] ^= 1;
  EXPECT_FALSE(copyMatchesRanges());
}

TEST_F(ProgramRangeTest, MatchingLooksOnlyInsideTheRanges) {
  mVUsetProgramRange(microVU1, 0x100, true);
  mVUsetProgramRange(microVU1, 0x180, false);
  struct Case {
    u32 offset;
    bool matchesAfterChange;
  };
  for (const Case& c :
       {Case{0x0FF, true}, Case{0x100, false}, Case{0x17F, false}, Case{0x180, true}, Case{0x3FFF, true}}) {
    const u8 saved = vuMemory.vu1Micro[c.offset];
    vuMemory.vu1Micro[c.offset] ^= 0x80;
    EXPECT_EQ(copyMatchesRanges(), c.matchesAfterChange) << std::hex << c.offset;
    vuMemory.vu1Micro[c.offset] = saved;
  }
  // Ranges that are open or leave the memory never match.
  program->ranges->push_back({0x200, -1});
  EXPECT_FALSE(copyMatchesRanges());
  program->ranges->back() = {0x3FF0, 0x4008};
  EXPECT_FALSE(copyMatchesRanges());
  program->ranges->back() = {-8, 0x10};
  EXPECT_FALSE(copyMatchesRanges());
}

// The flag-read scan looks past a block's end, and what it finds there
// decides which flag instances the block leaves exact. The words it read
// belong to the program as much as its compiled pairs: a rewrite there
// must not find the old blocks.
TEST_F(ProgramRangeTest, WordsTheFlagReadScanReadKeepTheProgramFromMatchingOnceRewritten) {
  // Flag-writing pairs everywhere: a walk from 0x180 reads the four pairs
  // 0x180-0x19F and stops there.
  const u32 lower = enc::LQ(enc::X, 2, 3, 0x155), upper = enc::ADD(enc::XYZW, 1, 2, 3);
  for (u32 a = 0; a < kVu1MicroSize; a += 8) {
    std::memcpy(vuMemory.vu1Micro + a, &lower, 4);
    std::memcpy(vuMemory.vu1Micro + a + 4, &upper, 4);
  }
  struct Case {
    const char* name;
    bool iOption;
    u32 offset;
    bool matchesAfterChange;
  };
  const Case cases[] = {
      {"the first pair's upper word", false, 0x184, false},
      {"the last pair's lower word", false, 0x198, false},
      {"the pair before the walk", false, 0x178, true},
      {"the pair after the walk", false, 0x1A0, true},
      {"an immediate byte, I-register option", true, 0x188, true},
      {"the opcode byte, I-register option", true, 0x18B, false},
      {"an immediate byte without the option", false, 0x188, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program->scanned->clear();
    vuSettings.runtimeIRegister = c.iOption ? 1 : 0;
    mVUscanFlagReadsFrom(microVU1, 0x180, 0, 0);
    EXPECT_TRUE(copyMatchesRanges());
    const u8 saved = vuMemory.vu1Micro[c.offset];
    vuMemory.vu1Micro[c.offset] ^= 0x10;
    EXPECT_EQ(copyMatchesRanges(), c.matchesAfterChange) << std::hex << c.offset;
    vuMemory.vu1Micro[c.offset] = saved;
  }
  vuSettings.runtimeIRegister = 0;
}

}  // namespace
}  // namespace mvutest
