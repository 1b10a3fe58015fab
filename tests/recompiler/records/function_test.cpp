#include "records/function.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

TEST(FunctionOrder, PlaceholderNames) {
  struct Row {
    const char* name;
    bool placeholder;
  };
  const Row rows[] = {
      {"sub_", true},    {"sub_00100000", true}, {"FUN_00100000", true}, {"LAB_x", true},  {"DAT_1", true},
      {"", false},       {"sub", false},         {"Sub_1", false},       {"sub-1", false}, {"main", false},
      {"_sub_1", false}, {"FUNC_1", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isPlaceholderName(std::string(row.name)), row.placeholder) << row.name;
    EXPECT_EQ(isPlaceholderName(Function{row.name, 0x100, 0}), row.placeholder) << row.name;
  }
}

// Start first; at one start a real name before a placeholder, then the
// larger end, then the name byte by byte with a prefix first.
TEST(FunctionOrder, MapOrder) {
  const std::vector<Function> ordered = {
      {"zeta", 0x100, 0x104},
      {"alpha", 0x104, 0x140},
      {"beta", 0x104, 0x140},
      {"beta2", 0x104, 0x140},
      {"Zulu", 0x104, 0x120},  // upper case sorts before lower case bytes
      {"zulu", 0x104, 0x120},
      {"", 0x104, 0x110},  // the empty name is not a placeholder
      {"sub_00000104", 0x104, 0x200},
      {"sub_00000104", 0x104, 0},
      {"\xC3\xA9t\xC3\xA9", 0x108, 0x10C},  // bytes above 0x7F sort after ASCII
      {"sub_0000010C", 0x10C, 0},
  };
  for (size_t i = 0; i < ordered.size(); ++i) {
    for (size_t j = 0; j < ordered.size(); ++j) {
      const bool want = i < j && (ordered[i].start != ordered[j].start || ordered[i].name != ordered[j].name ||
                                  ordered[i].end != ordered[j].end);
      EXPECT_EQ(compareFunctions(ordered[i], ordered[j]), want) << i << " before " << j;
    }
  }
  std::vector<Function> shuffled(ordered.rbegin(), ordered.rend());
  std::sort(shuffled.begin(), shuffled.end(), compareFunctions);
  for (size_t i = 0; i < ordered.size(); ++i) {
    EXPECT_EQ(shuffled[i].name, ordered[i].name) << i;
    EXPECT_EQ(shuffled[i].end, ordered[i].end) << i;
  }
}

TEST(FunctionOrder, DiscoveryOrderIgnoresNames) {
  const Function a{"alpha", 0x100, 0x140};
  const Function b{"beta", 0x100, 0x140};
  EXPECT_FALSE(precedesInDiscoveryOrder(a, b));
  EXPECT_FALSE(precedesInDiscoveryOrder(b, a));
  EXPECT_TRUE(precedesInDiscoveryOrder(Function{"x", 0x100, 0}, Function{"sub_1", 0x100, 0x200}));
  EXPECT_TRUE(precedesInDiscoveryOrder(Function{"sub_1", 0x100, 0x200}, Function{"sub_1", 0x100, 0x104}));
}

}  // namespace
