#include <gtest/gtest.h>

#include "ipu/dequant.h"
#include "ipu/mpeg_tables.h"

namespace {

using namespace ipu;

TEST(IpuDequantIntra, TableCodes) {
  struct Case {
    int level, w, q;
    bool mpeg1, negative;
    int expected;
  } cases[] = {
      {1, 16, 2, false, false, 2},        {1, 16, 2, false, true, -2},        {3, 19, 5, false, false, 17},  // 285 >> 4
      {3, 19, 5, false, true, -17},                                    // the magnitude is rounded before the sign
      {3, 19, 5, true, false, 17},                                     // already odd
      {2, 16, 2, true, false, 3},                                      // 4 made odd: (4 - 1) | 1
      {2, 16, 2, true, true, -3},         {1, 0, 2, true, false, -1},  // a zero product becomes -1 before the sign
      {1, 0, 2, true, true, 1},           {1, 0, 2, false, false, 0},  // zero matrix: MPEG-2 keeps 0
      {40, 255, 112, false, false, 2047}, {40, 255, 112, false, true, -2048},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dequantIntraTable(c.level, c.w, c.q, c.mpeg1, c.negative), c.expected)
        << c.level << " " << c.w << " " << c.q << " mpeg1 " << c.mpeg1 << " neg " << c.negative;
  }
}

TEST(IpuDequantIntra, Escapes) {
  struct Case {
    int level, w, q;
    bool mpeg1;
    int expected;
  } cases[] = {
      {100, 16, 2, false, 200},
      {-3, 16, 3, false, -9},  // exact
      {-1, 17, 1, false, -2},  // -17 >> 4: one below a truncating division
      {2047, 255, 112, false, 2047},
      {-2048, 255, 112, false, -2048},
      {5, 8, 1, true, 1},  // t = 40: (2 - 1) | 1
      // t = -40: (-40 >> 4) | 1 = -3. The symmetric MPEG-1 rule would give
      // -1; the IPU makes the shifted value odd and keeps its rounding.
      {-5, 8, 1, true, -3},
      {-255, 16, 8, true, -2039},  // (-32640 >> 4) | 1
      {0, 16, 8, true, -1},        // t = 0 counts as non-negative
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dequantIntraEscape(c.level, c.w, c.q, c.mpeg1), c.expected)
        << c.level << " " << c.w << " " << c.q << " mpeg1 " << c.mpeg1;
  }
}

TEST(IpuDequantNonIntra, TableCodesAndEscapes) {
  struct Case {
    bool escape;
    int level, w, q;
    bool mpeg1, negative;
    int expected;
  } cases[] = {
      {false, 1, 16, 2, false, false, 3},  // (3 * 32) >> 5
      {false, 1, 16, 2, false, true, -3},
      {false, 2, 16, 2, true, false, 5},  // no MPEG-1 adjustment for table codes
      {false, 1, 16, 1, true, false, 1},
      {true, 1, 16, 1, false, false, 1},    // 48 >> 5
      {true, -1, 16, 1, false, false, -2},  // -48 >> 5 rounds down
      {true, -1, 16, 1, true, false, -1},   // MPEG-1: -48 / 32 = -1, odd
      {true, 2, 16, 1, true, false, 1},     // 80 / 32 = 2 -> (2 - 1) | 1
      {true, -2, 16, 1, true, false, -1},   // -80 / 32 = -2 -> -2 | 1
      {true, 0, 16, 1, true, false, -1},    // t = 16: 16 / 32 = 0 -> -1
      {true, 2047, 255, 112, false, false, 2047},
      {true, -2048, 255, 112, false, false, -2048},
  };
  for (const Case& c : cases) {
    const int v = c.escape ? dequantNonIntraEscape(c.level, c.w, c.q, c.mpeg1)
                           : dequantNonIntraTable(c.level, c.w, c.q, c.negative);
    EXPECT_EQ(v, c.expected) << (c.escape ? "escape " : "table ") << c.level << " " << c.w << " " << c.q << " mpeg1 "
                             << c.mpeg1;
  }
}

// The branch-free form the block decoder uses equals the definitions above
// for every level a table code carries, every matrix entry, every quantiser
// scale either scale type gives, both signs and both stream formats.
TEST(IpuDequantTableCode, EqualsTheDefinitionsForEveryInput) {
  long compared = 0;
  for (u32 code = 0; code < 32; ++code) {
    for (bool nonLinear : {false, true}) {
      const int q = quantiserScaleOf(code, nonLinear);
      for (int level = 1; level <= 40; ++level) {
        for (int w = 0; w < 256; ++w) {
          for (int negative = 0; negative < 2; ++negative) {
            const bool neg = negative != 0;
            ASSERT_EQ((dequantTableCode<true, false>(level, w, q, negative)),
                      dequantIntraTable(level, w, q, false, neg))
                << level << " " << w << " " << q;
            ASSERT_EQ((dequantTableCode<true, true>(level, w, q, negative)), dequantIntraTable(level, w, q, true, neg))
                << level << " " << w << " " << q;
            ASSERT_EQ((dequantTableCode<false, false>(level, w, q, negative)), dequantNonIntraTable(level, w, q, neg))
                << level << " " << w << " " << q;
            ASSERT_EQ((dequantTableCode<false, true>(level, w, q, negative)), dequantNonIntraTable(level, w, q, neg))
                << level << " " << w << " " << q;
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_EQ(compared, 32L * 2 * 40 * 256 * 2);
}

TEST(IpuDequantMpeg1Escape, LevelFromOneOrTwoBytes) {
  struct Case {
    u32 first, second;
    bool twoBytes;
    int level;
  } cases[] = {
      {0x01, 0, false, 1},     {0x7F, 0, false, 127},   {0xFF, 0, false, -1},     {0x81, 0, false, -127},
      {0x00, 0x80, true, 128}, {0x00, 0xFF, true, 255}, {0x80, 0x01, true, -255}, {0x80, 0x80, true, -128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mpeg1EscapeHasSecondByte(c.first), c.twoBytes) << c.first;
    EXPECT_EQ(mpeg1EscapeLevel(c.first, c.second), c.level) << c.first << " " << c.second;
  }
}

}  // namespace
