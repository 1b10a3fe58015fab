/*
 * Covers the helpers that build a VU's working flag words and those that later commit captured
 * words to the VI flag registers. The first three tests work on macFlag, statusFlag and clipFlag
 * directly. The last two preset the visible registers, commit a captured value, and check which
 * bits are replaced, merged or kept.
 */
#include <gtest/gtest.h>

#include "vu/vu_flags.h"
#include "vu_test_support.h"

namespace {

using vutest::resetUnits;

struct MacCase {
  const char* what;
  int component;  // 0 x .. 3 w
  u32 result;
  bool vu1;
  bool vu0Clamp, vu1Clamp;
  u32 wantStored;
  u32 wantBits;  // Z, S, U, O of the component as bits 0-3
};

// Z bit 0, S bit 1, U bit 2, O bit 3 of the expected nibble set.
constexpr u32 Zb = 1, Sb = 2, Ub = 4, Ob = 8;

// A denormal raises Z and U together. Clamping changes the stored value but not the flag:
// 0x7F800000 is stored as 0x7F7FFFFF with O still set.
const MacCase kMacCases[] = {
    {"-0 keeps its sign", 0, 0x80000000, false, false, false, 0x80000000, Zb | Sb},
    {"+0", 1, 0x00000000, false, false, false, 0x00000000, Zb},
    {"denormal becomes signed zero", 3, 0x80000001, false, false, false, 0x80000000, Zb | Sb | Ub},
    {"VU0 infinity unclamped", 1, 0x7F800000, false, false, true, 0x7F800000, Ob},
    {"VU1 infinity clamped by its own switch", 1, 0x7F800000, true, false, true, 0x7F7FFFFF, Ob},
    {"VU1 infinity unclamped despite VU0's switch", 1, 0x7F800000, true, true, false, 0x7F800000, Ob},
    {"negative NaN", 2, 0xFFC00000, false, false, false, 0xFFC00000, Sb | Ob},
    {"negative NaN clamped", 2, 0xFFC00000, false, true, false, 0xFF7FFFFF, Sb | Ob},
    {"ordinary negative", 0, 0xBF800000, false, false, false, 0xBF800000, Sb},
    {"largest finite", 0, 0x7F7FFFFF, false, true, true, 0x7F7FFFFF, 0},
};

TEST(VuFlags, MacUpdateSetsTheComponentBitsAndReturnsTheStoredValue) {
  using Update = u32 (*)(VUContext&, u32);
  const Update updates[4] = {macUpdateX, macUpdateY, macUpdateZ, macUpdateW};
  for (const MacCase& c : kMacCases) {
    SCOPED_TRACE(c.what);
    resetUnits();
    vuSettings.vu0ClampOverflow = c.vu0Clamp;
    vuSettings.vu1ClampOverflow = c.vu1Clamp;
    VUContext& vu = c.vu1 ? vu1Regs : vu0Regs;
    // Other components' bits must survive; this component's are replaced.
    vu.macFlag = 0xFFFF;
    // The MAC word is four nibbles, Z lowest, then S, U and O, with x at bit 3 of each and w at
    // bit 0. For x the mask is 0x8888, so the -0 row expects 0x7777 plus bits 3 and 7, which is
    // 0x77FF.
    const u32 shift = 3 - c.component;
    const u32 mine = 0x1111u << shift;
    EXPECT_EQ(updates[c.component](vu, c.result), c.wantStored);
    u32 want = 0xFFFF & ~mine;
    for (u32 b = 0; b < 4; ++b)
      if (c.wantBits & (1u << b)) want |= 1u << (4 * b + shift);
    EXPECT_EQ(vu.macFlag, want);
  }
}

TEST(VuFlags, ClearAndStatusSummary) {
  resetUnits();
  VUContext& vu = vu0Regs;
  vu.macFlag = 0xFFFF;
  macClearX(vu);
  EXPECT_EQ(vu.macFlag, 0x7777u);
  macClearW(vu);
  EXPECT_EQ(vu.macFlag, 0x6666u);
  const struct {
    u32 mac, status;
  } cases[] = {{0x8421, 0x00F}, {0, 0}, {0x0008, 0x001}, {0x0080, 0x002}, {0x0100, 0x004}, {0x1000, 0x008}};
  // Each nonzero MAC nibble becomes one status bit: 0x8421 has a bit in all four and gives 0xF,
  // while 0x0100 sets U alone and gives 4.
  for (const auto& c : cases) {
    vu.statusFlag = 0xFF0;  // replaced whole, I/D and sticky bits included
    vu.macFlag = c.mac;
    statusFromMac(vu);
    EXPECT_EQ(vu.statusFlag, c.status) << std::hex << c.mac;
  }
}

TEST(VuFlags, ClipWordKeepsTheLastFourJudgements) {
  resetUnits();
  VUContext& vu = vu1Regs;
  vu.clipFlag = 0x00123456;
  // Each push shifts the word left by 6 and keeps 24 bits, so four pushes flush the old value. The
  // zero then gives 0xFFFFC0, and 0x15 gives 0xFFF015.
  for (int i = 0; i < 4; ++i) clipFlagPush(vu, 0x3F);
  clipFlagPush(vu, 0);
  EXPECT_EQ(vu.clipFlag, 0x00FFFFC0u);
  clipFlagPush(vu, 0x15);
  EXPECT_EQ(vu.clipFlag, 0x00FFF015u);
}

TEST(VuFlags, FmacCommitRules) {
  // An ordinary commit replaces bits 0-3 and also ORs them into the sticky bits 6-9: captured
  // 0x002 over 0x040 gives 0x002 | 0x080 | 0x040 = 0x0C2. With write bit 16 set, bits 6-11 come
  // from the captured word instead.
  const struct {
    const char* what;
    u32 writes;
    u32 status, capturedStatus, wantStatus;
  } cases[] = {
      {"sticky bits collect Z S U O", 0, 0x040, 0x002, 0x0C2},
      {"I, D and their sticky copies stay", 0, 0xC3F, 0x001, 0xC71},
      {"FSSET replaces the sticky bits, keeps I and D", 1u << 16, 0xFF0, 0x001, 0x031},
      {"FSSET sets sticky bits", 1u << 16, 0x000, 0xFC2, 0xFC2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetUnits();
    VUContext& vu = vu0Regs;
    vu.VI[REG_STATUS_FLAG].UL = c.status;
    vu.VI[REG_CLIP_FLAG].UL = 0x111;
    VuFmacEntry e{};
    e.viWriteSet = c.writes;
    e.status = c.capturedStatus;
    e.mac = 0x8421;
    e.clip = 0x222;
    commitFmacFlags(vu, e);
    EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL, c.wantStatus);
    EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x8421u);
    EXPECT_EQ(vu.VI[REG_CLIP_FLAG].UL, 0x111u);  // only a clip writer commits clip
  }
  VuFmacEntry clip{};
  clip.viWriteSet = 1u << 18;
  clip.clip = 0xABCDEF;
  commitFmacFlags(vu1Regs, clip);
  EXPECT_EQ(vu1Regs.VI[REG_CLIP_FLAG].UL, 0xABCDEFu);
}

TEST(VuFlags, FdivCompletionMergesInvalidAndDivideBits) {
  // Bits 4 and 5 are replaced, while bits 10 and 11 are only added: 0x0E2 loses 0x020, gains 0x010
  // and becomes 0x0D2.
  const struct {
    u32 status, captured, want;
  } cases[] = {
      {0x0E2, 0x010, 0x0D2},
      {0x400, 0x000, 0x400},  // IS is never cleared by a completion
      {0x000, 0xC30, 0xC30},
      {0x0FF, 0x3CF, 0x0CF},  // only bits 4, 5, 10, 11 of the captured word count
  };
  for (const auto& c : cases) {
    resetUnits();
    vu0Regs.VI[REG_STATUS_FLAG].UL = c.status;
    commitFdivStatus(vu0Regs, c.captured);
    EXPECT_EQ(vu0Regs.VI[REG_STATUS_FLAG].UL, c.want) << std::hex << c.status << " " << c.captured;
  }
}

}  // namespace
