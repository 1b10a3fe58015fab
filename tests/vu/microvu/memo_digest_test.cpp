// The AES round and the state memo's digest: the table-driven round against
// FIPS-197 and against the processor's AESENC, and both digests alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "vu/microvu/aes_round.h"
#include "vu/microvu/memo_digest.h"

namespace {

AesBlock blockFromHex(const char* hex) {
  AesBlock b{};
  for (int i = 0; i < 16; ++i) {
    unsigned v = 0;
    std::sscanf(hex + 2 * i, "%2x", &v);
    b[i] = static_cast<u8>(v);
  }
  return b;
}

AesBlock randomBlock(std::mt19937_64& rng) {
  AesBlock b;
  for (u8& v : b) v = static_cast<u8>(rng());
  return b;
}

// FIPS-197 appendix B, round 1: the state at the start of round 1 and the
// round key of round 1 give the state at the start of round 2.
TEST(AesRoundTest, FipsAppendixBRoundOne) {
  const AesBlock start = blockFromHex("193de3bea0f4e22b9ac68d2ae9f84808");
  const AesBlock key = blockFromHex("a0fafe1788542cb123a339392a6c7605");
  const AesBlock next = blockFromHex("a49c7ff2689f352b6b5bea43026a5049");
  EXPECT_EQ(aesEncRoundSoftware(start, key), next);
  if (hostHasAesRoundInstruction()) EXPECT_EQ(aesEncRoundHardware(start, key), next);
}

TEST(AesRoundTest, SoftwareRoundEqualsTheInstructionOnRandomBlocks) {
  if (!hostHasAesRoundInstruction()) GTEST_SKIP() << "this processor has no AES-NI";
  std::mt19937_64 rng(0x5EED);
  for (int n = 0; n < 20000; ++n) {
    const AesBlock s = randomBlock(rng);
    const AesBlock k = randomBlock(rng);
    ASSERT_EQ(aesEncRoundSoftware(s, k), aesEncRoundHardware(s, k)) << "case " << n;
  }
}

std::vector<u8> randomImage(std::mt19937_64& rng) {
  std::vector<u8> image(kMemoImageBytes);
  for (u8& v : image) v = static_cast<u8>(rng());
  return image;
}

TEST(MemoDigestTest, SoftwareAndHardwareDigestsAgree) {
  std::mt19937_64 rng(42);
  std::vector<std::vector<u8>> images = {std::vector<u8>(kMemoImageBytes, 0)};
  for (int n = 0; n < 8; ++n) images.push_back(randomImage(rng));
  for (const auto& image : images) {
    const MemoKey soft = memoDigestSoftware(image.data());
    if (hostHasAesRoundInstruction()) EXPECT_EQ(soft, memoDigestHardware(image.data()));
    setMemoDigestPathForTesting(MemoDigestPath::Software);
    EXPECT_EQ(memoDigest(image.data()), soft);
    setMemoDigestPathForTesting(MemoDigestPath::Automatic);
    EXPECT_EQ(memoDigest(image.data()), soft);
  }
}

// Every byte of the image feeds the digest: one flipped bit in any lane,
// any round, changes it.
TEST(MemoDigestTest, OneBitAnywhereChangesTheDigest) {
  std::mt19937_64 rng(7);
  const std::vector<u8> base = randomImage(rng);
  const MemoKey baseKey = memoDigest(base.data());
  for (size_t offset : {size_t{0}, size_t{15}, size_t{16}, size_t{127}, size_t{128}, size_t{0x2000 + 77},
                        kMemoImageBytes - 16, kMemoImageBytes - 1}) {
    std::vector<u8> changed = base;
    changed[offset] ^= 0x10;
    const MemoKey key = memoDigest(changed.data());
    EXPECT_NE(key, baseKey) << "offset " << offset;
    EXPECT_EQ(key, memoDigestSoftware(changed.data()));
  }
}

// Hexadecimal digit n (1-based) of pi's fractional part by the
// Bailey-Borwein-Plouffe digit extraction.
double bbpSeries(int j, int d) {
  double sum = 0;
  for (int k = 0; k <= d; ++k) {
    const double denominator = 8.0 * k + j;
    double power = 1;  // 16^(d-k) mod denominator
    double base = 16;
    for (int e = d - k; e > 0; e >>= 1) {
      if (e & 1) power = std::fmod(power * base, denominator);
      base = std::fmod(base * base, denominator);
    }
    sum = std::fmod(sum + power / denominator, 1.0);
  }
  for (int k = d + 1; k <= d + 20; ++k) sum += std::pow(16.0, d - k) / (8.0 * k + j);
  return sum;
}

int piHexDigit(int n) {
  const int d = n - 1;
  double x = 4 * bbpSeries(1, d) - 2 * bbpSeries(4, d) - bbpSeries(5, d) - bbpSeries(6, d);
  x -= std::floor(x);
  return static_cast<int>(x * 16);
}

TEST(MemoDigestTest, LaneSeedsAreTheHexDigitsOfPi) {
  for (int lane = 0; lane < 8; ++lane) {
    u64 hi = 0;
    u64 lo = 0;
    for (int i = 0; i < 16; ++i) hi = hi << 4 | piHexDigit(32 * lane + 1 + i);
    for (int i = 0; i < 16; ++i) lo = lo << 4 | piHexDigit(32 * lane + 17 + i);
    EXPECT_EQ(kMemoLaneSeeds[lane].hi, hi) << "lane " << lane;
    EXPECT_EQ(kMemoLaneSeeds[lane].lo, lo) << "lane " << lane;
  }
}

}  // namespace
