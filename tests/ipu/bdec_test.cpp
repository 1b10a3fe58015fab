// BDEC through the exports: intra and non-intra macroblocks from hand-made
// streams, DC resets, field DCT, the coded_block_pattern codes, the output
// pacing, the start-code check and TOP, the output gate, and random feed
// and drain sizes in both transfer modes against an all-at-once run.
#include <array>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "ipu/coded_block_pattern.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "ipu/mpeg_decoder_state.h"
#include "tests/ipu/ipu_command_driver.h"
#include "tests/ipu/ipu_fixture.h"
#include "tests/ipu/ipu_macroblock_writer.h"
#include "tests/ipu/slice_tail.h"

namespace ipu_test {
namespace {

using namespace ipu;

constexpr uint32_t kBdec = 2u << 28;
constexpr uint32_t kMi = 1u << 27, kDcr = 1u << 26, kDt = 1u << 25;
constexpr uint32_t kSetiqIntra = 5u << 28;
constexpr uint32_t kSetiqNonIntra = kSetiqIntra | 1u << 27;
constexpr uint32_t qsc(uint32_t code) { return code << 16; }

using Samples = std::array<int16_t, 384>;  // Y 16x16, Cb 8x8, Cr 8x8

Samples samplesOf(const std::vector<uint8_t>& out) {
  Samples s{};
  EXPECT_EQ(out.size(), sizeof s);
  std::memcpy(s.data(), out.data(), std::min(out.size(), sizeof s));
  return s;
}

// A sequence header start code after the macroblock, for the start-code
// check to stop at.
const std::vector<uint8_t> kSequenceHeader = {0x00, 0x00, 0x01, 0xB3};

class BdecTest : public IpuHostDrainTest {
 protected:
  Samples bdec(uint32_t word, const BitWriter& w) {
    const DriveResult r = driveCommand(host, word, w.quadwords());
    EXPECT_TRUE(r.finished);
    return samplesOf(r.output);
  }
  void loadNonIntraMatrix(uint8_t value) {
    const DriveResult r = driveCommand(host, kSetiqNonIntra, std::vector<uint8_t>(64, value));
    ASSERT_TRUE(r.finished);
  }
};

struct DcCase {
  uint32_t idp;
  bool reset;
  int dc[6];
  int y, cb, cr;  // the flat value of each plane
};

TEST_F(BdecTest, IntraMacroblockOfDcValues) {
  const DcCase cases[] = {
      {0, true, {0, 0, 0, 0, 0, 0}, 128, 128, 128},  // 1024 everywhere gives 128
      {2, true, {0, 0, 0, 0, 0, 0}, 128, 128, 128},  // predictors start at 512
      {1, true, {16, 0, 0, 0, -16, 8}, 136, 120, 132},
      {0, false, {0, 0, 0, 0, 0, 0}, 0, 0, 0},  // the hard reset left them 0
      {0, true, {-128, 0, 0, 0, 127, -128}, 0, 255, 0},
  };
  for (const DcCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "IDP " << c.idp << " reset " << c.reset << " Y " << c.y);
    freshExportState();
    ASSERT_EQ(host.init(true, true), 1);
    host.write32(kCtrl, c.idp << 16);
    BitWriter w;
    putIntraBlocks(w, c.dc);
    putAligned(w, kSequenceHeader);
    const Samples s = bdec(kBdec | kMi | (c.reset ? kDcr : 0), w);
    for (int i = 0; i < 384; ++i) ASSERT_EQ(s[i], i < 256 ? c.y : i < 320 ? c.cb : c.cr) << i;
    EXPECT_EQ((host.read32(kCtrl) >> 8) & 0x3F, 0x3Fu);
  }
}

// Luminance blocks of 128, 136, 144 and 152: quadrants with frame DCT; with
// field DCT blocks 0 and 1 take the even rows, 2 and 3 the odd ones.
TEST_F(BdecTest, FrameAndFieldDct) {
  for (const bool field : {false, true}) {
    SCOPED_TRACE(field ? "field DCT" : "frame DCT");
    freshExportState();
    ASSERT_EQ(host.init(true, true), 1);
    BitWriter w;
    putIntraBlocks(w, {0, 8, 8, 8, 0, 0});
    putAligned(w, kSequenceHeader);
    const Samples s = bdec(kBdec | kMi | kDcr | (field ? kDt : 0), w);
    for (int row = 0; row < 16; ++row) {
      for (int col = 0; col < 16; ++col) {
        const int block = field ? (row & 1) * 2 + col / 8 : (row / 8) * 2 + col / 8;
        ASSERT_EQ(s[16 * row + col], 128 + 8 * block) << row << "," << col;
      }
    }
  }
}

// Every pattern has one code, the codes form a prefix code that leaves out
// only nine zero bits, which give pattern 0 and take nothing.
TEST(CodedBlockPattern, TableIsAPrefixCodeOfEveryPattern) {
  std::map<int, std::pair<uint32_t, int>> codeOf;  // pattern -> (code, length)
  double kraft = 0;
  for (uint32_t prefix = 0; prefix < 512; ++prefix) {
    const CbpEntry e = decodeCodedBlockPattern(prefix << 23 | 0x7FFFFF);
    if (prefix == 0) {
      EXPECT_EQ(e.pattern, 0);
      EXPECT_EQ(e.length, 0);
      continue;
    }
    ASSERT_GE(e.length, 3);
    ASSERT_LE(e.length, 9);
    const uint32_t code = prefix >> (9 - e.length);
    const auto [it, fresh] = codeOf.emplace(e.pattern, std::make_pair(code, int(e.length)));
    if (fresh) {
      kraft += 1.0 / (1 << e.length);
    } else {
      EXPECT_EQ(it->second, std::make_pair(code, int(e.length))) << "pattern " << int(e.pattern) << " has two codes";
    }
    // Whatever follows the code does not change it.
    EXPECT_EQ(decodeCodedBlockPattern(code << (32 - e.length)).pattern, e.pattern);
  }
  EXPECT_EQ(codeOf.size(), 64u);
  EXPECT_DOUBLE_EQ(kraft, 1.0 - 1.0 / 512);
  const std::map<int, std::pair<uint32_t, int>> anchors = {
      {60, {0b111, 3}}, {4, {0b1101, 4}}, {1, {0b01011, 5}}, {63, {0b001100, 6}}, {0, {0b000000001, 9}}};
  for (const auto& [pattern, code] : anchors) EXPECT_EQ(codeOf[pattern], code) << pattern;
}

struct CbpCase {
  const char* code;
  int pattern;
};

// A non-intra macroblock: the pattern's coded blocks carry the DC
// coefficient level 1 (+ for even, - for odd block numbers); the others
// stay 0. With matrix 16 and quantiser scale 32 the DC is 48 or -48, which
// the IDCT turns into 6 or -6 everywhere.
TEST_F(BdecTest, NonIntraCodedBlockPattern) {
  const CbpCase cases[] = {{"1010", 0x20}, {"01011", 0x01}, {"001100", 0x3F}, {"111", 60}, {"0000 0001 0", 39}};
  for (const CbpCase& c : cases) {
    SCOPED_TRACE(c.code);
    freshExportState();
    ASSERT_EQ(host.init(true, true), 1);
    loadNonIntraMatrix(16);
    BitWriter w;
    w.bits(c.code);
    for (int b = 0; b < 6; ++b) {
      if (!(c.pattern & (0x20 >> b))) continue;
      putCoefficient(w, CoefficientTable::Zero, 0, (b & 1) ? -1 : 1, true, false);
      putEndOfBlock(w, CoefficientTable::Zero);
    }
    putAligned(w, kSequenceHeader);
    const Samples s = bdec(kBdec | qsc(16), w);
    for (int i = 0; i < 384; ++i) {
      const int block = i < 256 ? ((i / 16) / 8) * 2 + (i % 16) / 8 : i < 320 ? 4 : 5;
      const int want = (c.pattern & (0x20 >> block)) ? ((block & 1) ? -6 : 6) : 0;
      ASSERT_EQ(s[i], want) << "sample " << i;
    }
    EXPECT_EQ((host.read32(kCtrl) >> 8) & 0x3F, static_cast<uint32_t>(c.pattern));
  }
}

// Nine zero bits where the pattern belongs: pattern 0, nothing taken; the
// start code that follows is found right there.
TEST_F(BdecTest, NineZeroBitsArePattern0) {
  BitWriter w;
  w.bytes(kSequenceHeader);
  const Samples s = bdec(kBdec | qsc(16), w);
  for (int16_t v : s) ASSERT_EQ(v, 0);
  EXPECT_EQ((host.read32(kCtrl) >> 8) & 0x3F, 0u);
  EXPECT_TRUE(host.read32(kCtrl) & kCtrlScd);
  EXPECT_EQ(host.read32(kTop), 0x000001B3u);
}

TEST_F(BdecTest, StartCodeCheckAndTop) {
  const TailCase cases[] = {
      {"start code", {0x00, 0x00, 0x01, 0xB3, 0x12}, true, true, false, 0x000001B3},
      {"zero bytes, then a start code",
       {0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0x77},
       true,
       true,
       false,
       0x00000100},
      {"a non-zero byte", {0x5A, 0x12, 0x34, 0x56, 0x78}, false, false, false, 0x5A123456},
      {"zero bytes, then no prefix", {0x00, 0x00, 0x00, 0x02, 0x99}, true, false, true, 0x00000299},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.what);
    freshExportState();
    ASSERT_EQ(host.init(true, true), 1);
    host.clearRecord();
    BitWriter w;
    putIntraBlocks(w, {0, 0, 0, 0, 0, 0});
    putTail(w, c);
    bdec(kBdec | kMi | kDcr, w);
    expectTailResult(host, c);
  }
}

