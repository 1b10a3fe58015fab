// The IPU registers as the guest sees them: CTRL writes and reads, the
// commands that finish inside their write, CMD peeks, and the two resets.
#include <string>
#include <vector>

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_fifo.h"
#include "ipu/ipu_registers.h"
#include "ipu/mpeg_decoder_state.h"
#include "tests/ipu/ipu_fixture.h"

namespace ipu_test {
namespace {

using namespace ipu;

const std::string kInvalidIdp = "IPU Invalid Intra DC Precision, switching to 9 bits";

TEST_F(IpuCoreTest, CtrlWritesChangeOnlyTheWritableFields) {
  struct Case {
    u32 value;
    u32 reads;
    bool logsInvalidIdp;
    int interrupts;  // RST resets the core, which raises the interrupt
  };
  const Case cases[] = {
      {0xFFFFFFFF, 0x07F10000, true, 1},  {0x00030000, 0x00010000, true, 0},  {0x00020000, 0x00020000, false, 0},
      {0x00F00000, 0x00F00000, false, 0}, {0x07000000, 0x07000000, false, 0}, {0x80000000, 0x00000000, false, 0},
      {0x0000FFFF, 0x00000000, false, 0}, {0x380C0000, 0x00000000, false, 0}, {0x40000000, 0x00000000, false, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    host.write32(kCtrl, c.value);
    EXPECT_EQ(host.read32(kCtrl), c.reads) << std::hex << c.value;
    EXPECT_EQ(host.logLines(0).size(), c.logsInvalidIdp ? 1u : 0u) << std::hex << c.value;
    if (c.logsInvalidIdp) EXPECT_EQ(host.logLines(0)[0], kInvalidIdp);
    EXPECT_EQ(host.ipuInterrupts(), c.interrupts) << std::hex << c.value;
  }
}

TEST_F(IpuCoreTest, ASixtyFourBitCtrlWriteIsStoredRaw) {
  host.write64(kCtrl, 0x0000000140030000ull);
  EXPECT_EQ(host.read64(kCtrl), 0x0000000140030000ull);
  EXPECT_TRUE(host.events.empty());  // no IDP message, no reset
}

// A raw store at the page's last bytes runs on past the page, as into the
// console's next page; it reads back whole and leaves the page's start (the
// page repeats every 256 bytes for the register exports) alone.
TEST_F(IpuCoreTest, RawStoresAtTheEndOfThePageReadBackWhole) {
  const RawStore cases[] = {
      {"64-bit, the page's last word", 0x100020F8, 0x1122334455667788ull, true},
      {"64-bit, four bytes past the page", 0x100020FC, 0x99AABBCCDDEEFF01ull, true},
      {"64-bit, seven bytes past the page", 0x100020FF, 0x0203040506070809ull, true},
      {"32-bit, two bytes past the page", 0x100020FE, 0xA1B2C3D4, false},
  };
  for (const RawStore& c : cases) {
    SetUp();
    store(host, c);
    EXPECT_EQ(c.wide ? host.read64(c.address) : host.read32(c.address), c.value) << c.how;
    EXPECT_EQ(host.read64(kCmd), 0u) << c.how;
  }
}

TEST_F(IpuCoreTest, CtrlReadsFillInTheFifoCountsAndTheCodedBlockPattern) {
  const std::vector<uint8_t> in = patternQuadwords(3);
  host.pushInput(in.data(), 3);
  ipuOutputFifoWrite(s, in.data(), 2);
  s.ctrlCbp = 0x6A;  // only the low six bits show
  EXPECT_EQ(host.read32(kCtrl), 0x2A23u);
  EXPECT_EQ(host.read32(kBp), 0x0300u);
}

TEST_F(IpuCoreTest, BclrEmptiesTheInputSideAndSetsTheBitPointer) {
  const std::vector<uint8_t> in = patternQuadwords(3);
  host.pushInput(in.data(), 3);
  ASSERT_TRUE(ipuBitsEnsure(s, 32));  // one quadword in the bit buffer
  ipuOutputFifoWrite(s, in.data(), 2);
  host.clearRecord();
  host.write32(kCmd, 0x00000045);
  EXPECT_EQ(host.read32(kBp), 0x45u);    // bp 69, IFC 0, FP 0
  EXPECT_EQ(host.read32(kCtrl), 0x20u);  // output FIFO untouched, not busy
  EXPECT_EQ(host.ipuInterrupts(), 1);
  EXPECT_TRUE(s.flags.fifoWantsInput);
  // The next data comes from the FIFO, read from bit 69 of its first quadword.
  const std::vector<uint8_t> next = patternQuadwords(2, 0x80);
  host.pushInput(next.data(), 2);
  ASSERT_TRUE(ipuBitsEnsure(s, 32));
  EXPECT_EQ(ipuBitsPeek32(s), 0x11315171u);  // bytes 88 89 8A 8B 8C from bit 5 of byte 8
}

TEST_F(IpuCoreTest, SetthSetsBothThresholdsAndFinishesInItsWrite) {
  host.write32(kCmd, 0x93FF03FF);
  EXPECT_EQ(s.threshold0, 0x1FF);
  EXPECT_EQ(s.threshold1, 0x1FF);
  EXPECT_EQ(host.ipuInterrupts(), 1);
  EXPECT_EQ(host.read32(kCtrl) & kCtrlBusy, 0u);
  host.write32(kCmd, 0x90120034);
  EXPECT_EQ(s.threshold0, 0x34);
  EXPECT_EQ(s.threshold1, 0x12);
}

TEST_F(IpuCoreTest, ADecodeCommandWrittenWhileTheWorkerIsPendingKeepsItsDueTime) {
  host.write32(kCmd, 0x00000000);  // BCLR: the FIFO asks for data
  host.write32(kCmd, 0x10000000);  // IDEC: worker due at 64
  host.write32(kCh4 + kMadr, 0x1000);
  host.write32(kCh4 + kQwc, 1);
  host.write32(kCh4 + kChcr, 0x100);  // one quadword, ends at cycle 8
  ASSERT_EQ(host.step(1), 1u);
  ASSERT_EQ(s.clock.cycle, 8u);
  host.write32(kCmd, 0x20000000);  // BDEC
  EXPECT_EQ(s.clock.eventStart[IpuProcess] + s.clock.eventDelay[IpuProcess], 64u);
}

TEST_F(IpuCoreTest, CmdReadsPeekTheStreamUnlessVdecOrFdecLeftAResult) {
  const std::vector<uint8_t> in = patternQuadwords(2, 0x10);
  host.pushInput(in.data(), 2);
  host.write32(kCmd, 0x20000008);  // BDEC skipping 8 bits; runs later
  EXPECT_EQ(host.read32(kCmd), 0x11121314u);
  EXPECT_EQ(host.read64(kCmd), 0x0000000011121314ull);  // BDEC does not set CMD.BUSY
  // A VDEC result stays in CMD.DATA.
  const CommandBody vdec = replaceCommandBodyForTesting(kVdec, [](State& state) {
    state.registers.cmd.lo = 0x00030005;
    return true;
  });
  host.write32(kCmd, 0x30000000);
  EXPECT_EQ(host.read32(kCmd), 0x00030005u);
  replaceCommandBodyForTesting(kVdec, vdec);
}

TEST_F(IpuCoreTest, ACmdReadWithoutEnoughBitsKeepsThePreviousDataAndWaitsForInput) {
  const std::vector<uint8_t> in = patternQuadwords(1, 0x40);
  host.write32(kCmd, 0x00000060);  // BCLR to bit 96: 32 bits of a quadword left
  host.pushInput(in.data(), 1);
  EXPECT_EQ(host.read32(kCmd), 0x4C4D4E4Fu);
  host.write32(kCmd, 0x00000061);  // now only 31 bits
  host.pushInput(in.data(), 1);
  s.registers.cmd.lo = 0xCAFEF00D;
  s.flags.waitingForInput = false;
  EXPECT_EQ(host.read32(kCmd), 0xCAFEF00Du);
  EXPECT_TRUE(s.flags.waitingForInput);
}

TEST_F(IpuCoreTest, SoftResetSetsTheDcPredictorsOnlyAtEightBitPrecision) {
  for (u32 idp : {0u, 1u, 2u}) {
    SetUp();
    host.write32(kCtrl, idp << 16);
    host.write32(kCmd, 0x20000000);  // BDEC takes IDP into the decoder
    s.decoder.dcPredictor[0] = 7;
    s.decoder.dcPredictor[1] = 8;
    s.decoder.dcPredictor[2] = 9;
    host.write32(kCtrl, 0x40000000 | (idp << 16));
    const s16 expected[3] = {static_cast<s16>(idp == 0 ? 128 : 7), static_cast<s16>(idp == 0 ? 128 : 8),
                             static_cast<s16>(idp == 0 ? 128 : 9)};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.decoder.dcPredictor[k], expected[k]) << idp;
  }
}

TEST_F(IpuCoreTest, SoftResetAbandonsTheCommandAndEmptiesTheIpu) {
  const std::vector<uint8_t> in = patternQuadwords(4);
  host.write32(kCtrl, 0x00F30000);  // AS, IVF, QST, MP1 and IDP 3 (becomes 1)
  host.write32(kCmd, 0x93FF03FF);
  s.ctrlCbp = 0x15;
  host.pushInput(in.data(), 4);
  ipuOutputFifoWrite(s, in.data(), 3);
  host.write32(kCmd, 0x20000010);  // BDEC: busy, TOP busy
  s.registers.top.lo = 0x1234;
  host.clearRecord();
  host.write32(kCtrl, 0x40000000 | 0x00F10000);
  EXPECT_EQ(host.ipuInterrupts(), 1);
  EXPECT_EQ(host.read32(kCtrl), 0x00F10000u);
  EXPECT_EQ(host.read32(kBp), 0u);
  EXPECT_EQ(s.threshold0, 0);
  EXPECT_EQ(s.threshold1, 0);
  EXPECT_EQ(s.ctrlCbp, 0u);
  EXPECT_EQ(host.read64(kTop), 0x8000000000000000ull);  // data cleared, busy kept
  EXPECT_EQ(s.progress.command, kNoCommand);
  // The worker's event still comes, and finds nothing to do.
  EXPECT_EQ(host.step(10), 1u);
  EXPECT_EQ(host.ipuInterrupts(), 1);
}

TEST_F(IpuCoreTest, InitIsAHardResetWithoutInterrupt) {
  host.write32(kCtrl, 0x00F10000);
  host.write32(kCmd, 0x93FF03FF);
  host.write32(kCmd, 0x20000000);
  host.clearRecord();
  ASSERT_EQ(host.init(), 1);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(host.read64(kCtrl), 0u);
  EXPECT_EQ(s.progress.command, kNoCommand);
  EXPECT_EQ(s.decoder.pictureStructure, 3);
  EXPECT_FALSE(s.flags.fifoWantsInput);
  EXPECT_EQ(s.threshold0, 0x1FF);  // not the hard reset's to clear
}

}  // namespace
}  // namespace ipu_test
