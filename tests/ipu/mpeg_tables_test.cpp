/*
 * Checks the scan tables, the storage index mapping and the quantiser scale against values typed
 * here, with no state shared between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "ipu/mpeg_tables.h"

namespace {

using namespace ipu;

TEST(IpuScanTables, BeginAsTheStorageOrderTranslatesTheStandardScans) {
  const u8 zigzag[16] = {0, 4, 32, 8, 36, 1, 5, 33, 12, 40, 16, 44, 9, 37, 2, 6};
  const u8 alternate[16] = {0, 32, 8, 40, 4, 36, 1, 33, 12, 44, 16, 48, 24, 56, 60, 28};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(kZigzagScan[i], zigzag[i]) << i;
    EXPECT_EQ(kAlternateScan[i], alternate[i]) << i;
  }
}

TEST(IpuScanTables, EachScanVisitsEveryCoefficientOnce) {
  for (const auto* scan : {&kZigzagScan, &kAlternateScan}) {
    // Sorted, a full permutation reads 0 to 63, so a repeated or absent index shows up as a
    // mismatch.
    std::array<u8, 64> sorted = *scan;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 64; ++i) EXPECT_EQ(sorted[i], i);
    EXPECT_EQ((*scan)[63], 63);  // both end at the highest frequencies
  }
}

// Storage index 8 p(r) + p(k): a row holds frequencies 0, 2, 4, 6, 1, 3, 5, 7.
TEST(IpuScanTables, StorageIndexOfNaturalPositions) {
  // For row 2, column 3, p(2) = 1 and p(3) = 5, giving 8 * 1 + 5 = 13.
  struct Case {
    int row, column, storage;
  } cases[] = {{0, 0, 0}, {0, 1, 4}, {0, 2, 1}, {0, 7, 7}, {1, 0, 32}, {2, 3, 13}, {7, 7, 63}, {6, 5, 30}};
  for (const Case& c : cases) EXPECT_EQ(storageIndex(c.row * 8 + c.column), c.storage);
}

TEST(IpuQuantiserScale, LinearAndNonLinearMapping) {
  // The non-linear scale steps by 1 up to code 8, by 2 up to 16, by 4 up to 24, then by 8, so the
  // cases sit on both sides of each change.
  struct Case {
    u32 code;
    int linear, nonLinear;
  } cases[] = {{1, 2, 1},    {8, 16, 8},   {9, 18, 10},  {15, 30, 22}, {16, 32, 24},
               {17, 34, 28}, {24, 48, 56}, {25, 50, 64}, {31, 62, 112}};
  for (const Case& c : cases) {
    EXPECT_EQ(quantiserScaleOf(c.code, false), c.linear) << c.code;
    EXPECT_EQ(quantiserScaleOf(c.code, true), c.nonLinear) << c.code;
  }
}

}  // namespace