// The first output of a command waits once for 64 cycles; then the FIFO
// takes 8 of the 48 quadwords and the command waits for it to be read.
TEST_F(BdecTest, OutputPacingAndAFullFifo) {
  BitWriter w;
  putIntraBlocks(w, {0, 0, 0, 0, 0, 0});
  putAligned(w, kSequenceHeader);
  host.pushInput(w.quadwords().data(), static_cast<uint32_t>(w.quadwords().size() / 16));
  host.write32(kCmd, kBdec | kMi | kDcr);
  ASSERT_EQ(host.step(1), 1u);  // the command's first run, 64 cycles on
  EXPECT_EQ((host.read32(kCtrl) >> 4) & 0xF, 0u) << "nothing pushed yet";
  EXPECT_EQ(s.progress.step[0], 3);
  EXPECT_TRUE(s.clock.pendingEvents & (1u << IpuProcess));
  EXPECT_EQ(s.clock.eventDelay[IpuProcess], 64u);
  ASSERT_EQ(host.step(1), 1u);
  EXPECT_EQ((host.read32(kCtrl) >> 4) & 0xF, 8u);
  EXPECT_EQ(s.decoder.outputRemaining, 40u);
  EXPECT_EQ(s.decoder.outputPosition, 32u);
  EXPECT_TRUE(s.flags.waitingForOutput);
  host.drain();
  EXPECT_TRUE(host.read32(kCtrl) & kCtrlBusy) << "waits for the FIFO to be read";
  std::vector<uint8_t> out(16 * 48);
  uint32_t got = 0;
  while (host.read32(kCtrl) & kCtrlBusy || (host.read32(kCtrl) & 0xF0)) {
    got += host.popOutput(out.data() + 16 * got, 8);
    host.drain();
    ASSERT_LE(got, 48u);
  }
  EXPECT_EQ(got, 48u);
  for (int i = 0; i < 384; ++i) ASSERT_EQ(reinterpret_cast<int16_t*>(out.data())[i], 128);
}

