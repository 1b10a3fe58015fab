// IDEC through the exports with hand-made slices: the output forms (DTD,
// SGN, DTE, OFM) against the colour stage of the expected samples, DC
// predictor resets by the address increment, escape and stuffing, the
// start-code check and TOP, the output gate, and random feed and drain
// sizes in both transfer modes against an all-at-once run.
#include <array>
#include <cstring>
#include <random>

#include "ipu/colour_conversion.h"
#include "ipu/idec.h"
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

constexpr uint32_t kIdec = 1u << 28;
constexpr uint32_t kDtd = 1u << 24, kSgn = 1u << 25, kDte = 1u << 26, kOfm = 1u << 27;
constexpr uint32_t kSetiqIntra = 5u << 28;
constexpr uint32_t kSetth = 9u << 28;
const std::vector<uint8_t> kSliceStart = {0x00, 0x00, 0x01, 0x05};

// The samples of a macroblock whose blocks carry only DC values: each 8x8
// block flat at its value, placed for frame or field DCT.
std::array<uint8_t, kYcbcrBytes> flatBlocks(const std::array<int, 6>& value, bool fieldDct) {
  std::array<uint8_t, kYcbcrBytes> m{};
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col) {
      const int block = fieldDct ? (row & 1) * 2 + col / 8 : (row / 8) * 2 + col / 8;
      m[16 * row + col] = static_cast<uint8_t>(value[block]);
    }
  }
  std::fill(m.begin() + 256, m.begin() + 320, static_cast<uint8_t>(value[4]));
  std::fill(m.begin() + 320, m.end(), static_cast<uint8_t>(value[5]));
  return m;
}

struct Form {
  bool signFlip = false, dither = false, rgb16 = false;
  uint16_t t0 = 0, t1 = 0;
};

// What the colour stage makes of those samples.
std::vector<uint8_t> colours(const std::array<uint8_t, kYcbcrBytes>& yuv, const Form& f) {
  std::vector<uint8_t> rgb(kRgb32Bytes);
  ycbcrToRgb32(yuv.data(), rgb.data());
  applyThresholds(rgb.data(), f.t0, f.t1);
  if (f.signFlip) flipSigns(rgb.data());
  if (!f.rgb16) return rgb;
  std::vector<uint8_t> packed(2 * kMacroblockPixels);
  ditherPack(rgb.data(), reinterpret_cast<uint16_t*>(packed.data()), f.dither);
  return packed;
}

class IdecTest : public IpuHostDrainTest {
 protected:
  DriveResult idec(uint32_t word, const BitWriter& w) {
    const DriveResult r = driveCommand(host, word, w.quadwords());
    EXPECT_TRUE(r.finished);
    return r;
  }
};

struct FormCase {
  const char* name;
  uint32_t bits;
  bool fieldDctBit;
  Form form;
};

// Two macroblocks: the first with DC differentials that make its blocks
// 128, 136, 144, 152, 120 and 132, the second coded with the quantiser bit
// (its DCs unchanged) and a dct_type bit where DTD asks for one.
TEST_F(IdecTest, OutputForms) {
  const FormCase cases[] = {
      {"RGB32", 0, false, {}},
      {"RGB32, field DCT", kDtd, true, {}},
      {"RGB32, DTD with frame DCT", kDtd, false, {}},
      {"RGB32, signed", kSgn, false, {true}},
      {"RGB32, thresholds", 0, false, {false, false, false, 130, 150}},
      {"RGB16", kOfm, false, {false, false, true}},
      {"RGB16, dithered", kOfm | kDte, false, {false, true, true}},
      {"RGB16, dithered, field DCT, threshold", kOfm | kDte | kDtd, true, {false, true, true, 0, 140}},
      {"RGB32 ignores the dither", kDte, false, {}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshExportState();
    ASSERT_EQ(host.init(true, true), 1);
    host.write32(kCmd, kSetth | static_cast<uint32_t>(c.form.t1) << 16 | c.form.t0);
    BitWriter w;
    for (int mb = 0; mb < 2; ++mb) {
      if (mb == 1) w.bits(kIncrement1);
      w.bits(mb == 0 ? "1" : "01");  // macroblock_type: intra, or intra with quant
      if (c.bits & kDtd) w.bits(c.fieldDctBit ? "1" : "0");
      if (mb == 1) w.value(7, 5);
      if (mb == 0) {
        putIntraBlocks(w, {0, 8, 8, 8, -8, 4});
      } else {
        putIntraBlocks(w, {0, 0, 0, 0, 0, 0});
      }
    }
    putAligned(w, kSliceStart);
    const DriveResult r = idec(kIdec | c.bits | 3u << 16, w);
    const size_t mbBytes = c.form.rgb16 ? 512 : 1024;
    ASSERT_EQ(r.output.size(), 2 * mbBytes);
    const std::vector<uint8_t> first = colours(flatBlocks({128, 136, 144, 152, 120, 132}, c.fieldDctBit), c.form);
    const std::vector<uint8_t> second = colours(flatBlocks({152, 152, 152, 152, 120, 132}, c.fieldDctBit), c.form);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), r.output.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), r.output.begin() + static_cast<long>(mbBytes)));
    EXPECT_TRUE(host.read32(kCtrl) & kCtrlScd);
    EXPECT_EQ(host.read32(kTop), 0x00000105u);
    EXPECT_EQ((host.read32(kCtrl) >> 8) & 0x3F, 0x3Fu);
  }
}

