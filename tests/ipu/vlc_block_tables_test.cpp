// The block layer's code tables against the standard's tables as typed in
// mpeg2_code_lists: every code decodes to its value and length, whatever
// bits follow it, and every 16-bit window decodes to the code it begins with.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ipu/dct_short_codes.h"
#include "ipu/vlc_block_tables.h"
#include "mpeg2_code_lists.h"

namespace {

using namespace ipu;

using mpeg2codes::DctCode;

// The 16-bit window that starts with the code's bits (sign bit included,
// set to `sign`) and continues with `tail` repeated.
u32 windowOf(const std::string& bits, int sign, bool hasSign, u32 tail) {
  std::string all = bits;
  if (hasSign) all += sign ? '1' : '0';
  u32 w = 0;
  for (int i = 0; i < 16; ++i) {
    const u32 b = i < static_cast<int>(all.size()) ? u32(all[i] - '0') : (tail >> (15 - i)) & 1;
    w = (w << 1) | b;
  }
  return w;
}

bool startsWith(u32 w, const std::string& bits) {
  for (size_t i = 0; i < bits.size(); ++i) {
    if (((w >> (15 - i)) & 1) != u32(bits[i] - '0')) return false;
  }
  return true;
}

int expectedRun(const DctCode& c) {
  if (c.run == mpeg2codes::kEndOfBlock) return kDctEndOfBlock;
  if (c.run == mpeg2codes::kEscape) return kDctEscape;
  return c.run;
}

void expectCodeDecodes(const DctCode& c, DctTable table) {
  const std::string bits = mpeg2codes::codeBits(c.bits);
  const bool hasSign = mpeg2codes::hasSignBit(c.bits);
  for (u32 tail : {0x0000u, 0xFFFFu, 0x5A5Au}) {
    for (int sign = 0; sign < 2; ++sign) {
      const u32 w = windowOf(bits, sign, hasSign, tail);
      const DctEntry* e = lookupDct(w, table);
      ASSERT_NE(e, nullptr) << c.bits;
      EXPECT_EQ(e->run, expectedRun(c)) << c.bits;
      EXPECT_EQ(e->level, c.level) << c.bits;
      EXPECT_EQ(e->length, bits.size()) << c.bits;
    }
  }
}

// The code of `list` that the window begins with.
std::optional<DctCode> codeAt(u32 w, const std::vector<DctCode>& list) {
  for (const DctCode& c : list) {
    if (startsWith(w, mpeg2codes::codeBits(c.bits))) return c;
  }
  return std::nullopt;
}

void expectEveryWindowDecodes(DctTable table, const std::vector<DctCode>& list, const std::vector<DctCode>& fallback) {
  for (u32 w = 0; w < 0x10000; ++w) {
    const DctEntry* e = lookupDct(w, table);
    if (w < 0x0010) {
      EXPECT_EQ(e, nullptr) << w;
      continue;
    }
    std::optional<DctCode> c = codeAt(w, list);
    if (!c) c = codeAt(w, fallback);
    ASSERT_TRUE(c.has_value()) << "window " << w << " begins with no code";
    ASSERT_NE(e, nullptr) << w;
    ASSERT_EQ(e->run, expectedRun(*c)) << "window " << w << " code " << c->bits;
    ASSERT_EQ(e->level, c->level) << "window " << w << " code " << c->bits;
    ASSERT_EQ(e->length, mpeg2codes::codeBits(c->bits).size()) << "window " << w;
  }
}

TEST(IpuDctCodes, EveryCodeOfTableZeroDecodes) {
  for (const DctCode& c : mpeg2codes::dctTableZero) expectCodeDecodes(c, DctTable::B14);
}

TEST(IpuDctCodes, FirstCoefficientOfANonIntraBlockReadsOneAsLevelOne) {
  expectCodeDecodes(mpeg2codes::dctTableZeroFirst, DctTable::B14First);
  // Every other code but "10" (end of block) and "11s" reads as elsewhere.
  for (const DctCode& c : mpeg2codes::dctTableZero) {
    const std::string bits = mpeg2codes::codeBits(c.bits);
    if (bits == "10" || bits == "11") continue;
    expectCodeDecodes(c, DctTable::B14First);
  }
}

TEST(IpuDctCodes, EveryCodeOfTableOneDecodes) {
  for (const DctCode& c : mpeg2codes::dctTableOne) expectCodeDecodes(c, DctTable::B15);
}

TEST(IpuDctCodes, EveryWindowDecodesToTheCodeItBeginsWith) {
  std::vector<DctCode> first = {mpeg2codes::dctTableZeroFirst};
  for (const DctCode& c : mpeg2codes::dctTableZero) {
    const std::string bits = mpeg2codes::codeBits(c.bits);
    if (bits != "10" && bits != "11") first.push_back(c);
  }
  expectEveryWindowDecodes(DctTable::B14, mpeg2codes::dctTableZero, {});
  expectEveryWindowDecodes(DctTable::B14First, first, {});
  // Table B-15 leaves some long codes unused; the shared long tables decode
  // them as Table B-14 does.
  expectEveryWindowDecodes(DctTable::B15, mpeg2codes::dctTableOne, mpeg2codes::dctTableZero);
}

TEST(IpuDctCodes, TableOneBorrowsSixTwelveBitCodesOfTableZero) {
  struct Case {
    u32 code12;
    int run, level;
  } cases[] = {
      {0b000000010000, 0, 11}, {0b000000010011, 0, 10}, {0b000000010100, 2, 4},
      {0b000000011000, 0, 9},  {0b000000011011, 1, 5},  {0b000000011101, 0, 8},
  };
  for (const Case& c : cases) {
    const u32 w = (c.code12 << 4) | 0x5;
    EXPECT_FALSE(codeAt(w, mpeg2codes::dctTableOne).has_value()) << "unused in Table B-15";
    const DctEntry* e = lookupDct(w, DctTable::B15);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->run, c.run);
    EXPECT_EQ(e->level, c.level);
    EXPECT_EQ(e->length, 12);
  }
}

