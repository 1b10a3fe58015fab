// The IPU's environment: event order and delays, channel control writes,
// the DMAC switch, host drain, translation sizes, the log and the IDEC
// quantiser option.
#include <string>
#include <vector>

#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/shim_events.h"
#include "ipu/shim_host_calls.h"
#include "tests/ipu/ipu_fixture.h"

namespace ipu_test {
namespace {

using namespace ipu;

// Each handler leaves its own mark: an idle channel 3 or 4 ends with its DMA
// interrupt, and the worker ends a busy non-command with the IPU interrupt.
std::vector<std::string> interruptsInOrder(const IpuTestHost& host) {
  std::vector<std::string> marks;
  for (const HostEvent& e : host.events) {
    if (e.kind == HostEvent::IpuInterrupt) marks.push_back("ipu");
    if (e.kind == HostEvent::DmaInterrupt) marks.push_back("dma" + std::to_string(e.value));
  }
  return marks;
}

void makeWorkerBusyWithNothing(State& s) {
  s.registers.ctrl.lo |= kCtrlBusy;
  s.progress.command = 0xA0000000;
}

struct TieCase {
  std::vector<std::pair<u32, s32>> schedule;  // in this order
  std::vector<std::string> expected;
  u64 lastDue;
};

TEST_F(IpuCoreTest, DueEventsRunEarliestFirstAndTiesGoToTheEarlierListEntry) {
  const TieCase cases[] = {
      {{{IpuProcess, 10}, {Ipu0Dma, 10}}, {"dma3", "ipu"}, 10},
      {{{IpuProcess, 10}, {Ipu1Dma, 10}}, {"dma4", "ipu"}, 10},
      {{{Ipu1Dma, 10}, {Ipu0Dma, 10}}, {"dma3", "dma4"}, 10},
      {{{Ipu0Dma, 12}, {IpuProcess, 10}}, {"ipu", "dma3"}, 12},
      {{{Ipu1Dma, 30}, {Ipu0Dma, 20}, {IpuProcess, 20}}, {"dma3", "ipu", "dma4"}, 30},
  };
  for (const TieCase& c : cases) {
    SetUp();
    makeWorkerBusyWithNothing(s);
    for (const auto& [event, delay] : c.schedule) ipuScheduleEvent(s, event, delay);
    for (size_t n = 0; n < c.schedule.size(); ++n) EXPECT_EQ(host.step(1), 1u);
    EXPECT_EQ(interruptsInOrder(host), c.expected);
    EXPECT_EQ(s.clock.cycle, c.lastDue);
    EXPECT_EQ(host.step(1), 0u);
  }
}

TEST_F(IpuCoreTest, ShortDelaysBecomeImmediateOnlyInsideAHandlerOfAnUnstalledEvent) {
  struct Case {
    bool inDispatch;
    bool stalled;
    s32 cycles;
    u32 delay;
  };
  const Case cases[] = {
      {true, false, 2, 0},  {true, false, 3, 0}, {true, false, 4, 4},
      {false, false, 2, 2}, {true, true, 2, 2},  {false, true, 0, 0},
  };
  for (const Case& c : cases) {
    s.shim.inDispatch = c.inDispatch;
    setEventStall(s, IpuProcess, c.stalled);
    ipuScheduleEvent(s, IpuProcess, c.cycles);
    EXPECT_EQ(s.clock.eventDelay[IpuProcess], c.delay)
        << "in dispatch " << c.inDispatch << ", stalled " << c.stalled << ", " << c.cycles;
    EXPECT_TRUE(eventPending(s, IpuProcess));
  }
  s.shim.inDispatch = false;
}

TEST_F(IpuCoreTest, SchedulingAPendingEventAgainRestartsItFromNow) {
  ipuScheduleEvent(s, Ipu1Dma, 100);
  ipuScheduleEvent(s, Ipu0Dma, 10);
  EXPECT_EQ(host.step(1), 1u);  // channel 3 at cycle 10
  ipuScheduleEvent(s, Ipu1Dma, 100);
  EXPECT_EQ(host.step(1), 1u);
  EXPECT_EQ(s.clock.cycle, 110u);
}

// A running channel 4: normal mode, two quadwords moved, its end due.
void startChannel4WithPendingEnd(IpuTestHost& host) {
  host.write32(kCmd, 0x00000000);  // BCLR: the FIFO asks for data
  host.write32(kCh4 + kMadr, 0x1000);
  host.write32(kCh4 + kQwc, 2);
  host.write32(kCh4 + kChcr, 0x100);
}

TEST_F(IpuCoreTest, ChcrWritesToARunningChannelOnlyStopIt) {
  startChannel4WithPendingEnd(host);
  ASSERT_TRUE(eventPending(s, Ipu1Dma));
  host.write32(kCh4 + kChcr, 0x1C4);  // another start: ignored entirely
  EXPECT_EQ(host.read32(kCh4 + kChcr), 0x100u);
  EXPECT_TRUE(eventPending(s, Ipu1Dma));
  host.write32(kCh4 + kChcr, 0x0C);  // STR clear: only STR goes
  EXPECT_EQ(host.read32(kCh4 + kChcr), 0x000u);
  EXPECT_FALSE(eventPending(s, Ipu1Dma));
  EXPECT_EQ(host.step(10), 0u);
  EXPECT_TRUE(host.dmaInterrupts().empty());
}

TEST_F(IpuCoreTest, ChcrModeThreeBecomesSourceChain) {
  host.write32(kCh4 + kChcr, 0x0000008C);
  EXPECT_EQ(host.read32(kCh4 + kChcr), 0x00000084u);
}

TEST_F(IpuCoreTest, ADeferredNormalStartWithQwcZeroHoldsTheUnsetCountButReadsZero) {
  host.setDmacEnabled(false);
  host.write32(kCh3 + kChcr, 0x100);
  EXPECT_EQ(s.ipu0Dma.qwc.value, 0x10000u);
  EXPECT_EQ(host.read32(kCh3 + kQwc), 0u);
  EXPECT_EQ(s.shim.pendingStart, 1u << 3);
  EXPECT_TRUE(host.dmaInterrupts().empty());
}

TEST_F(IpuCoreTest, EnablingTheDmacStartsDeferredChannelsThreeBeforeFour) {
  host.setDmacEnabled(false);
  host.failTranslation = [](uint32_t, bool) { return true; };
  host.write32(kCh4 + kTadr, 0x2000);
  host.write32(kCmd, 0x00000000);     // BCLR: channel 4 will want data at once
  host.write32(kCh4 + kChcr, 0x104);  // chain, QWC 0: reads a tag first
  host.write32(kCh3 + kChcr, 0x100);  // normal, QWC 0, nothing to move
  host.clearRecord();
  EXPECT_EQ(host.step(10), 0u);
  host.setDmacEnabled(true);
  // Channel 3 ends at once; then channel 4's tag read fails.
  EXPECT_EQ(host.dmaInterrupts(), (std::vector<uint32_t>{3, 15}));
  EXPECT_EQ(s.shim.pendingStart, 0u);
}

TEST_F(IpuCoreTest, AChannelStoppedWhileDeferredIsNotStarted) {
  host.setDmacEnabled(false);
  host.write32(kCh3 + kChcr, 0x100);
  host.write32(kCh3 + kChcr, 0x000);
  host.setDmacEnabled(true);
  EXPECT_TRUE(host.dmaInterrupts().empty());
  EXPECT_EQ(host.read32(kCh3 + kChcr), 0u);
}

TEST_F(IpuCoreTest, ReEnablingTheDmacWithNothingDeferredStartsNothing) {
  host.setDmacEnabled(false);
  host.setDmacEnabled(true);
  host.setDmacEnabled(true);
  EXPECT_TRUE(host.events.empty());
  EXPECT_TRUE(host.translations.empty());
}

TEST_F(IpuCoreTest, StepRunsNothingWhileTheDmacIsOff) {
  host.write32(kCmd, 0x20000000);  // BDEC: the worker is due in 64 cycles
  host.setDmacEnabled(false);
  EXPECT_EQ(host.step(10), 0u);
  EXPECT_EQ(s.clock.cycle, 0u);
  host.setDmacEnabled(true);
  EXPECT_EQ(host.step(10), 1u);
  EXPECT_EQ(s.clock.cycle, 64u);
}

TEST_F(IpuHostDrainTest, EachOutputWriteCostsOneInvisibleChannelThreeEvent) {
  EXPECT_EQ(s.ipu0Dma.chcr.value & 0x10C, 0x100u);
  EXPECT_EQ(s.ipu0Dma.qwc.value, 0xFFFFu);
  const std::vector<uint8_t> data = patternQuadwords(2);
  EXPECT_EQ(ipuOutputFifoWrite(s, data.data(), 2), 2u);
  EXPECT_EQ(host.step(10), 1u);
  EXPECT_EQ(s.ipu0Dma.chcr.value & 0x100, 0x100u);
  EXPECT_EQ(s.ipu0Dma.qwc.value, 0xFFFFu);
  EXPECT_TRUE(host.events.empty());
  EXPECT_TRUE(host.translations.empty());
  std::vector<uint8_t> out(32);
  EXPECT_EQ(host.popOutput(out.data(), 4), 2u);
  EXPECT_EQ(out, data);
}

TEST_F(IpuCoreTest, TranslationsAskForExactlyWhatTheStepMayTouch) {
  struct Case {
    bool write;
    bool atChannelAddress;  // the address is the channel's MADR
    u32 qwc;
    u32 bytes;
  };
  const Case cases[] = {
      {true, true, 0, 16},  {true, true, 5, 80},  {true, true, 100, 128},      {true, false, 5, 16},
      {false, true, 0, 16}, {false, true, 3, 48}, {false, true, 0x10000, 128}, {false, false, 3, 16},
  };
  s.ipu0Dma.madr.value = 0x4000;
  s.ipu1Dma.madr.value = 0x8000;
  for (const Case& c : cases) {
    s.ipu0Dma.qwc.value = s.ipu1Dma.qwc.value = c.qwc;
    const u32 address = c.atChannelAddress ? (c.write ? 0x4000u : 0x8000u) : 0x6000u;
    host.translations.clear();
    EXPECT_NE(translateDmaAddress(s, address, c.write), nullptr);
    ASSERT_EQ(host.translations.size(), 1u);
    EXPECT_EQ(host.translations[0].bytes, c.bytes) << c.write << " " << c.qwc;
    EXPECT_EQ(host.translations[0].write, c.write);
  }
}

TEST_F(IpuCoreTest, WithoutATranslationCallbackEveryTranslationFails) {
  zorb_ipu_host bare{};
  ASSERT_EQ(zorb_ipu_init(&bare), 1);
  EXPECT_EQ(translateDmaAddress(s, 0x1000, false), nullptr);
  ipuLogError(s, "nobody listens");  // a null log callback is skipped
}

TEST_F(IpuCoreTest, LogLinesAreFormattedAndCutAtTheBufferSize) {
  const std::string longText(2000, 'x');
  ipuLogWarning(s, "%s BUSERR %x", "IPU1", 0x2Au);
  ipuLogInfo(s, "%s", longText.c_str());
  ASSERT_EQ(host.logLines(1), std::vector<std::string>{"IPU1 BUSERR 2a"});
  ASSERT_EQ(host.logLines(0).size(), 1u);
  EXPECT_EQ(host.logLines(0)[0], std::string(1023, 'x'));
}

TEST_F(IpuCoreTest, IdecQuantiserScaleFollowsTheHostOption) {
  struct Case {
    bool fix;
    bool qst;
    u32 qsc;
    s32 scale;
  };
  // Non-linear scales from MPEG-2 video's table of quantiser_scale.
  const Case cases[] = {
      {false, false, 5, 5}, {false, true, 31, 31}, {true, false, 5, 10}, {true, false, 31, 62}, {true, true, 5, 5},
      {true, true, 9, 10},  {true, true, 17, 28},  {true, true, 25, 64}, {true, true, 31, 112},
  };
  for (const Case& c : cases) {
    freshExportState();
    ASSERT_EQ(host.init(false, c.fix), 1);
    host.write32(kCtrl, c.qst ? 0x00400000 : 0);
    host.write32(kCmd, 0x10000000 | (c.qsc << 16));
    EXPECT_EQ(s.decoder.quantiserScale, c.scale) << c.fix << " " << c.qst << " " << c.qsc;
  }
}

TEST_F(IpuCoreTest, BdecMapsItsQuantiserScaleWhateverTheHostOption) {
  for (bool fix : {false, true}) {
    freshExportState();
    ASSERT_EQ(host.init(false, fix), 1);
    host.write32(kCtrl, 0x00400000);
    host.write64(kCmd, 0x20000000u | (31u << 16));
    EXPECT_EQ(s.decoder.quantiserScale, 112);
    host.write32(kCtrl, 0);
    host.write32(kCmd, 0x20000000u | (31u << 16));
    EXPECT_EQ(s.decoder.quantiserScale, 62);
  }
}

}  // namespace
}  // namespace ipu_test
