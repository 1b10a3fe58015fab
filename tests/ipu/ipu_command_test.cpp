// The command worker's frame: the dispatch, words that name no command,
// commands without a decoder in this build, and a resumable body stopped and
// resumed by each of the things that wake it.
#include <algorithm>
#include <string>
#include <vector>

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "tests/ipu/ipu_fixture.h"

namespace ipu_test {
namespace {

using namespace ipu;

bool busy(IpuTestHost& host) { return (host.read32(kCtrl) & kCtrlBusy) != 0; }

TEST_F(IpuCoreTest, WordsThatNameNoCommandEndWithAWarning) {
  for (u32 code = 10; code <= 15; ++code) {
    SetUp();
    const u32 word = code << 28 | 0x0FFFFFFF;
    host.write32(kCmd, word);
    EXPECT_FALSE(busy(host)) << code;
    EXPECT_EQ(host.ipuInterrupts(), 1) << code;
    ASSERT_EQ(host.logLines(1).size(), 1u);
    EXPECT_NE(host.logLines(1)[0].find("names no command"), std::string::npos);
    EXPECT_EQ(host.read32(kBp), 0u);  // nothing was consumed
  }
}

TEST_F(IpuCoreTest, BusySetByARawStoreEndsAtTheNextWorkerRun) {
  const RawStore cases[] = {
      {"64-bit CTRL write", kCtrl, 0x80000000, true},
      {"misaligned 32-bit write over CTRL's top byte", 0x10002013, 0x00000080, false},
  };
  for (const RawStore& c : cases) {
    for (u32 previous : {0xFFFFFFFFu, 0x00000000u, 0x93FF03FFu}) {  // none, BCLR, SETTH
      SetUp();
      if (previous != kNoCommand) host.write32(kCmd, previous);
      host.clearRecord();
      store(host, c);
      ASSERT_TRUE(busy(host)) << c.how;
      const std::vector<uint8_t> q = patternQuadwords(1);
      host.pushInput(q.data(), 1);  // a push while busy wakes the worker
      EXPECT_EQ(host.step(10), 1u);
      EXPECT_FALSE(busy(host)) << c.how;
      EXPECT_EQ(host.ipuInterrupts(), 1) << c.how;
      EXPECT_EQ(host.logLines(1).size(), 1u) << c.how;
    }
  }
}

// A small resumable command for the frame: copies kCopyCount quadwords from
// the bit reader into the output FIFO, reading each as two 64-bit halves.
constexpr s32 kCopyCount = 12;
u8 staged[16];
bool copyBody(State& s) {
  while (s.progress.index < kCopyCount) {
    while (s.progress.step[0] < 2) {
      if (!ipuBitsEnsure(s, 64)) return false;
      ipuBitsPeek64(s, staged + 8 * s.progress.step[0]);
      ipuBitsAdvance(s, 64);
      ++s.progress.step[0];
    }
    if (ipuOutputFifoWrite(s, staged, 1) == 0) {
      s.flags.waitingForOutput = true;
      return false;
    }
    s.progress.step[0] = 0;
    ++s.progress.index;
  }
  return true;
}

class IpuCommandFrameTest : public IpuCoreTest {
 protected:
  void SetUp() override {
    IpuCoreTest::SetUp();
    csc_ = replaceCommandBodyForTesting(kCsc, copyBody);
  }
  void TearDown() override { replaceCommandBodyForTesting(kCsc, csc_); }
  CommandBody csc_ = nullptr;
};

TEST_F(IpuCommandFrameTest, ABodyThatLacksInputWaitsBusyAndAPushResumesIt) {
  host.write32(kCmd, 0x70000000);
  EXPECT_TRUE(busy(host));
  EXPECT_TRUE(s.flags.waitingForInput);
  EXPECT_EQ(host.ipuInterrupts(), 0);
  EXPECT_EQ(host.step(10), 0u);  // nothing wakes it by itself
  const std::vector<uint8_t> in = patternQuadwords(1);
  host.pushInput(in.data(), 1);
  EXPECT_FALSE(s.flags.waitingForInput);
  EXPECT_EQ(host.step(1), 1u);
  EXPECT_EQ(s.clock.cycle, 4u);
  EXPECT_EQ(s.progress.index, 1);
  EXPECT_EQ(outputFifoQuadwords(s), 1u);
  EXPECT_TRUE(busy(host));
}

TEST_F(IpuCommandFrameTest, FeedAndDrainInAnySizesGiveTheSameOutput) {
  const std::vector<uint8_t> in = patternQuadwords(kCopyCount, 0x21);
  const uint32_t feeds[][4] = {{1, 1, 1, 1}, {8, 8, 8, 8}, {3, 5, 2, 7}, {7, 1, 4, 2}};
  const uint32_t drains[][4] = {{1, 1, 1, 1}, {8, 8, 8, 8}, {2, 6, 1, 3}, {5, 2, 8, 1}};
  for (const auto& feed : feeds) {
    for (const auto& drainSizes : drains) {
      SetUp();
      host.write32(kCmd, 0x70000000);
      std::vector<uint8_t> out;
      uint32_t fed = 0;
      for (int round = 0; round < 200 && busy(host); ++round) {
        const uint32_t want = std::min<uint32_t>(feed[round % 4], kCopyCount - fed);
        fed += host.pushInput(in.data() + 16 * fed, want);
        host.drain();
        std::vector<uint8_t> got(16 * 8);
        const uint32_t n = host.popOutput(got.data(), drainSizes[round % 4]);
        out.insert(out.end(), got.begin(), got.begin() + 16 * n);
        host.drain();
      }
      std::vector<uint8_t> rest(16 * 8);
      const uint32_t n = host.popOutput(rest.data(), 8);
      out.insert(out.end(), rest.begin(), rest.begin() + 16 * n);
      EXPECT_FALSE(busy(host));
      EXPECT_EQ(out, in);
      EXPECT_EQ(host.ipuInterrupts(), 1);
    }
  }
}

TEST_F(IpuCommandFrameTest, TheChannelsFeedAndDrainTheCommandThroughMemory) {
  const std::vector<uint8_t> in = patternQuadwords(kCopyCount, 0x55);
  host.putBytes(0x10000, in);
  host.write32(kCh4 + kMadr, 0x10000);
  host.write32(kCh4 + kQwc, kCopyCount);
  host.write32(kCh4 + kChcr, 0x100);  // parks: after the hard reset the FIFO asks for nothing
  host.write32(kCh3 + kMadr, 0x20000);
  host.write32(kCh3 + kQwc, kCopyCount);
  host.write32(kCh3 + kChcr, 0x100);
  host.write32(kCmd, 0x70000000);  // the bit reader's first refill wakes channel 4
  host.drain();
  EXPECT_FALSE(busy(host));
  EXPECT_EQ(host.bytesAt(0x20000, 16 * kCopyCount), in);
  EXPECT_EQ(host.ipuInterrupts(), 1);
  std::vector<uint32_t> channels = host.dmaInterrupts();
  std::sort(channels.begin(), channels.end());
  EXPECT_EQ(channels, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(host.read32(kCh3 + kChcr) & 0x100, 0u);
  EXPECT_EQ(host.read32(kCh4 + kChcr) & 0x100, 0u);
}

TEST_F(IpuCommandFrameTest, ANewCommandAbandonsTheOneInProgress) {
  const std::vector<uint8_t> in = patternQuadwords(2);
  host.pushInput(in.data(), 2);  // two quadwords copied, then input runs out
  host.write32(kCmd, 0x70000000);
  ASSERT_EQ(s.progress.index, 2);
  host.write32(kCmd, 0x93FF03FF);  // SETTH ends in its write
  EXPECT_EQ(s.progress.index, 0);
  EXPECT_EQ(s.progress.command, 0x93FF03FFu);
  EXPECT_FALSE(busy(host));
  const std::vector<uint8_t> more = patternQuadwords(1);
  host.pushInput(more.data(), 1);
  EXPECT_EQ(host.step(10), 0u);  // nothing is busy, nothing to wake
}

}  // namespace
}  // namespace ipu_test
