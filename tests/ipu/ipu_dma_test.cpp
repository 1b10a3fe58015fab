// Channels 3 and 4: blocks and source chains, pacing by the FIFOs, their
// ends and interrupts, and what happens when memory cannot be reached.
#include <functional>
#include <string>
#include <vector>

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_dma.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "ipu/shim_channel_control.h"
#include "ipu/shim_events.h"
#include "tests/ipu/ipu_fixture.h"

namespace ipu_test {
namespace {

using namespace ipu;

// Reads one quadword through the bit reader, as a decoder would.
bool readQuadword(State& s, std::vector<uint8_t>& out) {
  // Returning false here leaves out untouched, because the quadword is appended only after both
  // halves have been read.
  if (!ipuBitsEnsure(s, 64)) return false;
  u8 q[16];
  ipuBitsPeek64(s, q);
  ipuBitsAdvance(s, 64);
  if (!ipuBitsEnsure(s, 64)) return false;  // the second half is in the same slot
  ipuBitsPeek64(s, q + 8);
  ipuBitsAdvance(s, 64);
  out.insert(out.end(), q, q + 16);
  return true;
}

// Runs channel 4 to its end, reading everything it brings: step events,
// read what has arrived, repeat. Returns the bytes read.
std::vector<uint8_t> consumeChannel4(IpuTestHost& host, State& s, int cap = 500) {
  std::vector<uint8_t> got;
  for (int round = 0; round < cap; ++round) {
    // Reading comes before stepping because it frees room in the FIFO, and that is what wakes a
    // parked channel; the step then brings the next data.
    while (readQuadword(s, got)) {}
    // No event and a clear start bit together mean the channel has ended. If it stays started with
    // nothing pending, the loop runs on until cap, so a channel that hangs shows up as missing
    // data and not as an endless test.
    if (host.step(1) == 0 && !(s.ipu1Dma.chcr.value & kChcrStr)) break;
  }
  // Needed when cap ends the loop, since the last step may have brought data that has not been
  // read.
  while (readQuadword(s, got)) {}
  return got;
}

// CHCR must be written last: its start bit sets the channel going within the write, with whatever
// MADR, QWC and TADR hold by then.
void startChannel4(IpuTestHost& host, u32 chcr, u32 madr, u32 qwc, u32 tadr = 0) {
  host.write32(kCh4 + kMadr, madr);
  host.write32(kCh4 + kQwc, qwc);
  host.write32(kCh4 + kTadr, tadr);
  host.write32(kCh4 + kChcr, chcr);
}

// The FIFO takes 8 of the 20 quadwords within the CHCR write, so QWC drops to 12 and one
// translation covers 8 x 16 = 128 bytes. The channel then parks, and the marker in its delay is
// not a pending event. Seven reads leave one quadword in the FIFO, which turns the marker into a
// real delay of min(12, 8) = 8 cycles.
TEST_F(IpuCoreTest, Channel4NormalBlockMovesEightParksAndIsWokenByTheReader) {
  const std::vector<uint8_t> data = patternQuadwords(20, 0x11);
  host.putBytes(0x40000, data);
  host.write32(kCmd, 0x00000000);  // BCLR: the FIFO asks for data
  startChannel4(host, 0x100, 0x40000, 20);
  EXPECT_EQ(s.bits.ifc, 8u);
  EXPECT_EQ(s.clock.eventDelay[Ipu1Dma], kIpu1ParkMarker);
  EXPECT_EQ(host.read32(kCh4 + kQwc), 12u);
  ASSERT_EQ(host.translations.size(), 1u);
  EXPECT_EQ(host.translations[0].bytes, 128u);

  // Reading down to one quadword in the FIFO wakes it after min(QWC, 8).
  std::vector<uint8_t> got;
  for (int q = 0; q < 7; ++q) ASSERT_TRUE(readQuadword(s, got));
  EXPECT_TRUE(eventPending(s, Ipu1Dma));
  EXPECT_EQ(s.clock.eventDelay[Ipu1Dma], 8u);

  got = std::vector<uint8_t>(data.begin(), data.begin() + 16 * 7);
  const std::vector<uint8_t> rest = consumeChannel4(host, s);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, data);
  EXPECT_EQ(host.dmaInterrupts(), std::vector<uint32_t>{4});
  EXPECT_EQ(host.read32(kCh4 + kChcr), 0u);
  EXPECT_EQ(host.read32(kCh4 + kMadr), 0x40000u + 16 * 20);
  for (const Translation& t : host.translations) EXPECT_LE(t.bytes, 128u);
}

// The data is moved by the CHCR write itself, but the interrupt has to wait for a separate event.
// A host may thus see the data in the FIFO before it is told that the channel has ended.
TEST_F(IpuCoreTest, TheLastBlockOfChannel4EndsOneEventAfterItsStep) {
  host.putBytes(0x40000, patternQuadwords(3));
  host.write32(kCmd, 0x00000000);
  startChannel4(host, 0x100, 0x40000, 3);  // all of it fits: end due 2 x max(3, 4)
  EXPECT_EQ(s.clock.eventDelay[Ipu1Dma], 8u);
  EXPECT_TRUE(host.dmaInterrupts().empty());
  EXPECT_EQ(host.step(1), 1u);
  EXPECT_EQ(s.clock.cycle, 8u);
  EXPECT_EQ(host.dmaInterrupts(), std::vector<uint32_t>{4});
}

// No command has asked for input yet, so the channel stops before it touches memory, hence no
// translations. Being parked is not an event, so stepping finds nothing to run.
TEST_F(IpuCoreTest, Channel4StartedAfterTheHardResetParksAtOnce) {
  startChannel4(host, 0x100, 0x40000, 4);
  EXPECT_EQ(s.clock.eventDelay[Ipu1Dma], kIpu1ParkMarker);
  EXPECT_FALSE(eventPending(s, Ipu1Dma));
  EXPECT_TRUE(host.translations.empty());
  EXPECT_EQ(host.step(10), 0u);
}

// What one chain should deliver: tie sets the TIE bit in CHCR, expected is the data in the order
// it is read, and tadrAfter shows which tag the channel stopped at.
struct ChainCase {
  const char* name;
  bool tie;
  std::vector<uint8_t> expected;
  u32 tadrAfter;
};

// Three blocks of data and a few chains over them.
constexpr u32 kTags = 0x10000, kX = 0x20000, kY = 0x30000;

// Runs each chain from a fresh start and checks the data, the single end interrupt, the final TADR
// and that nothing was logged. The final TADR tells apart chains that end on a tag from those that
// end behind one.
TEST_F(IpuCoreTest, Channel4FollowsSourceChains) {
  const std::vector<uint8_t> x = patternQuadwords(1, 0xA0);
  const std::vector<uint8_t> y = patternQuadwords(2, 0xC0);
  const std::vector<uint8_t> inline2 = patternQuadwords(2, 0x10);
  const std::vector<uint8_t> inline1 = patternQuadwords(1, 0x50);
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Chain {
    ChainCase c;
    std::function<void(IpuTestHost&)> build;
  };
  const Chain chains[] = {
      {{"CNT then END", false, inline2, kTags + 48},
       [&](IpuTestHost& h) {
         // CNT data lies right behind its tag, so the next tag follows at 16 + 2 x 16 = 48. An END
         // tag does not advance TADR, which stays at kTags + 48.
         h.putTag(kTags, kCnt, 2, 0);
         h.putBytes(kTags + 16, inline2);
         h.putTag(kTags + 48, kEnd, 0, 0);
       }},
      {{"REF then REFE", false, join({x, y}), kTags + 32},
       [&](IpuTestHost& h) {
         // REF data lies elsewhere, so tags are packed 16 bytes apart. REFE moves its own data and
         // ends the chain with TADR already past it, at kTags + 32.
         h.putTag(kTags, kRef, 1, kX);
         h.putTag(kTags + 16, kRefe, 2, kY);
       }},
      {{"REF with IRQ under TIE", true, x, kTags + 16},
       [&](IpuTestHost& h) {
         // With TIE set, the tag's IRQ bit ends the chain after x. The END tag behind it is never
         // read, so inline1 must not arrive and TADR is left pointing at that unread tag.
         h.putTag(kTags, kRef, 1, kX, true);
         h.putTag(kTags + 16, kEnd, 1, 0);
         h.putBytes(kTags + 32, inline1);
       }},
      {{"REF with IRQ, TIE off", false, join({x, inline1}), kTags + 16},
       [&](IpuTestHost& h) {
         // The same tags as above, but with TIE off the IRQ bit has no effect and the END tag's
         // data follows. TADR is the same in both cases, so here only the data tells them apart.
         h.putTag(kTags, kRef, 1, kX, true);
         h.putTag(kTags + 16, kEnd, 1, 0);
         h.putBytes(kTags + 32, inline1);
       }},
      {{"NEXT to an END", false, join({inline1, y}), kY + 16 * 4},
       [&](IpuTestHost& h) {
         // NEXT moves the data behind its tag and then continues at the address in the tag. That
         // address lies 64 bytes into kY, clear of the 32 bytes of y placed at its start.
         h.putTag(kTags, kNext, 1, kY + 16 * 4);
         h.putBytes(kTags + 16, inline1);
         h.putTag(kY + 16 * 4, kEnd, 2, 0);
         h.putBytes(kY + 16 * 5, y);
       }},
      {{"CNT, CNT, END with data", false, join({inline2, x, inline1}), kTags + 80},
       [&](IpuTestHost& h) {
         // The layout alternates tags and data: a tag at 0 with data at 16-47, a tag at 48 with
         // data at 64-79, and the END tag at 80 with data at 96. TADR ends on the last tag even
         // though that tag carries data.
         h.putTag(kTags, kCnt, 2, 0);
         h.putBytes(kTags + 16, inline2);
         h.putTag(kTags + 48, kCnt, 1, 0);
         h.putBytes(kTags + 64, x);
         h.putTag(kTags + 80, kEnd, 1, 0);
         h.putBytes(kTags + 96, inline1);
       }},
  };
  for (const Chain& chain : chains) {
    SetUp();
    host.putBytes(kX, x);
    host.putBytes(kY, y);
    chain.build(host);
    host.write32(kCmd, 0x00000000);  // BCLR
    // 0x104 is the start bit plus chain mode, and 0x80 is TIE. MADR and QWC start at zero, so all
    // addresses and counts have to come from the tags.
    startChannel4(host, 0x104 | (chain.c.tie ? 0x80 : 0), 0, 0, kTags);
    EXPECT_EQ(consumeChannel4(host, s), chain.c.expected) << chain.c.name;
    EXPECT_EQ(host.dmaInterrupts(), std::vector<uint32_t>{4}) << chain.c.name;
    EXPECT_EQ(host.read32(kCh4 + kTadr), chain.c.tadrAfter) << chain.c.name;
    EXPECT_TRUE(host.logLines(1).empty()) << chain.c.name;
    EXPECT_TRUE(host.logLines(2).empty()) << chain.c.name;
  }
}

// After the CNT data the channel parks although its chain is not finished, because two quadwords
// are enough for the FIFO at that moment. The END tag is only read once the reader has made the
// FIFO ask again, and the interrupt takes one more event after that.
TEST_F(IpuCoreTest, ACntBlockParksAndTheEndTagEndsTheChainTenCyclesLater) {
  host.putTag(kTags, kCnt, 2, 0);
  host.putBytes(kTags + 16, patternQuadwords(2));
  host.putTag(kTags + 48, kEnd, 0, 0);
  host.write32(kCmd, 0x00000000);
  startChannel4(host, 0x104, 0, 0, kTags);
  EXPECT_EQ(host.read32(kCh4 + kTadr), kTags + 48);  // behind the data
  EXPECT_EQ(s.clock.eventDelay[Ipu1Dma], kIpu1ParkMarker);
  std::vector<uint8_t> got;
  ASSERT_TRUE(readQuadword(s, got));            // the FIFO now asks for more
  ASSERT_EQ(host.step(1), 1u);                  // reads END: nothing to move, ends the chain
  EXPECT_EQ(s.clock.eventDelay[Ipu1Dma], 10u);  // 2 x (4 + 1 tag)
  const u64 before = s.clock.cycle;
  ASSERT_EQ(host.step(1), 1u);
  EXPECT_EQ(s.clock.cycle, before + 10);
  EXPECT_EQ(host.dmaInterrupts(), std::vector<uint32_t>{4});
}

// Only the tag's address fails to translate. The error is reported as interrupt 15 instead of the
// channel's own 4, the start bit stays set, and no event is scheduled, so nothing tries the tag
// again by itself.
TEST_F(IpuCoreTest, AMissingTagIsABusErrorThatLeavesTheChannelStarted) {
  host.failTranslation = [](uint32_t address, bool) { return address == kTags; };
  host.write32(kCmd, 0x00000000);
  // Drops what BCLR recorded, so that the lists below hold only what starting the channel caused.
  host.clearRecord();
  startChannel4(host, 0x104, 0, 0, kTags);
  EXPECT_EQ(host.logLines(2), std::vector<std::string>{"IPU1 BUSERR"});
  EXPECT_EQ(host.dmaInterrupts(), std::vector<uint32_t>{15});
  EXPECT_EQ(host.read32(kCh4 + kChcr) & 0x100, 0x100u);
  EXPECT_EQ(host.step(10), 0u);
}

TEST_F(IpuCoreTest, FailingChannel4DataIsRetriedAndItsMessageThinsOut) {
  const std::vector<uint8_t> data = patternQuadwords(2);
  host.putBytes(0x40000, data);
  // The hook captures this flag by reference, so clearing it later lets the retry that is already
  // scheduled succeed without touching the channel.
  bool failing = true;
  host.failTranslation = [&](uint32_t, bool) { return failing; };
  host.write32(kCmd, 0x00000000);
  startChannel4(host, 0x100, 0x40000, 2);
  EXPECT_EQ(s.clock.eventDelay[Ipu1Dma], 8u);  // 2 x (4 + no tag)
  // The CHCR write was the first failure and these 99 steps add one each, making 100. Messages
  // come at powers of two, so 64 is the last one logged and the next would be at 128.
  for (int n = 1; n < 100; ++n) ASSERT_EQ(host.step(1), 1u);
  const std::vector<std::string> lines = host.logLines(2);
  ASSERT_EQ(lines.size(), 7u);  // failures 1, 2, 4, ... 64
  EXPECT_EQ(lines[0], "ipu1dma NULL!");
  EXPECT_EQ(lines[6], "ipu1dma NULL! (64 failures in a row)");
  failing = false;
  EXPECT_EQ(consumeChannel4(host, s), data);
  EXPECT_EQ(host.dmaInterrupts(), std::vector<uint32_t>{4});
  // A successful transfer resets the count, so separate failures are not added up as one row.
  EXPECT_EQ(s.ipu1Chain.nullStreak, 0u);
}

// 0x108 selects interleave mode, which logs a warning and schedules nothing. 0x144 is chain mode
// with the TTE bit, which logs its own message. SetUp in between gives the second half an empty
// log.
TEST_F(IpuCoreTest, Channel4WarnsAboutInterleaveModeAndTheTteBit) {
  host.write32(kCmd, 0x00000000);
  startChannel4(host, 0x108, 0x40000, 1);
  EXPECT_EQ(host.logLines(1), std::vector<std::string>{"IPU1 running when IPU1 DMA disabled! CHCR 108 QWC 1"});
  EXPECT_FALSE(eventPending(s, Ipu1Dma));

  SetUp();
  host.putTag(kTags, kEnd, 1, 0);
  host.write32(kCmd, 0x00000000);
  startChannel4(host, 0x144, 0, 0, kTags);
  EXPECT_EQ(host.logLines(1), std::vector<std::string>{"TTE?"});
}

// Output waiting in the FIFO, made by the core as a command body would.
void produceOutput(State& s, u32 n, u8 seed) {
  const std::vector<uint8_t> data = patternQuadwords(n, seed);
  // A failed ASSERT returns only from this helper, not from the calling test. It fails when the
  // FIFO has no room for all n quadwords.
  ASSERT_EQ(ipuOutputFifoWrite(s, data.data(), n), n);
}

// QWC limits the transfer: 4 of the 8 quadwords move within the CHCR write and MADR advances by 64
// bytes to 0x50040. The end comes 2 x 4 = 8 cycles later as an event of its own, and the other 4
// quadwords stay in the FIFO.
TEST_F(IpuCoreTest, Channel3WithQwc4AndEightQuadwordsOfOutput) {
  produceOutput(s, 8, 0x60);
  host.write32(kCh3 + kMadr, 0x50000);
  host.write32(kCh3 + kQwc, 4);
  host.write32(kCh3 + kChcr, 0x100);
  EXPECT_EQ(host.bytesAt(0x50000, 64), patternQuadwords(4, 0x60));
  EXPECT_EQ(outputFifoQuadwords(s), 4u);
  EXPECT_EQ(host.read32(kCh3 + kMadr), 0x50040u);
  EXPECT_EQ(s.clock.eventDelay[Ipu0Dma], 8u);
  ASSERT_EQ(host.translations.size(), 1u);
  EXPECT_EQ(host.translations[0].bytes, 64u);
  EXPECT_TRUE(host.translations[0].write);
  EXPECT_EQ(host.step(1), 1u);
  EXPECT_EQ(s.clock.cycle, 8u);
  EXPECT_EQ(host.dmaInterrupts(), std::vector<uint32_t>{3});
  EXPECT_EQ(host.read32(kCh3 + kChcr), 0u);
  EXPECT_EQ(outputFifoQuadwords(s), 4u);
}

// With nothing to move, the channel ends inside the CHCR write, with no step needed. QWC must
// still be 0 afterwards and not have wrapped.
TEST_F(IpuCoreTest, Channel3InNormalModeWithQwc0AndNoOutputEndsAtOnce) {
  host.write32(kCh3 + kChcr, 0x100);
  EXPECT_EQ(host.dmaInterrupts(), std::vector<uint32_t>{3});
  EXPECT_EQ(host.read32(kCh3 + kChcr), 0u);
  EXPECT_EQ(s.ipu0Dma.qwc.value, 0u);
}

// The channel starts with an empty FIFO and is woken by each write of output. It takes 6 quadwords
// and then 4 of the next 8, which uses up its QWC of 10 and leaves 4 behind.
TEST_F(IpuCoreTest, Channel3FollowsTheOutputAsItArrives) {
  host.write32(kCh3 + kMadr, 0x50000);
  host.write32(kCh3 + kQwc, 10);
  host.write32(kCh3 + kChcr, 0x100);  // nothing yet: it waits
  EXPECT_TRUE(host.dmaInterrupts().empty());
  produceOutput(s, 6, 0x00);
  EXPECT_EQ(host.step(1), 1u);  // one cycle later it moves the 6
  EXPECT_EQ(outputFifoQuadwords(s), 0u);
  produceOutput(s, 8, 0x60);
  host.drain();
  std::vector<uint8_t> expected = patternQuadwords(6, 0x00);
  const std::vector<uint8_t> second = patternQuadwords(4, 0x60);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(host.bytesAt(0x50000, 160), expected);
  EXPECT_EQ(outputFifoQuadwords(s), 4u);
  EXPECT_EQ(host.dmaInterrupts(), std::vector<uint32_t>{3});
}

// Only translations for writing fail. The FIFO and QWC must stay as they were, or output would be
// lost. Unlike channel 4, this channel schedules no retry, so stepping does nothing until the host
// starts it again.
TEST_F(IpuCoreTest, Channel3WithoutADestinationLogsAndWaitsWithTheOutputKept) {
  produceOutput(s, 8, 0x60);
  host.failTranslation = [](uint32_t, bool write) { return write; };
  host.write32(kCh3 + kMadr, 0x50000);
  host.write32(kCh3 + kQwc, 8);
  host.write32(kCh3 + kChcr, 0x100);
  EXPECT_EQ(host.logLines(2), std::vector<std::string>{"ipu0dma NULL!"});
  EXPECT_EQ(outputFifoQuadwords(s), 8u);
  EXPECT_EQ(host.read32(kCh3 + kQwc), 8u);
  EXPECT_EQ(host.read32(kCh3 + kChcr) & 0x100, 0x100u);
  EXPECT_EQ(host.step(10), 0u);
  EXPECT_TRUE(host.dmaInterrupts().empty());
  // The host stops and restarts it once memory is there.
  host.failTranslation = nullptr;
  host.write32(kCh3 + kChcr, 0);
  host.write32(kCh3 + kChcr, 0x100);
  host.drain();
  EXPECT_EQ(host.bytesAt(0x50000, 128), patternQuadwords(8, 0x60));
  EXPECT_EQ(host.dmaInterrupts(), std::vector<uint32_t>{3});
}

// Calls the channel's step directly while its start bit is clear. Besides warning, it must still
// release the worker, or a command waiting for room would hang. The delay is twice the 3 quadwords
// in the FIFO.
TEST_F(IpuCoreTest, Channel3StepWhileStoppedWarnsAndWakesAWaitingWorker) {
  produceOutput(s, 3, 0);
  s.registers.ctrl.lo |= kCtrlBusy;
  // Code 10 names no command, so the woken worker can end in one run without a real decoder behind
  // it.
  s.progress.command = 0xA0000000;
  s.flags.waitingForOutput = true;
  ipuDmaToMemory(s);
  EXPECT_EQ(host.logLines(1), std::vector<std::string>{"How??"});
  EXPECT_FALSE(s.flags.waitingForOutput);
  EXPECT_EQ(s.clock.eventDelay[IpuProcess], 6u);
}

// An empty FIFO means the channel depends on the worker for output. The worker therefore runs
// inside the CHCR write, and its interrupt is there without any step.
TEST_F(IpuCoreTest, Channel3FindingTheFifoEmptyRunsAWaitingWorkerAtOnce) {
  s.registers.ctrl.lo |= kCtrlBusy;
  s.progress.command = 0xA0000000;  // ends when it runs
  s.flags.waitingForOutput = true;
  host.write32(kCh3 + kQwc, 4);
  host.write32(kCh3 + kChcr, 0x100);
  EXPECT_EQ(host.ipuInterrupts(), 1);
  EXPECT_FALSE(s.flags.waitingForOutput);
}

// Draining 8 quadwords wakes the worker through an event after 2 x 8 = 16 cycles, not within the
// write. QWC is larger than what is there, so the channel still has 8 quadwords to wait for.
TEST_F(IpuCoreTest, Channel3DrainingWakesAWorkerWaitingForRoom) {
  produceOutput(s, 8, 0);
  s.registers.ctrl.lo |= kCtrlBusy;
  s.progress.command = 0xA0000000;
  s.flags.waitingForOutput = true;
  host.write32(kCh3 + kQwc, 16);
  host.write32(kCh3 + kChcr, 0x100);
  EXPECT_FALSE(s.flags.waitingForOutput);
  EXPECT_TRUE(eventPending(s, IpuProcess));
  EXPECT_EQ(s.clock.eventDelay[IpuProcess], 16u);
}

}  // namespace
}  // namespace ipu_test
