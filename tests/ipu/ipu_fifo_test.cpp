// The two FIFOs: order and wrap-around, full and empty, the counts the
// guest sees, and whom they wake.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "ipu/shim_channel_control.h"
#include "ipu/shim_events.h"
#include "tests/ipu/ipu_fixture.h"

namespace ipu_test {
namespace {

using namespace ipu;

std::vector<uint8_t> popInput(State& s, u32 n) {
  std::vector<uint8_t> out(16 * n);
  for (u32 q = 0; q < n; ++q) EXPECT_EQ(ipuInputFifoPop(s, out.data() + 16 * q), 1u);
  return out;
}

TEST_F(IpuCoreTest, QuadwordsLeaveBothFifosInOrderAcrossTheWrap) {
  // Rounds of pushes and pops that carry both positions past the end.
  const u32 rounds[][2] = {{8, 8}, {5, 3}, {6, 8}, {7, 2}, {3, 8}};
  u8 seed = 0;
  std::vector<uint8_t> expectedIn, gotIn, expectedOut, gotOut;
  for (const auto& [push, pop] : rounds) {
    const std::vector<uint8_t> data = patternQuadwords(push, seed);
    seed = static_cast<u8>(seed + 0x37);
    EXPECT_EQ(host.pushInput(data.data(), push), push);
    EXPECT_EQ(ipuOutputFifoWrite(s, data.data(), push), push);
    expectedIn.insert(expectedIn.end(), data.begin(), data.end());
    expectedOut.insert(expectedOut.end(), data.begin(), data.end());
    const std::vector<uint8_t> in = popInput(s, pop);
    gotIn.insert(gotIn.end(), in.begin(), in.end());
    std::vector<uint8_t> out(16 * pop);
    EXPECT_EQ(host.popOutput(out.data(), pop), pop);
    gotOut.insert(gotOut.end(), out.begin(), out.end());
  }
  EXPECT_EQ(gotIn, expectedIn);
  EXPECT_EQ(gotOut, expectedOut);
  EXPECT_EQ(s.bits.ifc, 0u);
  EXPECT_EQ(outputFifoQuadwords(s), 0u);
  EXPECT_EQ(s.inputFifo.readPos, s.inputFifo.writePos);
  EXPECT_EQ(s.outputFifo.readPos, s.outputFifo.writePos);
}

TEST_F(IpuCoreTest, EightPushesAndEightPopsBringThePositionsBackToZero) {
  const std::vector<uint8_t> data = patternQuadwords(8);
  for (u32 q = 0; q < 8; ++q) ipuInputFifoPushOne(s, data.data() + 16 * q);
  EXPECT_EQ(popInput(s, 8), data);
  EXPECT_EQ(s.inputFifo.readPos, 0u);
  EXPECT_EQ(s.inputFifo.writePos, 0u);
}

TEST_F(IpuCoreTest, AFullInputFifoTakesNothing) {
  const std::vector<uint8_t> data = patternQuadwords(10);
  EXPECT_EQ(host.pushInput(data.data(), 10), 8u);
  EXPECT_FALSE(s.flags.fifoWantsInput);
  const IpuQwordFifo before = s.inputFifo;
  EXPECT_EQ(host.pushInput(data.data(), 1), 0u);
  EXPECT_EQ(ipuInputFifoWrite(s, data.data(), 3), 0u);
  EXPECT_EQ(s.bits.ifc, 8u);
  EXPECT_EQ(0, std::memcmp(&before, &s.inputFifo, sizeof before));
}

TEST_F(IpuCoreTest, PoppingTheLastQuadwordsAsksForMoreInput) {
  const std::vector<uint8_t> data = patternQuadwords(3);
  host.pushInput(data.data(), 3);
  popInput(s, 2);
  EXPECT_FALSE(s.flags.fifoWantsInput);
  // The pop that finds one quadword delivers it and asks for more.
  EXPECT_EQ(popInput(s, 1), std::vector<uint8_t>(data.begin() + 32, data.end()));
  EXPECT_TRUE(s.flags.fifoWantsInput);
  u8 slot[16];
  EXPECT_EQ(ipuInputFifoPop(s, slot), 0u);
}

TEST_F(IpuCoreTest, TheOutputFifoTakesWhatFits) {
  const std::vector<uint8_t> data = patternQuadwords(6);
  ASSERT_EQ(ipuOutputFifoWrite(s, data.data(), 6), 6u);
  EXPECT_EQ(ipuOutputFifoWrite(s, data.data(), 3), 2u);
  EXPECT_EQ(ipuOutputFifoWrite(s, data.data(), 3), 0u);
  EXPECT_EQ((host.read32(kCtrl) & kCtrlOfcMask) >> kCtrlOfcShift, 8u);
  std::vector<uint8_t> out(16);
  ipuOutputFifoPopOne(s, out.data());
  EXPECT_EQ(out, std::vector<uint8_t>(data.begin(), data.begin() + 16));
}

TEST_F(IpuCoreTest, AHostPushWakesABusyWorkerAfterFourCycles) {
  s.registers.ctrl.lo |= kCtrlBusy;
  s.progress.command = 0xA0000000;  // ends when the worker runs
  s.flags.waitingForOutput = s.flags.waitingForInput = true;
  const std::vector<uint8_t> data = patternQuadwords(2);
  host.pushInput(data.data(), 2);
  EXPECT_FALSE(s.flags.waitingForOutput);
  EXPECT_FALSE(s.flags.waitingForInput);
  EXPECT_EQ(s.clock.eventDelay[IpuProcess], 4u);  // the second push left it pending
  EXPECT_EQ(host.step(10), 1u);
  EXPECT_EQ(host.ipuInterrupts(), 1);
}

TEST_F(IpuCoreTest, AnIdleIpuIsNotWokenByInput) {
  const std::vector<uint8_t> data = patternQuadwords(1);
  host.pushInput(data.data(), 1);
  EXPECT_FALSE(eventPending(s, IpuProcess));
}

// Channel 4 started and parked: it waits for the FIFO to ask for data.
void parkChannel4(IpuTestHost& host, const State& s, u32 qwc) {
  host.write32(kCh4 + kMadr, 0x1000);
  host.write32(kCh4 + kQwc, qwc);
  host.write32(kCh4 + kChcr, 0x100);
  ASSERT_EQ(s.clock.eventDelay[Ipu1Dma], kIpu1ParkMarker);
  ASSERT_FALSE(eventPending(s, Ipu1Dma));
}

TEST_F(IpuCoreTest, APopThatFindsAtMostOneQuadwordWakesAParkedChannel4) {
  for (u32 qwc : {3u, 20u}) {
    SetUp();
    const std::vector<uint8_t> data = patternQuadwords(8);
    host.pushInput(data.data(), 8);
    parkChannel4(host, s, qwc);
    popInput(s, 7);
    EXPECT_FALSE(eventPending(s, Ipu1Dma));
    popInput(s, 1);
    EXPECT_TRUE(eventPending(s, Ipu1Dma));
    EXPECT_EQ(s.clock.eventDelay[Ipu1Dma], std::min(qwc, 8u));
  }
}

TEST_F(IpuCoreTest, ClearingTheInputFifoWakesAParkedChannel4AfterFourCycles) {
  parkChannel4(host, s, 20);
  host.write32(kCmd, 0x00000000);  // BCLR
  EXPECT_TRUE(eventPending(s, Ipu1Dma));
  EXPECT_EQ(s.clock.eventDelay[Ipu1Dma], 4u);
  EXPECT_EQ(host.read32(kCtrl) & kCtrlIfcMask, 0u);
}

TEST_F(IpuCoreTest, OutputWritesStepAStartedChannel3OneCycleLater) {
  const std::vector<uint8_t> data = patternQuadwords(1);
  ipuOutputFifoWrite(s, data.data(), 1);
  EXPECT_FALSE(eventPending(s, Ipu0Dma));
  s.ipu0Dma.chcr.value = kChcrStr;
  ipuOutputFifoWrite(s, data.data(), 1);
  EXPECT_TRUE(eventPending(s, Ipu0Dma));
  EXPECT_EQ(s.clock.eventDelay[Ipu0Dma], 1u);
}

}  // namespace
}  // namespace ipu_test
