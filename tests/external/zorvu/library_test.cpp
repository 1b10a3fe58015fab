// The built library as the host sees it: linked by name, reached only
// through its exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "external/zorvu/shim/zorbridge.h"

namespace {

TEST(ZorvuLibraryTest, LoadsAndGivesItsVersionAndFourMemories) {
  EXPECT_EQ(zorb_abi_version(), 1u);
  uint8_t* const memories[] = {zorb_vu0_code_mem(), zorb_vu0_data_mem(), zorb_vu_code_mem(),
                               zorb_vu_data_mem()};
  const uint32_t sizes[] = {0x1000, 0x1000, 0x4000, 0x4000};
  // One page-aligned block, the memories back to back in this order.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(memories[0]) % 4096, 0u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(memories[i], memories[i - 1] + sizes[i - 1]);
  for (int i = 0; i < 4; ++i) {
    memories[i][0] = static_cast<uint8_t>(0xA0 + i);
    memories[i][sizes[i] - 1] = static_cast<uint8_t>(0xB0 + i);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(memories[i][0], 0xA0 + i);
    EXPECT_EQ(memories[i][sizes[i] - 1], 0xB0 + i);
  }
}

TEST(ZorvuLibraryTest, RunExportsAnswerZeroBeforeInit) {
  EXPECT_EQ(zorb_vu_execute(0, 100), 0u);
  EXPECT_EQ(zorb_vu_continue(100), 0u);
  EXPECT_EQ(zorb_vu_running(), 0);
  EXPECT_EQ(zorb_vu_vpu_stat(), 0u);
}

}  // namespace
