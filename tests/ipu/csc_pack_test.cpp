// CSC and PACK through the exports: MBC 0, outputs against the colour stage
// in every form, stopping and resuming on short input and a full output
// FIFO, one-quadword input, the INDX4 nibble order, the dither before the
// VQ lookup, and the RGB16 alpha bit.
#include <array>
#include <cstring>
#include <random>

#include "ipu/colour_conversion.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "tests/ipu/ipu_command_driver.h"
#include "tests/ipu/ipu_fixture.h"

namespace ipu_test {
namespace {

using namespace ipu;

constexpr uint32_t kCsc = 7u << 28, kPack = 8u << 28;
constexpr uint32_t kDte = 1u << 26, kOfm = 1u << 27;
constexpr uint32_t kSetvq = 6u << 28, kSetth = 9u << 28;

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(random());
  return v;
}

uint16_t rgb16(int r, int g, int b) { return static_cast<uint16_t>(r | g << 5 | b << 10); }

class CscPackTest : public IpuHostDrainTest {
 protected:
  void loadClut(const std::array<uint16_t, 16>& clut) {
    std::vector<uint8_t> bytes(32);
    std::memcpy(bytes.data(), clut.data(), 32);
    ASSERT_TRUE(driveCommand(host, kSetvq, bytes).finished);
  }
};

TEST_F(CscPackTest, NoMacroblocks) {
  const std::vector<uint8_t> q(16, 0x55);
  host.pushInput(q.data(), 1);
  for (const uint32_t word : {kCsc, kPack | kOfm}) {
    host.clearRecord();
    host.write32(kCmd, word);
    EXPECT_FALSE(host.read32(kCtrl) & kCtrlBusy);
    EXPECT_EQ(host.ipuInterrupts(), 1);
    EXPECT_EQ(host.read32(kCtrl) & 0xF, 1u) << "the input is not read";
    EXPECT_EQ((host.read32(kCtrl) >> 4) & 0xF, 0u);
  }
}

struct CscCase {
  const char* name;
  uint32_t bits;
  uint16_t t0, t1;
};

// Two macroblocks of random samples, fed and drained in random chunks; the
// output is the colour stage's, never sign-flipped, with the thresholds.
TEST_F(CscPackTest, CscGivesTheColourStage) {
  const CscCase cases[] = {
      {"RGB32", 0, 0, 0},
      {"RGB32 with thresholds", 0, 100, 180},
      {"RGB16", kOfm, 0, 0},
      {"RGB16 dithered", kOfm | kDte, 0, 90},
  };
  const std::vector<uint8_t> input = randomBytes(2 * kYcbcrBytes, 3);
  for (const CscCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.write32(kCmd, kSetth | static_cast<uint32_t>(c.t1) << 16 | c.t0);
    std::mt19937 random(5);
    DriveOptions o;
    o.random = &random;
    const DriveResult r = driveCommand(host, kCsc | c.bits | 2, input, o);
    ASSERT_TRUE(r.finished);
    std::vector<uint8_t> want;
    for (int mb = 0; mb < 2; ++mb) {
      std::vector<uint8_t> rgb(kRgb32Bytes);
      ycbcrToRgb32(input.data() + mb * kYcbcrBytes, rgb.data());
      applyThresholds(rgb.data(), c.t0, c.t1);
      if (c.bits & kOfm) {
        std::vector<uint8_t> packed(512);
        ditherPack(rgb.data(), reinterpret_cast<uint16_t*>(packed.data()), (c.bits & kDte) != 0);
        rgb = packed;
      }
      want.insert(want.end(), rgb.begin(), rgb.end());
    }
    EXPECT_EQ(r.output, want);
  }
}

// Nobody drains: the FIFO takes 8 of the 64 quadwords and the command
// waits there; reading the FIFO lets it push on from quadword 8.
TEST_F(CscPackTest, CscStopsOnAFullOutputFifoAndResumes) {
  const std::vector<uint8_t> input = randomBytes(kYcbcrBytes, 9);
  size_t pushed = 0;
  host.write32(kCmd, kCsc | 1);
  while (pushed < 24) {
    pushed += host.pushInput(input.data() + 16 * pushed, static_cast<uint32_t>(24 - pushed));
    host.drain();
  }
  EXPECT_TRUE(host.read32(kCtrl) & kCtrlBusy);
  EXPECT_EQ(s.progress.step[0], 48);
  EXPECT_EQ(s.progress.step[1], 8);
  EXPECT_TRUE(s.flags.waitingForOutput);
  std::vector<uint8_t> out(16 * 64);
  uint32_t got = 0;
  for (int i = 0; i < 100 && got < 64; ++i) {
    got += host.popOutput(out.data() + 16 * got, 64 - got);
    host.drain();
  }
  ASSERT_EQ(got, 64u);
  EXPECT_FALSE(host.read32(kCtrl) & kCtrlBusy);
  std::vector<uint8_t> want(kRgb32Bytes);
  ycbcrToRgb32(input.data(), want.data());
  EXPECT_EQ(out, want);
}

// Input one quadword at a time: a 64-bit unit is taken only when it is
// whole, so half a unit waits and the command resumes at that unit.
TEST_F(CscPackTest, InputArrivingOneQuadwordAtATime) {
  const std::vector<uint8_t> input = randomBytes(2 * kRgb32Bytes, 13);
  host.write32(kCmd, kPack | kOfm | 2);
  EXPECT_TRUE(s.flags.waitingForInput);
  EXPECT_EQ(s.progress.step[0], 0);
  host.pushInput(input.data(), 1);
  host.drain();
  EXPECT_EQ(s.progress.step[0], 2) << "one quadword is two units";
  DriveOptions o;
  o.chunk = 1;
  // The rest, a quadword at a time; the driver writes the command afresh.
  host.write32(kCmd, 0);  // BCLR
  const DriveResult r = driveCommand(host, kPack | kOfm | 2, input, o);
  ASSERT_TRUE(r.finished);
  std::vector<uint8_t> want(2 * 512);
  for (int mb = 0; mb < 2; ++mb) {
    ditherPack(input.data() + mb * kRgb32Bytes, reinterpret_cast<uint16_t*>(want.data() + mb * 512), false);
  }
  EXPECT_EQ(r.output, want);
}

// PACK to RGB16: truncating or dithered by the pixel's place in the
// macroblock; bit 15 for alpha 0x40 only.
TEST_F(CscPackTest, PackToRgb16) {
  std::vector<uint8_t> input(kRgb32Bytes);
  const uint8_t alphas[] = {0x40, 0x80, 0x00, 0x41, 0xC0, 0x3F};
  for (int p = 0; p < kMacroblockPixels; ++p) {
    input[4 * p] = static_cast<uint8_t>(p);
    input[4 * p + 1] = static_cast<uint8_t>(255 - p);
    input[4 * p + 2] = static_cast<uint8_t>(3 * p);
    input[4 * p + 3] = alphas[p % 6];
  }
  for (const bool dither : {false, true}) {
    const DriveResult r = driveCommand(host, kPack | kOfm | (dither ? kDte : 0) | 1, input);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.output.size(), 512u);
    for (int p = 0; p < kMacroblockPixels; ++p) {
      uint16_t v;
      std::memcpy(&v, r.output.data() + 2 * p, 2);
      const int offset = dither ? ditherOffset(p / 16, p % 16) : 0;
      auto field = [&](int c) { return std::clamp(c + offset, 0, 255) >> 3; };
      const uint16_t want = static_cast<uint16_t>(rgb16(field(p & 255), field(255 - p), field((3 * p) & 255)) |
                                                  (alphas[p % 6] == 0x40 ? 0x8000 : 0));
      ASSERT_EQ(v, want) << "pixel " << p << (dither ? " dithered" : "");
    }
  }
}

