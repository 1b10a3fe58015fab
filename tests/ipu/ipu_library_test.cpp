// The built library as the host sees it: linked by name, the host record
// crossing the boundary, callbacks coming back with the host's pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "external/zorvu/shim/zorbridge.h"

namespace {

struct Record {
  int interrupts = 0;
  std::vector<uint32_t> dma;
  std::vector<std::string> logs;
  std::vector<uint32_t> translationBytes;
};

void onInterrupt(void* user) { ++static_cast<Record*>(user)->interrupts; }
void onDma(void* user, uint32_t channel) { static_cast<Record*>(user)->dma.push_back(channel); }
void* onTranslate(void* user, uint32_t, uint32_t bytes, uint32_t) {
  static_cast<Record*>(user)->translationBytes.push_back(bytes);
  return nullptr;
}
void onLog(void* user, uint32_t level, const char* text) {
  static_cast<Record*>(user)->logs.push_back(std::to_string(level) + " " + text);
}

TEST(IpuLibraryTest, CallbacksComeBackThroughTheHostRecord) {
  Record record;
  zorb_ipu_host host{&record, onInterrupt, onDma, onTranslate, onLog, 0, 1};
  ASSERT_EQ(zorb_ipu_init(&host), 1);
  zorb_ipu_write32(0x10002000, 0x93FF03FF);  // SETTH
  EXPECT_EQ(record.interrupts, 1);
  zorb_ipu_write32(0x10002000, 0x00000000);  // BCLR
  zorb_ipu_write32(0x1000B430, 0x1000);      // TADR
  zorb_ipu_write32(0x1000B400, 0x104);       // chain start: the tag cannot be read
  EXPECT_EQ(record.dma, std::vector<uint32_t>{15});
  EXPECT_EQ(record.logs, std::vector<std::string>{"2 IPU1 BUSERR"});
  EXPECT_EQ(record.translationBytes, std::vector<uint32_t>{16});
  EXPECT_EQ(zorb_ipu_read32(0x1000B400), 0x104u);
}

}  // namespace
