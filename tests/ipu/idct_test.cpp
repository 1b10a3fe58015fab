#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>

#include "ipu/idct.h"
#include "ipu/mpeg_tables.h"

namespace {

using namespace ipu;

using Block = std::array<s16, 64>;

// A natural-order coefficient block moved into the storage order the IDCT
// reads.
Block toStorage(const std::array<int, 64>& natural) {
  Block b{};
  for (int i = 0; i < 64; ++i) b[storageIndex(i)] = static_cast<s16>(natural[i]);
  return b;
}

// The accuracy procedure of IEEE Std 1180-1990 for 8x8 inverse DCTs.
class Ieee1180 {
 public:
  // The standard's pseudo-random generator: integers in [-low, high].
  struct Random {
    u32 state = 1;
    int next(int low, int high) {
      state = state * 1103515245u + 12345u;
      const double x = static_cast<double>(state & 0x7FFFFFFEu) / 2147483647.0 * (low + high + 1);
      return static_cast<int>(x) - low;
    }
  };

  struct Result {
    double peakError = 0;
    double worstPositionMse = 0, overallMse = 0;
    double worstPositionMean = 0, overallMean = 0;
  };

  static Result run(void (*idct)(s16*), int low, int high, int sign, int blocks) {
    Random random;
    double errorSum[64] = {}, squareSum[64] = {};
    int peak = 0;
    for (int n = 0; n < blocks; ++n) {
      double pixels[64];
      for (double& p : pixels) p = sign * random.next(low, high);
      std::array<int, 64> coefficients;
      forwardDct(pixels, coefficients);
      double reference[64];
      inverseDct(coefficients, reference);
      Block block = toStorage(coefficients);
      idct(block.data());
      for (int i = 0; i < 64; ++i) {
        const int ref = clip(static_cast<int>(std::floor(reference[i] + 0.5)), -256, 255);
        const int got = clip(block[i], -256, 255);
        const int e = got - ref;
        peak = std::max(peak, std::abs(e));
        errorSum[i] += e;
        squareSum[i] += e * e;
      }
    }
    Result r;
    r.peakError = peak;
    double allError = 0, allSquare = 0;
    for (int i = 0; i < 64; ++i) {
      r.worstPositionMse = std::max(r.worstPositionMse, squareSum[i] / blocks);
      r.worstPositionMean = std::max(r.worstPositionMean, std::abs(errorSum[i]) / blocks);
      allError += errorSum[i];
      allSquare += squareSum[i];
    }
    r.overallMse = allSquare / (64.0 * blocks);
    r.overallMean = std::abs(allError) / (64.0 * blocks);
    return r;
  }

 private:
  static int clip(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

  // basis[x][u] = c(u) cos((2x + 1) u pi / 16), c(0) = sqrt(1/8), else 1/2:
  // the orthonormal 1-D DCT; the 2-D transforms are separable.
  struct Basis {
    double m[8][8];
    Basis() {
      for (int x = 0; x < 8; ++x) {
        for (int u = 0; u < 8; ++u) {
          m[x][u] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * std::numbers::pi / 16.0);
        }
      }
    }
  };
  static const Basis& basis() {
    static const Basis b;
    return b;
  }

  // Double precision forward DCT, rounded and clipped to 12 bits.
  static void forwardDct(const double* pixels, std::array<int, 64>& out) {
    const auto& m = basis().m;
    double rows[64];
    for (int y = 0; y < 8; ++y) {
      for (int u = 0; u < 8; ++u) {
        double sum = 0;
        for (int x = 0; x < 8; ++x) sum += pixels[y * 8 + x] * m[x][u];
        rows[y * 8 + u] = sum;
      }
    }
    for (int v = 0; v < 8; ++v) {
      for (int u = 0; u < 8; ++u) {
        double sum = 0;
        for (int y = 0; y < 8; ++y) sum += rows[y * 8 + u] * m[y][v];
        out[v * 8 + u] = clip(static_cast<int>(std::floor(sum + 0.5)), -2048, 2047);
      }
    }
  }

  static void inverseDct(const std::array<int, 64>& in, double* out) {
    const auto& m = basis().m;
    double rows[64];
    for (int v = 0; v < 8; ++v) {
      for (int x = 0; x < 8; ++x) {
        double sum = 0;
        for (int u = 0; u < 8; ++u) sum += in[v * 8 + u] * m[x][u];
        rows[v * 8 + x] = sum;
      }
    }
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        double sum = 0;
        for (int v = 0; v < 8; ++v) sum += rows[v * 8 + x] * m[y][v];
        out[y * 8 + x] = sum;
      }
    }
  }
};

struct RangeCase {
  int low, high, sign;
  bool scalar;
};

class IpuIdctAccuracy : public ::testing::TestWithParam<RangeCase> {};

