// A BDEC or IDEC abandoned while it waits for input inside a block leaves
// nothing behind for the next command: a macroblock of DC values alone
// decodes flat whatever the abandoned one had decoded of its coefficients.
#include <cstring>
#include <vector>

#include "tests/ipu/ipu_command_driver.h"
#include "tests/ipu/ipu_fixture.h"
#include "tests/ipu/ipu_macroblock_writer.h"

namespace ipu_test {
namespace {

constexpr uint32_t kIdec = 1u << 28, kBdec = 2u << 28, kBclr = 0u << 28;
constexpr uint32_t kMi = 1u << 27, kDcr = 1u << 26;
constexpr uint32_t kSetiqIntra = 5u << 28;
constexpr uint32_t kCtrlRst = 1u << 30, kCtrlBusy = 1u << 31;
const std::vector<uint8_t> kSequenceHeader = {0x00, 0x00, 0x01, 0xB3};

// Six intra blocks full of large AC coefficients, table codes and escapes
// in turn, so that the stream crosses many quadword boundaries inside
// blocks with coefficients already stored.
void putBusyBlocks(BitWriter& w) {
  for (int b = 0; b < 6; ++b) {
    putDcDifferential(w, b < 4 ? 0 : b - 3, 3 * b - 7);
    for (int k = 0; k < 14; ++k) {
      const int level = (k % 3 == 0 ? -1 : 1) * (2 + k % 5);
      putCoefficient(w, CoefficientTable::Zero, k % 2, level, false, false, k % 2 == 0);
    }
    putEndOfBlock(w, CoefficientTable::Zero);
  }
}

std::vector<uint8_t> busyBdecStream() {
  BitWriter w;
  putBusyBlocks(w);
  putAligned(w, kSequenceHeader);
  return w.quadwords();
}

// Two macroblocks of a slice, so that IDEC is also abandoned with the first
// macroblock's pixels already pushed.
std::vector<uint8_t> busyIdecStream() {
  BitWriter w;
  w.bits("1");  // macroblock_type: intra
  putBusyBlocks(w);
  w.bits(kIncrement1).bits("1");
  putBusyBlocks(w);
  putAligned(w, kSequenceHeader);
  return w.quadwords();
}

enum class Abandon { Bclr, CtrlRst };

struct AbandonCase {
  const char* what;
  uint32_t command;
  std::vector<uint8_t> (*stream)();
  Abandon abandon;
};

TEST_F(IpuHostDrainTest, AFlatMacroblockAfterADecodeAbandonedAtAnyQuadwordIsFlat) {
  const AbandonCase cases[] = {
      {"BDEC, then BCLR", kBdec | kMi | kDcr | 1u << 16, busyBdecStream, Abandon::Bclr},
      {"BDEC, then CTRL.RST", kBdec | kMi | kDcr | 1u << 16, busyBdecStream, Abandon::CtrlRst},
      {"IDEC, then BCLR", kIdec | 1u << 16, busyIdecStream, Abandon::Bclr},
      {"IDEC, then CTRL.RST", kIdec | 1u << 16, busyIdecStream, Abandon::CtrlRst},
  };
  BitWriter flat;
  putIntraBlocks(flat, {0, 0, 0, 0, 0, 0});
  putAligned(flat, kSequenceHeader);
  for (const AbandonCase& c : cases) {
    const std::vector<uint8_t> stream = c.stream();
    const uint32_t quadwords = static_cast<uint32_t>(stream.size() / 16);
    ASSERT_GE(quadwords, 8u) << c.what;
    for (uint32_t given = 1; given < quadwords; ++given) {
      SCOPED_TRACE(::testing::Message() << c.what << ", abandoned after " << given << " of " << quadwords
                                        << " quadwords");
      SetUp();
      // Every AC coefficient counts: the intra matrix is all 16.
      ASSERT_TRUE(driveCommand(host, kSetiqIntra, std::vector<uint8_t>(64, 16)).finished);
      host.pushInput(stream.data(), given);
      host.write32(kCmd, c.command);
      std::vector<uint8_t> taken(16 * 8);
      while (host.drain() > 0 || host.popOutput(taken.data(), 8) > 0) {}
      ASSERT_TRUE(host.read32(kCtrl) & kCtrlBusy) << "the command waits for the rest of its input";
      if (c.abandon == Abandon::Bclr) {
        host.write32(kCmd, kBclr);
        while (host.popOutput(taken.data(), 8) > 0) {}
      } else {
        host.write32(kCtrl, kCtrlRst);
      }
      const DriveResult r = driveCommand(host, kBdec | kMi | kDcr, flat.quadwords());
      ASSERT_TRUE(r.finished);
      ASSERT_EQ(r.output.size(), 768u);
      int16_t samples[384];
      std::memcpy(samples, r.output.data(), sizeof samples);
      for (int i = 0; i < 384; ++i) ASSERT_EQ(samples[i], 128) << "sample " << i;
    }
  }
}

}  // namespace
}  // namespace ipu_test