// The one-step table of short codes: over every 16-bit window of each
// table, an entry it holds is the code the full lookup finds, with the bit
// after the code as its sign; it holds every run/level code that fits with
// its sign, and the end-of-block codes.
TEST(IpuDctShortCodes, AgreeWithTheFullLookupOnEveryWindow) {
  for (DctTable table : {DctTable::B14First, DctTable::B14, DctTable::B15}) {
    int held = 0;
    for (u32 w = 0; w < 0x10000; ++w) {
      const ShortCode& s = lookupShortCode(w << 16, table);
      const DctEntry* e = lookupDct(w, table);
      const bool fits =
          e != nullptr && (e->run == kDctEndOfBlock ? e->length <= kShortCodeBits
                                                    : e->run != kDctEscape && e->length + 1u <= kShortCodeBits);
      ASSERT_EQ(s.run != kShortCodeNone, fits) << "window " << w;
      if (!fits) continue;
      ++held;
      ASSERT_EQ(s.run, e->run) << "window " << w;
      ASSERT_EQ(s.level, e->level) << "window " << w;
      ASSERT_EQ(s.length, e->length) << "window " << w;
      if (e->run != kDctEndOfBlock) ASSERT_EQ(s.negative, (w >> (15 - e->length)) & 1) << "window " << w;
    }
    // Most of the code space is short codes: run 0 level 1 alone is a quarter.
    EXPECT_GT(held, 0x8000) << static_cast<int>(table);
  }
}

// dct_dc_size: the lookup reads up to 10 bits; every window that begins
// with a code gives that code's size and length.
void expectDcSizes(const std::vector<mpeg2codes::Code>& list, bool chroma) {
  int matched = 0;
  for (u32 w = 0; w < 0x10000; ++w) {
    const DcSizeEntry e = lookupDcSize(w, chroma);
    for (const mpeg2codes::Code& c : list) {
      const std::string bits = mpeg2codes::codeBits(c.bits);
      if (!startsWith(w, bits)) continue;
      ASSERT_EQ(e.size, c.value) << "window " << w;
      ASSERT_EQ(e.length, bits.size()) << "window " << w;
      ++matched;
    }
  }
  EXPECT_EQ(matched, 0x10000) << "the codes cover every window exactly once";
}

TEST(IpuDcSizeCodes, LuminanceAndChrominanceCodesDecode) {
  expectDcSizes(mpeg2codes::dcSizeLuminance, false);
  expectDcSizes(mpeg2codes::dcSizeChrominance, true);
}

TEST(IpuDcSizeCodes, NineOneBitsAreLuminanceSizeEleven) {
  const DcSizeEntry e = lookupDcSize(0xFF80, false);
  EXPECT_EQ(e.size, 11);
  EXPECT_EQ(e.length, 9);
}

}  // namespace
