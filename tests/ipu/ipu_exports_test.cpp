// The ten IPU exports as the host calls them: address routing, the FIFO
// exports, stepping, initialisation, calls from inside callbacks, and the
// output count that the guest cannot overwrite.
#include <string>
#include <vector>

#include "common/assertion.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/shim_events.h"
#include "tests/ipu/ipu_fixture.h"

namespace ipu_test {
namespace {

using namespace ipu;

// Checks each window at its first and last byte and just outside. The FIFO window is 32 bytes long
// and each channel page 256. The last two addresses share their low bits with the IPU page, which
// shows that the upper bits count too.
TEST_F(IpuCoreTest, HandlesExactlyTheIpuPagesTheFifoWindowAndBothChannelPages) {
  const std::pair<uint32_t, int> cases[] = {
      {0x10001FFF, 0}, {0x10002000, 1}, {0x10002FFF, 1}, {0x10003000, 0}, {0x10006FFF, 0},
      {0x10007000, 1}, {0x1000701F, 1}, {0x10007020, 0}, {0x1000AFFF, 0}, {0x1000B000, 1},
      {0x1000B0FF, 1}, {0x1000B100, 0}, {0x1000B3FF, 0}, {0x1000B400, 1}, {0x1000B4FF, 1},
      {0x1000B500, 0}, {0x1000E000, 0}, {0x00002000, 0}, {0x12002000, 0},
  };
  for (const auto& [address, handled] : cases) {
    EXPECT_EQ(zorb_ipu_handles_address(address), handled) << std::hex << address;
  }
}

// Only the low 8 bits of the address pick the register: 0x10002F10 and 0x10002110 both reach
// offset 0x10, which is CTRL. Offsets without a register of their own behave as plain storage,
// through the mirrors too.
TEST_F(IpuCoreTest, TheIpuPageRepeatsEvery256Bytes) {
  host.write32(0x10002F10, 0x00F20000);  // CTRL through its last mirror
  EXPECT_EQ(host.read32(0x10002110), host.read32(kCtrl));
  EXPECT_EQ(host.read32(kCtrl), 0x00F20000u);
  host.write32(0x10002044, 0xDEADBEEF);  // an unhandled offset is stored
  EXPECT_EQ(host.read32(0x10002A44), 0xDEADBEEFu);
  host.write64(0x10002048, 0x0123456789ABCDEFull);
  EXPECT_EQ(host.read64(0x10002348), 0x0123456789ABCDEFull);
}

// Bits 4-7 of the address pick the register, so other words in the same 16-byte slot read the same
// value. QWC keeps only its low 16 bits, which is why 0x12345678 reads back as 0x5678. Slots with
// no register drop the write and read zero.
TEST_F(IpuCoreTest, ChannelRegistersAreRoutedByTheirSlot) {
  struct Case {
    u32 offset;
    u32 written;
    u32 reads;
  };
  const Case cases[] = {
      {0x10, 0x12345670, 0x12345670}, {0x20, 0x12345678, 0x5678},     {0x30, 0x00ABCDE0, 0x00ABCDE0},
      {0x40, 0x11112222, 0x11112222}, {0x50, 0x33334444, 0x33334444}, {0x80, 0x55556666, 0x55556666},
      {0x60, 0x77778888, 0},          {0x70, 0x77778888, 0},          {0x90, 0x77778888, 0},
      {0xF0, 0x77778888, 0},
  };
  for (u32 page : {kCh3, kCh4}) {
    for (const Case& c : cases) {
      host.write32(page + c.offset, c.written);
      EXPECT_EQ(host.read32(page + c.offset), c.reads) << std::hex << page + c.offset;
      EXPECT_EQ(host.read32(page + c.offset + 4), c.reads) << "the slot's other words";
      EXPECT_EQ(host.read64(page + c.offset), c.reads) << "zero-extended";
    }
    // A 64-bit write uses only its low half; the upper half must not spill into the register.
    host.write64(page + kMadr, 0xFFFFFFFF00000120ull);
    EXPECT_EQ(host.read32(page + kMadr), 0x120u);
  }
}

// While the host drains, channel 3 is kept started with the largest QWC. The host's writes must
// not disturb that and its reads see zeros, although the state holds 0x100 and 0xFFFF.
TEST_F(IpuHostDrainTest, Channel3BelongsToTheLibraryWhileTheHostDrains) {
  EXPECT_EQ(host.read32(kCh3 + kChcr), 0u);
  EXPECT_EQ(host.read32(kCh3 + kQwc), 0u);
  host.write32(kCh3 + kChcr, 0);
  host.write32(kCh3 + kQwc, 5);
  host.write64(kCh3 + kMadr, 0x1000);
  EXPECT_EQ(s.ipu0Dma.chcr.value, 0x100u);
  EXPECT_EQ(s.ipu0Dma.qwc.value, 0xFFFFu);
  EXPECT_EQ(s.ipu0Dma.madr.value, 0u);
  host.write32(kCh4 + kMadr, 0x1000);  // channel 4 is the host's as ever
  EXPECT_EQ(host.read32(kCh4 + kMadr), 0x1000u);
}

// One quadword is put in the output FIFO first, so a read that got through would have something to
// remove. The count staying at 1 and ifc staying at 0 show that neither FIFO was touched.
TEST_F(IpuCoreTest, TheFifoWindowIsServedOnlyByTheFifoExports) {
  const std::vector<uint8_t> q = patternQuadwords(1);
  ipuOutputFifoWrite(s, q.data(), 1);
  host.write32(0x10007010, 0x12345678);
  host.write64(0x10007000, 0x12345678);
  EXPECT_EQ(host.read32(0x10007000), 0u);
  EXPECT_EQ(host.read64(0x10007000), 0u);
  EXPECT_EQ(outputFifoQuadwords(s), 1u);
  EXPECT_EQ(s.bits.ifc, 0u);
}

TEST_F(IpuCoreTest, AddressesOutsideTheIpuReadZeroAndIgnoreWrites) {
  host.write32(0x1000E000, 1);
  host.write64(0x10003000, 1);
  EXPECT_EQ(host.read32(0x1000E000), 0u);
  EXPECT_EQ(host.read64(0x10003000), 0u);
  EXPECT_TRUE(host.events.empty());
}

// The argument is an upper limit and the result is how many events ran. BDEC leaves one event
// pending, so asking for 5 gives 1 and then 0.
TEST_F(IpuCoreTest, StepRunsAtMostMaxEventsAndNothingWithZero) {
  host.write32(kCmd, 0x20000000);  // BDEC: event 19 pending
  EXPECT_EQ(host.step(0), 0u);
  EXPECT_TRUE(eventPending(s, IpuProcess));
  EXPECT_EQ(host.step(5), 1u);
  EXPECT_EQ(host.step(5), 0u);
}

// The input FIFO has room for 8 quadwords, so 10 offered gives 8 taken and the next push gets 0.
// The caller has to offer the rest again.
TEST_F(IpuCoreTest, WriteInFifoTakesWhatFitsAndReadOutFifoGivesWhatIsThere) {
  const std::vector<uint8_t> data = patternQuadwords(10);
  EXPECT_EQ(host.pushInput(data.data(), 10), 8u);
  EXPECT_EQ(host.pushInput(data.data(), 1), 0u);
  ipuOutputFifoWrite(s, data.data(), 5);
  // The 0xEE fill marks untouched bytes: five quadwords fill bytes 0-79, so byte 80 must keep it.
  std::vector<uint8_t> out(16 * 8, 0xEE);
  EXPECT_EQ(host.popOutput(out.data(), 0), 0u);
  EXPECT_EQ(host.popOutput(out.data(), 3), 3u);
  EXPECT_EQ(host.popOutput(out.data() + 48, 8), 2u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 80), std::vector<uint8_t>(data.begin(), data.begin() + 80));
  EXPECT_EQ(out[80], 0xEE);  // nothing written past what was popped
  EXPECT_EQ(host.popOutput(out.data(), 1), 0u);
}

// Popping has to wake the worker as channel 3 does, or a command waiting for room would never
// resume. Three quadwords popped give a delay of 2 x 3 = 6 cycles, and the worker then ends
// because its word names no command.
TEST_F(IpuCoreTest, ReadingOutputWakesAWorkerWaitingForRoomAfterTwiceTheCount) {
  const std::vector<uint8_t> data = patternQuadwords(8);
  ipuOutputFifoWrite(s, data.data(), 8);
  s.registers.ctrl.lo |= kCtrlBusy;
  s.progress.command = 0xA0000000;
  s.flags.waitingForOutput = true;
  std::vector<uint8_t> out(16 * 3);
  EXPECT_EQ(host.popOutput(out.data(), 3), 3u);
  EXPECT_FALSE(s.flags.waitingForOutput);
  EXPECT_EQ(s.clock.eventDelay[IpuProcess], 6u);
  EXPECT_EQ(host.step(10), 1u);
  EXPECT_EQ(host.ipuInterrupts(), 1);
}

// A second init has to cancel the pending worker event as well as clear busy, or the old command
// would go on in the new state. Dropping it raises no interrupt.
TEST_F(IpuCoreTest, ASecondInitDropsABusyCommand) {
  host.write32(kCmd, 0x20000000);  // BDEC: busy, its worker due in 64 cycles
  ASSERT_NE(host.read32(kCtrl) & kCtrlBusy, 0u);
  ASSERT_EQ(host.init(), 1);
  EXPECT_EQ(host.read32(kCtrl) & kCtrlBusy, 0u);
  EXPECT_FALSE(eventPending(s, IpuProcess));
  EXPECT_EQ(host.step(10), 0u);
  EXPECT_TRUE(host.events.empty());
}

// Reads and counts come back as zero and writes are dropped, so SETTH leaves threshold0 at 0. Only
// the address check works without init, since its answer does not depend on it.
TEST_F(IpuCoreTest, BeforeInitTheExportsDoNothing) {
  freshExportState();
  const std::vector<uint8_t> data = patternQuadwords(1);
  host.write32(kCmd, 0x93FF03FF);
  host.write32(kCh4 + kChcr, 0x100);
  EXPECT_EQ(host.read32(kCtrl), 0u);
  EXPECT_EQ(host.read64(kCmd), 0u);
  EXPECT_EQ(host.pushInput(data.data(), 1), 0u);
  std::vector<uint8_t> out(16);
  EXPECT_EQ(host.popOutput(out.data(), 1), 0u);
  EXPECT_EQ(host.step(10), 0u);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(s.threshold0, 0);
  EXPECT_EQ(zorb_ipu_handles_address(kCmd), 1);
}

// The command still takes effect: the low 9 bits of 0x93FF03FF give a threshold of 0x1FF. Its end
// would normally raise an interrupt, but with no host record nothing is called.
TEST_F(IpuCoreTest, InitWithoutAHostRecordRunsWithoutCallbacks) {
  EXPECT_EQ(zorb_ipu_init(nullptr), 1);
  zorb_ipu_write32(kCmd, 0x93FF03FF);
  EXPECT_EQ(s.threshold0, 0x1FF);
  EXPECT_TRUE(host.events.empty());
}

// Calls from inside a callback are refused; a debug build also reports them
// as a failed assertion, which the test answers with Ignore.
int assertionsSeen = 0;
AssertionChoice ignoreAssertion(const char*) {
  ++assertionsSeen;
  return AssertionChoice::Ignore;
}

// The callback runs while the outer write is still inside the library, so calls from it would
// change state halfway through a command. Write, read, step and init are refused, and the last
// three answer 0. The address check is allowed, which makes four assertions for five calls.
TEST_F(IpuCoreTest, ExportsCalledFromACallbackAreRefused) {
  assertionsSeen = 0;
  setAssertionPrompt(ignoreAssertion);
  std::vector<uint32_t> answers;
  host.onIpuInterrupt = [&] {
    zorb_ipu_write32(kCmd, 0x90050006);  // would run SETTH inside the first one
    answers.push_back(zorb_ipu_read32(kCtrl));
    answers.push_back(zorb_ipu_step(10));
    answers.push_back(static_cast<uint32_t>(zorb_ipu_init(nullptr)));
    answers.push_back(zorb_ipu_handles_address(kCmd));
  };
  host.write32(kCmd, 0x93FF03FF);
  setAssertionPrompt(nullptr);
  // Must be cleared before the write at the end, which raises the interrupt again and would call
  // back in.
  host.onIpuInterrupt = nullptr;
  EXPECT_EQ(answers, (std::vector<uint32_t>{0, 0, 0, 1}));
  EXPECT_EQ(s.threshold0, 0x1FF);  // the outer command only
  EXPECT_EQ(host.ipuInterrupts(), 1);
#ifdef NDEBUG
  EXPECT_EQ(assertionsSeen, 0);
#else
  EXPECT_EQ(assertionsSeen, 4);
#endif
  // The library is usable afterwards.
  host.write32(kCmd, 0x90050006);
  EXPECT_EQ(s.threshold0, 6);
}

// Each case tries to set CTRL's count field to 15 while the FIFO holds 3. The two straddling
// writes start below CTRL, and only their top byte, 0xF0, lands on its lowest byte at 0x10002010.
// A count taken from the guest would make channel 3 and the pops move quadwords that do not exist.
TEST_F(IpuCoreTest, TheOutputCountCannotBeOverwrittenByTheGuest) {
  const RawStore cases[] = {
      {"64-bit CTRL write", kCtrl, 0xF0, true},
      {"32-bit write straddling into CTRL", 0x1000200D, 0xF0000000, false},
      {"64-bit write straddling into CTRL", 0x10002009, 0xF000000000000000ull, true},
  };
  for (const RawStore& c : cases) {
    SetUp();
    const std::vector<uint8_t> data = patternQuadwords(3);
    ipuOutputFifoWrite(s, data.data(), 3);
    store(host, c);
    EXPECT_EQ((host.read32(kCtrl) >> 4) & 0xF, 3u) << c.how;
    EXPECT_EQ((host.read64(kCtrl) >> 4) & 0xF, 3u) << c.how;
    // Channel 3 moves exactly what is there into exactly what it asked for.
    host.write32(kCh3 + kMadr, 0x9000);
    host.write32(kCh3 + kQwc, 8);
    host.write32(kCh3 + kChcr, 0x100);
    EXPECT_EQ(host.bytesAt(0x9000, 48), data) << c.how;
    // QWC drops by the 3 quadwords really moved, 8 - 3 = 5, and not by the 15 the guest wrote.
    EXPECT_EQ(host.read32(kCh3 + kQwc), 5u) << c.how;
    std::vector<uint8_t> out(16 * 8);
    EXPECT_EQ(host.popOutput(out.data(), 8), 0u) << c.how;
    // The FIFO must also take new output afterwards, which a wrong count would prevent.
    EXPECT_EQ(ipuOutputFifoWrite(s, data.data(), 3), 3u) << c.how;
  }
}

}  // namespace
}  // namespace ipu_test