TEST_P(IpuIdctAccuracy, MeetsIeee1180) {
  const RangeCase c = GetParam();
  const Ieee1180::Result r = Ieee1180::run(c.scalar ? inverseDctScalar : inverseDct, c.low, c.high, c.sign, 10000);
  std::printf(
      "%s, range -%d..%d sign %+d: peak %.0f, mse %.4f (worst position %.4f), mean %.5f (worst position %.4f)\n",
      c.scalar ? "scalar" : "vector", c.low, c.high, c.sign, r.peakError, r.overallMse, r.worstPositionMse,
      r.overallMean, r.worstPositionMean);
  EXPECT_LE(r.peakError, 1);
  EXPECT_LE(r.worstPositionMse, 0.06);
  EXPECT_LE(r.overallMse, 0.02);
  EXPECT_LE(r.worstPositionMean, 0.015);
  EXPECT_LE(r.overallMean, 0.0015);
}

INSTANTIATE_TEST_SUITE_P(Ranges, IpuIdctAccuracy,
                         ::testing::Values(RangeCase{256, 255, 1, false}, RangeCase{5, 5, 1, false},
                                           RangeCase{300, 300, 1, false}, RangeCase{256, 255, -1, false},
                                           RangeCase{5, 5, -1, false}, RangeCase{300, 300, -1, false},
                                           RangeCase{256, 255, 1, true}, RangeCase{300, 300, -1, true}));

// The vector form and its intra store equal the scalar definition on one
// block.
testing::AssertionResult vectorFormEqualsScalar(const Block& block) {
  Block scalar = block, vector = block, intraScalar = block, intraVector = block;
  inverseDctScalar(scalar.data());
  inverseDct(vector.data());
  if (vector != scalar) return testing::AssertionFailure() << "the transforms differ";
  u8 a[64], b[64];
  idctStoreIntraScalar(intraScalar.data(), a, 8);
  idctStoreIntra(intraVector.data(), b, 8);
  if (std::memcmp(a, b, 64) != 0) return testing::AssertionFailure() << "the intra stores differ";
  return testing::AssertionSuccess();
}

// The vector form equals the scalar definition on random blocks: sparse
// blocks as streams give them, dense ones within the coefficient range, and
// any 16-bit values (where the row pass wraps).
TEST(IpuIdct, VectorFormEqualsTheScalarDefinition) {
  std::mt19937 rng(2024);
  struct Kind {
    int low, high;
    int nonZeroPercent;
  } kinds[] = {{-2048, 2047, 15}, {-2048, 2047, 100}, {-32768, 32767, 100}, {-300, 300, 60}};
  for (const Kind& k : kinds) {
    for (int n = 0; n < 20000; ++n) {
      Block scalar{};
      for (s16& v : scalar) {
        if (static_cast<int>(rng() % 100) < k.nonZeroPercent) {
          v = static_cast<s16>(std::uniform_int_distribution<int>(k.low, k.high)(rng));
        }
      }
      ASSERT_TRUE(vectorFormEqualsScalar(scalar)) << "block " << n << " of range " << k.low << ".." << k.high;
    }
  }
}

// Sparse shapes the vector form takes shortcuts for: terms in the first
// stored row only, and only the first term of each stored row; random
// values within the coefficient range and over all 16 bits (where the row
// pass wraps), some terms left zero.
TEST(IpuIdct, VectorFormEqualsTheScalarDefinitionOnFirstRowAndFirstColumnBlocks) {
  std::mt19937 rng(1180);
  struct Shape {
    const char* name;
    int step;  // storage indices 0, step, 2 step, ... up to 8 terms
  } shapes[] = {{"first stored row", 1}, {"first term of each stored row", 8}};
  const int ranges[][2] = {{-2048, 2047}, {-32768, 32767}};
  for (const Shape& shape : shapes) {
    for (const auto& range : ranges) {
      std::uniform_int_distribution<int> value(range[0], range[1]);
      for (int n = 0; n < 20000; ++n) {
        Block block{};
        for (int t = 0; t < 8; ++t) {
          if (rng() % 4 != 0) block[t * shape.step] = static_cast<s16>(value(rng));
        }
        ASSERT_TRUE(vectorFormEqualsScalar(block)) << shape.name << ", block " << n << " of range " << range[0];
      }
    }
  }
}

// The column pass at its extremes: a stored row whose only term is its
// first one comes out of the row pass as eight equal values of 8 times that
// term, so rows with first terms of -4096, 0 or 4095 give the column pass
// inputs of -32768, 0 or 32760 in every sign pattern, where its sums are
// largest. Its results must still be the scalar ones, which keep the low 16
// bits.
TEST(IpuIdct, VectorFormEqualsTheScalarDefinitionAtTheColumnPassExtremes) {
  constexpr int kTerms[3] = {-4096, 0, 4095};
  for (int pattern = 0; pattern < 6561; ++pattern) {
    Block block{};
    for (int row = 0, rest = pattern; row < 8; ++row, rest /= 3) block[8 * row] = static_cast<s16>(kTerms[rest % 3]);
    ASSERT_TRUE(vectorFormEqualsScalar(block)) << "pattern " << pattern;
  }
}