// Without channel 3 running nothing is decoded; starting it lets the
// command go on, and the samples land in guest memory.
TEST_F(IpuCoreTest, BdecWaitsForChannel3) {
  BitWriter w;
  putIntraBlocks(w, {0, 0, 0, 0, 0, 0});
  putAligned(w, kSequenceHeader);
  const std::vector<uint8_t> q = w.quadwords();
  host.pushInput(q.data(), static_cast<uint32_t>(q.size() / 16));
  host.write32(kCmd, kBdec | kMi | kDcr);
  host.drain();
  EXPECT_TRUE(host.read32(kCtrl) & kCtrlBusy);
  EXPECT_TRUE(s.flags.waitingForOutput);
  EXPECT_EQ(s.progress.step[0], 2);
  EXPECT_EQ(host.read32(kBp) & 0x7F, 0u) << "nothing consumed";
  host.write32(kCh3 + kMadr, 0x2000);
  host.write32(kCh3 + kQwc, 48);
  host.write32(kCh3 + kChcr, 0x100);
  host.drain();
  EXPECT_FALSE(host.read32(kCtrl) & kCtrlBusy);
  const std::vector<uint8_t> out = host.bytesAt(0x2000, 768);
  for (int i = 0; i < 384; ++i) ASSERT_EQ(reinterpret_cast<const int16_t*>(out.data())[i], 128) << i;
}