// PACK to INDX4: pixel 2c in the low nibble of byte c, 2c + 1 in the high
// one; the dither comes before the lookup; alpha plays no part.
TEST_F(CscPackTest, PackToIndices) {
  std::array<uint16_t, 16> clut{};
  for (int k = 0; k < 16; ++k) clut[k] = rgb16(2 * k, 2 * k, 2 * k);
  loadClut(clut);
  std::vector<uint8_t> input(kRgb32Bytes);
  for (int p = 0; p < kMacroblockPixels; ++p) {
    const uint8_t v = static_cast<uint8_t>(16 * (p % 16));  // field 2 (p % 16): entry p % 16
    std::memset(&input[4 * p], v, 3);
    input[4 * p + 3] = (p & 1) ? 0x40 : 0x80;
  }
  const DriveResult r = driveCommand(host, kPack | 1, input);
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.output.size(), 128u);
  for (int row = 0; row < 16; ++row) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(r.output[8 * row + c], (2 * c + 1) << 4 | 2 * c) << row << "," << c;
    }
  }
  // Entries 0 and 1 are the fields 0 and 2. A component of 8 (field 1)
  // ties between them, and the tie goes to 0; dithered at (0, 0) by -4 it
  // is field 0. A component of 15 is field 1 as well: the dither's +3 at
  // (1, 2) makes it field 2 (entry 1), its -1 at (1, 3) leaves it field 1.
  std::vector<uint8_t> edges(kRgb32Bytes, 0);
  auto put = [&](int row, int col, uint8_t v) { std::memset(&edges[4 * (16 * row + col)], v, 3); };
  put(0, 0, 8);
  put(1, 2, 15);
  put(1, 3, 15);
  for (const bool dither : {false, true}) {
    const DriveResult d = driveCommand(host, kPack | (dither ? kDte : 0) | 1, edges);
    ASSERT_EQ(d.output.size(), 128u);
    EXPECT_EQ(d.output[0] & 0xF, 0) << "a tie goes to the lower index";
    EXPECT_EQ(d.output[8 + 1] & 0xF, dither ? 1 : 0) << "row 1, column 2";
    EXPECT_EQ(d.output[8 + 1] >> 4, 0) << "row 1, column 3";
  }
}

}  // namespace
}  // namespace ipu_test