// Blocks with nothing but a DC term take a shortcut in the vector form; it
// equals the scalar definition for every 16-bit DC value (intra DC terms
// reach beyond the coefficient range).
TEST(IpuIdct, VectorFormEqualsTheScalarDefinitionOnDcOnlyBlocks) {
  for (int f = -32768; f <= 32767; ++f) {
    Block block{};
    block[0] = static_cast<s16>(f);
    ASSERT_TRUE(vectorFormEqualsScalar(block)) << "DC " << f;
  }
}

// A block with only a DC value F gives (F + 4) >> 3 everywhere, for every F
// a coefficient can hold.
TEST(IpuIdct, DcOnlyBlocksAreFlat) {
  for (int f = -2048; f <= 2047; ++f) {
    Block b{};
    b[0] = static_cast<s16>(f);
    inverseDct(b.data());
    const int expected = (f + 4) >> 3;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], expected) << "F " << f << " at " << i;
  }
}

TEST(IpuIdct, ZeroBlockStaysZero) {
  Block b{};
  inverseDct(b.data());
  for (s16 v : b) EXPECT_EQ(v, 0);
}

// Output in natural raster order: a single first horizontal frequency
// varies along each row and is the same on every row; the first vertical
// frequency varies down the columns.
TEST(IpuIdct, OutputIsInRasterOrder) {
  std::array<int, 64> horizontal{}, vertical{};
  horizontal[1] = 400;  // row 0, column 1
  vertical[8] = 400;    // row 1, column 0
  Block h = toStorage(horizontal), v = toStorage(vertical);
  inverseDct(h.data());
  inverseDct(v.data());
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(h[r * 8 + k], h[k]) << r << "," << k;
      EXPECT_EQ(v[r * 8 + k], v[r * 8]) << r << "," << k;
      EXPECT_EQ(h[r * 8 + k], v[k * 8 + r]) << "transposed " << r << "," << k;
    }
  }
  EXPECT_GT(h[0], 0);
  EXPECT_LT(h[7], 0);
}

TEST(IpuIdctStore, IntraClampsAndPlacesRowsAtTheStride) {
  struct Case {
    int dc;
    u8 sample;
  } cases[] = {{1024, 128}, {64, 8}, {-64, 0}, {2047, 255}, {0, 0}, {2040, 255}, {2036, 255}, {2028, 254}};
  for (const Case& c : cases) {
    Block b{};
    b[0] = static_cast<s16>(c.dc);
    u8 dest[8 * 24];
    std::memset(dest, 0xEE, sizeof dest);
    idctStoreIntra(b.data(), dest + 4, 24);
    for (int r = 0; r < 8; ++r) {
      for (int k = 0; k < 24; ++k) {
        const bool inside = k >= 4 && k < 12;
        EXPECT_EQ(dest[r * 24 + k], inside ? c.sample : 0xEE) << c.dc << " at " << r << "," << k;
      }
    }
    for (s16 v : b) EXPECT_EQ(v, 0);
  }
}

TEST(IpuIdctStore, NonIntraKeepsSignedResults) {
  struct Case {
    int dc;
    s16 sample;
  } cases[] = {{-64, -8}, {64, 8}, {2047, 256}, {-2048, -256}, {0, 0}};
  for (const Case& c : cases) {
    Block b{};
    b[0] = static_cast<s16>(c.dc);
    s16 dest[8 * 16];
    std::fill(std::begin(dest), std::end(dest), s16(0x7777));
    idctStoreNonIntra(b.data(), dest + 8, 16);
    for (int r = 0; r < 8; ++r) {
      for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(dest[r * 16 + k], k >= 8 ? c.sample : s16(0x7777)) << c.dc << " at " << r << "," << k;
      }
    }
    for (s16 v : b) EXPECT_EQ(v, 0);
  }
}

// A block with AC terms: the store writes exactly what the transform gives,
// clamped for intra blocks.
TEST(IpuIdctStore, StoresTheTransform) {
  std::array<int, 64> natural{};
  natural[0] = 1024;
  natural[1] = -900;
  natural[9] = 700;
  natural[18] = -300;
  Block reference = toStorage(natural);
  inverseDct(reference.data());
  Block intra = toStorage(natural), nonIntra = toStorage(natural);
  u8 bytes[64];
  s16 words[64];
  idctStoreIntra(intra.data(), bytes, 8);
  idctStoreNonIntra(nonIntra.data(), words, 8);
  int clamped = 0;
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(words[i], reference[i]);
    EXPECT_EQ(bytes[i], std::clamp<int>(reference[i], 0, 255));
    clamped += reference[i] < 0 || reference[i] > 255;
  }
  EXPECT_GT(clamped, 0) << "the case should reach the clamp";
}

}  // namespace