struct IncrementCase {
  std::string between;  // the codes before the second macroblock
  bool reset;
};

// The first macroblock moves the Y and Cb predictors by 16; the second
// carries differentials of 0, so it shows whether they were reset.
TEST_F(IdecTest, AddressIncrementResetsThePredictorsWhenMacroblocksAreSkipped) {
  const std::string escape = kEscape, stuffing = kStuffing;
  const IncrementCase cases[] = {
      {kIncrement1, false},
      {kIncrement2, true},
      {"010", true},  // increment 3
      {escape + kIncrement1, true},
      {stuffing + kIncrement1, false},
      {stuffing + stuffing + kIncrement1, false},
  };
  for (const IncrementCase& c : cases) {
    SCOPED_TRACE(c.between);
    freshExportState();
    ASSERT_EQ(host.init(true, true), 1);
    BitWriter w;
    w.bits("1");
    putIntraBlocks(w, {16, 0, 0, 0, 16, 0});
    w.bits(c.between.c_str());
    w.bits("1");
    putIntraBlocks(w, {0, 0, 0, 0, 0, 0});
    putAligned(w, kSliceStart);
    const DriveResult r = idec(kIdec, w);
    ASSERT_EQ(r.output.size(), 2048u);
    const int y = c.reset ? 128 : 144, cb = c.reset ? 128 : 144;
    const Rgb want = ycbcrToRgbPixel(y, cb, 128);
    const uint8_t* p = r.output.data() + 1024;
    EXPECT_EQ((Rgb{p[0], p[1], p[2]}), want);
    EXPECT_EQ(s.mbaSkipCount, 0) << "cleared by the last output";
  }
}

// After the last macroblock: the code that ends the slice and what the
// start-code check makes of what follows it.
TEST_F(IdecTest, EndOfSlice) {
  const TailCase cases[] = {
      {"zero bytes, then a start code",
       {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0xB3, 0x44},
       true,
       true,
       false,
       0x000001B3},
      {"the next bits are not zero", {0x02, 0x40, 0x00, 0x01}, false, false, false, 0x02400001},
      {"zero bytes, then not a prefix", {0x00, 0x00, 0x00, 0x00, 0x02, 0x10}, true, false, true, 0x00000210},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.what);
    freshExportState();
    ASSERT_EQ(host.init(true, true), 1);
    host.clearRecord();
    BitWriter w;
    w.bits("1");
    putIntraBlocks(w, {0, 0, 0, 0, 0, 0});
    putTail(w, c);
    const DriveResult r = idec(kIdec, w);
    EXPECT_EQ(r.output.size(), 1024u);
    expectTailResult(host, c);
  }
}

// Channel 3 stopped: nothing is decoded; started, the slice goes on.
TEST_F(IpuCoreTest, IdecWaitsForChannel3) {
  BitWriter w;
  w.bits("1");
  putIntraBlocks(w, {0, 0, 0, 0, 0, 0});
  putAligned(w, kSliceStart);
  const std::vector<uint8_t> q = w.quadwords();
  host.pushInput(q.data(), static_cast<uint32_t>(q.size() / 16));
  host.write32(kCmd, kIdec);
  host.drain();
  EXPECT_TRUE(host.read32(kCtrl) & kCtrlBusy);
  EXPECT_TRUE(s.flags.waitingForOutput);
  EXPECT_EQ(host.read32(kBp) & 0x7F, 0u) << "nothing consumed";
  host.write32(kCh3 + kMadr, 0x4000);
  host.write32(kCh3 + kQwc, 64);
  host.write32(kCh3 + kChcr, 0x100);
  host.drain();
  EXPECT_FALSE(host.read32(kCtrl) & kCtrlBusy);
  const Rgb grey = ycbcrToRgbPixel(128, 128, 128);
  const std::vector<uint8_t> out = host.bytesAt(0x4000, 1024);
  for (int i = 0; i < 256; ++i) ASSERT_EQ((Rgb{out[4 * i], out[4 * i + 1], out[4 * i + 2]}), grey) << i;
}