// Random AC coefficients in every block: the same samples, TOP and flags
// whatever the sizes of pushes, pops and channel blocks.
TEST(BdecTransfers, RandomChunksGiveTheAllAtOnceResult) {
  std::mt19937 random(7);
  BitWriter w;
  RunLevels ac;
  for (int i = 0; i < 12; ++i) {
    const int level = static_cast<int>(random() % 8) - 4;
    ac.push_back({static_cast<int>(random() % 4), level >= 0 ? level + 1 : level});
  }
  putIntraBlocks(w, {5, -3, 2, 0, 7, -9}, ac);
  putAligned(w, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0xB3});
  const std::vector<uint8_t> input = w.quadwords();
  auto run = [&](Transfer t, std::mt19937* r) {
    freshExportState();
    IpuTestHost host;
    EXPECT_EQ(host.init(t == Transfer::HostFifo, true), 1);
    host.write32(kCtrl, 1u << 16);
    EXPECT_TRUE(driveCommand(host, kSetiqIntra, std::vector<uint8_t>(64, 16)).finished);
    DriveOptions o;
    o.transfer = t;
    o.random = r;
    DriveResult result = driveCommand(host, kBdec | kMi | kDcr | qsc(9), input, o);
    EXPECT_TRUE(result.finished);
    result.output.push_back(static_cast<uint8_t>(host.read32(kCtrl) >> 8));
    const uint32_t top = host.read32(kTop);
    result.output.insert(result.output.end(), reinterpret_cast<const uint8_t*>(&top),
                         reinterpret_cast<const uint8_t*>(&top) + 4);
    return result.output;
  };
  const std::vector<uint8_t> once = run(Transfer::HostFifo, nullptr);
  ASSERT_EQ(once.size(), 768u + 5);
  std::set<int16_t> distinct(reinterpret_cast<const int16_t*>(once.data()),
                             reinterpret_cast<const int16_t*>(once.data()) + 384);
  EXPECT_GT(distinct.size(), 20u) << "the coefficients shape the samples";
  for (int seed = 0; seed < 6; ++seed) {
    std::mt19937 r(seed);
    EXPECT_EQ(run(Transfer::HostFifo, &r), once) << "host FIFO, seed " << seed;
    EXPECT_EQ(run(Transfer::Dma, &r), once) << "channels, seed " << seed;
  }
}

}  // namespace
}  // namespace ipu_test
