/*
 * Checks the judgements made on raw MIPS words: whether an address looks like a function start,
 * whether a return can be reached from an offset, and which registers still hold a followed value
 * after an instruction. The first two run on labelled code in a small ELF image, the third on
 * single words without an image. Start cases vary three switches, because the same code may pass
 * or fail depending on how much the caller is willing to accept.
 */
#include "elf_test_support.h"
#include "frontend/code_shape.h"

using namespace elftest;

namespace {

struct StartCase {
  const char* label;
  int delta;  // bytes added to the label's address
  bool branchy, returnSearch, shortJump;
  bool expected;
};

// The test names are bare indices, so this text is what identifies a failing case.
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.label << "+" << c.delta << " branchy=" << c.branchy << " returnSearch=" << c.returnSearch
      << " shortJump=" << c.shortJump;
}

class PlausibleStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(PlausibleStart, Matches) {
  // The body runs once per case; static loads the image a single time for all of them.
  static const LoadedImage image("code_shapes.elf");
  const StartCase& c = GetParam();
  EXPECT_EQ(isPlausibleFunctionStart(*image.index, image.at(c.label) + c.delta, c.branchy, c.returnSearch, c.shortJump),
            c.expected);
}

// The switches work together: early_return passes only with branchy, branchy_late_return needs
// branchy and returnSearch, and shortJump turns jump_at_5 down again. No switch excuses a
// misaligned address or one outside code. Labels repeat, so the index serves as the unique test
// name that GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(CodeShapes, PlausibleStart,
                         ::testing::Values(StartCase{"frame_first", 0, false, false, false, true},
                                           StartCase{"frame_after_luis", 0, false, false, false, true},
                                           StartCase{"frame_after_other", 0, false, false, false, false},
                                           StartCase{"frame_after_other", 0, true, false, false, false},
                                           StartCase{"ra_saved", 0, false, false, false, true},
                                           StartCase{"ra_saved_late", 0, false, false, false, false},
                                           StartCase{"early_return", 0, false, false, false, false},
                                           StartCase{"early_return", 0, true, false, false, true},
                                           StartCase{"jump_at_5", 0, false, false, false, false},
                                           StartCase{"jump_at_5", 0, true, false, false, true},
                                           StartCase{"jump_at_5", 0, true, false, true, false},
                                           StartCase{"branchy_late_return", 0, true, false, false, false},
                                           StartCase{"branchy_late_return", 0, false, true, false, false},
                                           StartCase{"branchy_late_return", 0, true, true, false, true},
                                           StartCase{"spinning", 0, true, true, false, false},
                                           StartCase{"long_walk", 0, true, true, false, false},
                                           StartCase{"frame_first", 2, true, true, false, false},  // not aligned
                                           StartCase{"data_word", 0, true, true, false, false}),   // not code
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::to_string(info.index); });

// Takes an offset into the section, not an address. Code whose return is not found within the
// bound gives false, so the search ends even on a loop.
TEST(CodeShape, ReachesReturnFollowsBranchesWithinBound) {
  const LoadedImage image("code_shapes.elf");
  const Section& text = image.section(".text");
  const struct {
    const char* label;
    bool expected;
  } cases[] = {{"early_return", true}, {"branchy_late_return", true}, {"spinning", false}, {"long_walk", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(reachesReturn(text, image.at(c.label) - text.address), c.expected) << c.label;
  }
  // Past the end of the section nothing is read.
  EXPECT_FALSE(reachesReturn(text, text.size));
}

// Words from the assembler (mipsel-linux-gnu-as -march=r5900); registers
// as masks: a0 = 1 << 4, a1 = 1 << 5, ra = 1 << 31.
TEST(CodeShape, CarryMaskMovesCopyAndWritesClear) {
  // A copy adds its target to the mask, and any other write removes it: addiu by 0 keeps a0 and
  // adds a1, by 4 it clears a1. The source has to be read before the target is cleared, or move
  // a0,a0 would lose a0. jal clears ra because it writes the return address, and sw changes
  // nothing because it writes no register.
  constexpr uint32_t a0 = 1u << 4, a1 = 1u << 5, ra = 1u << 31;
  const struct {
    uint32_t word;
    const char* text;
    uint32_t in, out;
  } cases[] = {
      {0x00802821, "addu a1,a0,zero", a0, a0 | a1},
      {0x00042825, "or a1,zero,a0", a0, a0 | a1},
      {0x0004282D, "daddu a1,zero,a0", a0, a0 | a1},
      {0x00862821, "addu a1,a0,a2", a0 | a1, a0},
      {0x00042800, "sll a1,a0,0", a0, a0 | a1},
      {0x24850000, "addiu a1,a0,0", a0, a0 | a1},
      {0x24850004, "addiu a1,a0,4", a0 | a1, a0},
      {0x8FA40000, "lw a0,0(sp)", a0, 0},
      {0x0C000000, "jal 0", a0 | ra, a0},
      {0x3C040005, "lui a0,0x5", a0, 0},
      {0xAFA40000, "sw a0,0(sp)", a0, a0},
      {0x00802021, "move a0,a0", a0, a0},
      {0x7BA40000, "lq a0,0(sp)", a0, 0},
      {0x70A62489, "pand a0,a1,a2", a0 | a1, a1},
  };
  for (const auto& c : cases) EXPECT_EQ(mips::carryMask(c.word, c.in), c.out) << c.text;
}

}  // namespace