// Output left in the FIFO by an earlier command keeps the gate shut even
// with all the slice's input present.
TEST_F(IdecTest, WaitsForAnEmptyOutputFifo) {
  const std::vector<uint8_t> raw(16 * 24, 0x80);
  host.pushInput(raw.data(), 8);
  host.write32(kCmd, 7u << 28 | 1);  // CSC of one macroblock, input still short
  host.pushInput(raw.data(), 8);
  host.drain();
  host.pushInput(raw.data(), 8);
  host.drain();
  ASSERT_EQ((host.read32(kCtrl) >> 4) & 0xF, 8u) << "CSC filled the output FIFO";
  BitWriter w;
  w.bits("1");
  putIntraBlocks(w, {0, 0, 0, 0, 0, 0});
  putAligned(w, kSliceStart);
  const std::vector<uint8_t> q = w.quadwords();
  host.write32(kCmd, 0);  // BCLR: the input goes, the output stays
  host.pushInput(q.data(), static_cast<uint32_t>(q.size() / 16));
  host.write32(kCmd, kIdec);
  host.drain();
  EXPECT_TRUE(host.read32(kCtrl) & kCtrlBusy);
  EXPECT_EQ(s.progress.step[1], 0) << "the macroblock is not decoded";
  std::vector<uint8_t> chunk(16 * 8);
  ASSERT_EQ(host.popOutput(chunk.data(), 8), 8u);
  std::vector<uint8_t> out;
  for (int i = 0; i < 100 && (host.read32(kCtrl) & (kCtrlBusy | kCtrlOfcMask)); ++i) {
    host.drain();
    const uint32_t n = host.popOutput(chunk.data(), 8);
    out.insert(out.end(), chunk.begin(), chunk.begin() + 16 * n);
  }
  EXPECT_FALSE(host.read32(kCtrl) & kCtrlBusy);
  EXPECT_EQ(out.size(), 1024u);
}

// A slice of four macroblocks with AC coefficients and a long run of zero
// bytes before the start code: the same pixels, TOP and flags whatever the
// sizes of pushes, pops and channel blocks.
TEST(IdecTransfers, RandomChunksGiveTheAllAtOnceResult) {
  std::mt19937 random(11);
  BitWriter w;
  for (int mb = 0; mb < 4; ++mb) {
    if (mb > 0) w.bits(mb == 2 ? kIncrement2 : kIncrement1);
    w.bits("01");
    w.value(4 + mb, 5);
    RunLevels ac;
    for (int i = 0; i < 10; ++i) {
      const int level = static_cast<int>(random() % 8) - 4;
      ac.push_back({static_cast<int>(random() % 3), level >= 0 ? level + 1 : level});
    }
    putIntraBlocks(w, {3 * mb, -mb, 2, 0, 5 - mb, mb}, ac);
  }
  putAligned(w, std::vector<uint8_t>(40, 0));
  w.bytes(kSliceStart);
  const std::vector<uint8_t> input = w.quadwords();
  for (const uint32_t form : {0u, kOfm | kDte, kSgn}) {
    auto run = [&](Transfer t, std::mt19937* r) {
      freshExportState();
      IpuTestHost host;
      EXPECT_EQ(host.init(t == Transfer::HostFifo, true), 1);
      EXPECT_TRUE(driveCommand(host, kSetiqIntra, std::vector<uint8_t>(64, 20)).finished);
      DriveOptions o;
      o.transfer = t;
      o.random = r;
      DriveResult result = driveCommand(host, kIdec | form | 6u << 16, input, o);
      EXPECT_TRUE(result.finished);
      const uint32_t ctrl = host.read32(kCtrl), top = host.read32(kTop);
      result.output.push_back(static_cast<uint8_t>(ctrl >> 8));
      result.output.insert(result.output.end(), reinterpret_cast<const uint8_t*>(&top),
                           reinterpret_cast<const uint8_t*>(&top) + 4);
      return result.output;
    };
    const std::vector<uint8_t> once = run(Transfer::HostFifo, nullptr);
    const size_t mbBytes = (form & kOfm) ? 512 : 1024;
    ASSERT_EQ(once.size(), 4 * mbBytes + 5);
    EXPECT_EQ(once[4 * mbBytes] & 0x80, 0x80) << "SCD";
    for (int seed = 0; seed < 5; ++seed) {
      std::mt19937 r(seed);
      EXPECT_EQ(run(Transfer::HostFifo, &r), once) << "host FIFO, form " << form << ", seed " << seed;
      EXPECT_EQ(run(Transfer::Dma, &r), once) << "channels, form " << form << ", seed " << seed;
    }
  }
}

}  // namespace
}  // namespace ipu_test
