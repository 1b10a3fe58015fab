// SETIQ and SETVQ through the exports: the bytes they store, their bit
// skip, and a load that runs out of input and resumes at the group it
// lacked.
#include <vector>

#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "ipu/mpeg_decoder_state.h"
#include "tests/ipu/bit_writer.h"
#include "tests/ipu/ipu_fixture.h"

namespace ipu_test {
namespace {

using namespace ipu;

constexpr u32 kSetiq = 5u << 28;
constexpr u32 kIqmNonIntra = 1u << 27;
constexpr u32 kSetvq = 6u << 28;

std::vector<uint8_t> countingBytes(int n, int first) {
  std::vector<uint8_t> out;
  for (int k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(first + k));
  return out;
}

bool busy(IpuTestHost& host) { return (host.read32(kCtrl) & kCtrlBusy) != 0; }

TEST_F(IpuCoreTest, SetiqLoadsTheMatrixIqmChooses) {
  for (bool nonIntra : {false, true}) {
    SetUp();
    const std::vector<uint8_t> stream = countingBytes(64, 1);
    host.pushInput(stream.data(), 4);
    host.write32(kCmd, kSetiq | (nonIntra ? kIqmNonIntra : 0));
    EXPECT_FALSE(busy(host));
    EXPECT_EQ(host.ipuInterrupts(), 1);
    const u8* loaded = nonIntra ? s.decoder.nonIntraMatrix : s.decoder.intraMatrix;
    const u8* other = nonIntra ? s.decoder.intraMatrix : s.decoder.nonIntraMatrix;
    for (int k = 0; k < 64; ++k) {
      EXPECT_EQ(loaded[k], k + 1) << k;
      EXPECT_EQ(other[k], 0) << k;
    }
    // 512 bits consumed: the bit reader stands at the start of an empty buffer.
    EXPECT_EQ(host.read32(kBp), 0u);
    EXPECT_EQ(host.read64(kCmd) >> 63, 0u);  // SETIQ sets neither CMD nor TOP busy
  }
}

TEST_F(IpuCoreTest, SetiqSkipsItsBitsFirst) {
  const std::vector<uint8_t> stream = countingBytes(80, 0x31);
  host.pushInput(stream.data(), 5);
  host.write32(kCmd, kSetiq | 4);
  EXPECT_FALSE(busy(host));
  for (int k = 0; k < 64; ++k) {
    const uint8_t expected = static_cast<uint8_t>(stream[k] << 4 | stream[k + 1] >> 4);
    EXPECT_EQ(s.decoder.intraMatrix[k], expected) << k;
  }
  EXPECT_EQ(host.read32(kBp) & 0x7F, 4u);
}

// Three quadwords hold six groups; the seventh waits for the fourth
// quadword, and the load resumes there.
TEST_F(IpuCoreTest, SetiqResumesAtTheGroupItLacked) {
  const std::vector<uint8_t> stream = countingBytes(64, 101);
  host.pushInput(stream.data(), 3);
  host.write32(kCmd, kSetiq);
  EXPECT_TRUE(busy(host));
  EXPECT_TRUE(s.flags.waitingForInput);
  EXPECT_EQ(s.progress.step[0], 6);
  for (int k = 0; k < 48; ++k) EXPECT_EQ(s.decoder.intraMatrix[k], 101 + k) << k;
  for (int k = 48; k < 64; ++k) EXPECT_EQ(s.decoder.intraMatrix[k], 0) << k;
  EXPECT_EQ(host.ipuInterrupts(), 0);

  host.pushInput(stream.data() + 48, 1);  // wakes the worker
  host.drain();
  EXPECT_FALSE(busy(host));
  for (int k = 0; k < 64; ++k) EXPECT_EQ(s.decoder.intraMatrix[k], 101 + k) << k;
  EXPECT_EQ(host.ipuInterrupts(), 1);
}

TEST_F(IpuCoreTest, SetvqLoadsSixteenLittleEndianColours) {
  std::vector<uint8_t> stream = {0x00, 0x7C, 0xE0, 0x03};
  for (int k = 4; k < 32; ++k) stream.push_back(static_cast<uint8_t>(k));
  host.pushInput(stream.data(), 2);
  host.write32(kCmd, kSetvq);
  EXPECT_FALSE(busy(host));
  EXPECT_EQ(host.ipuInterrupts(), 1);
  EXPECT_EQ(s.vqClut[0], 0x7C00);
  EXPECT_EQ(s.vqClut[1], 0x03E0);
  for (int k = 2; k < 16; ++k) EXPECT_EQ(s.vqClut[k], (2 * k + 1) << 8 | 2 * k) << k;
}

TEST_F(IpuCoreTest, SetvqWaitsForItsFourGroups) {
  const std::vector<uint8_t> stream = countingBytes(32, 7);
  host.pushInput(stream.data(), 1);
  host.write32(kCmd, kSetvq);
  EXPECT_TRUE(busy(host));
  EXPECT_EQ(s.progress.step[0], 2);
  host.pushInput(stream.data() + 16, 1);
  host.drain();
  EXPECT_FALSE(busy(host));
  for (int k = 0; k < 16; ++k) EXPECT_EQ(s.vqClut[k], (8 + 2 * k) << 8 | (7 + 2 * k)) << k;
}

}  // namespace
}  // namespace ipu_test
