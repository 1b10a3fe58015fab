// Block coefficient decoding: hand-made fixtures for the edge cases, random
// blocks coded with the standard's tables (by the test's own encoder) in
// every mode, and resumption with the input cut at every quadword boundary.
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "ipu/block_decoder.h"
#include "ipu/block_output.h"
#include "ipu/dequant.h"
#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/mpeg_tables.h"
#include "tests/ipu/bit_writer.h"
#include "tests/ipu/block_encoder.h"
#include "tests/ipu/ipu_fixture.h"

namespace ipu_test {
namespace {

using namespace ipu;
using Block = std::array<s16, 64>;

Block currentBlock(const State& s) {
  Block b;
  std::memcpy(b.data(), s.decoder.dctBlock, sizeof s.decoder.dctBlock);
  return b;
}

// Bits consumed since the stream started, from the BP register and the
// count of quadwords pushed.
class BlockDecoderTest : public IpuCoreTest {
 protected:
  void SetUp() override {
    IpuCoreTest::SetUp();
    stream_.clear();
    pushed_ = 0;
  }
  // The stream with a quadword of padding, fed as the FIFO takes it.
  void load(const BitWriter& w, uint8_t fill = 0) {
    stream_ = w.quadwords(fill);
    stream_.insert(stream_.end(), 16, fill);
    feed(stream_.size() / 16);
  }
  // Pushes quadwords until `limit` of them are in (or the FIFO is full).
  void feed(size_t limit) {
    while (pushed_ < limit && pushed_ < stream_.size() / 16 && host.pushInput(stream_.data() + 16 * pushed_, 1) == 1) {
      ++pushed_;
    }
  }
  u32 consumedBits() {
    const u32 bp = host.read32(kBp);
    return static_cast<u32>(128 * (pushed_ - ((bp >> 8) & 0xF) - ((bp >> 16) & 3)) + (bp & 0x7F));
  }
  size_t streamQuadwords() const { return stream_.size() / 16; }

  // One block decoded to the end, feeding input whenever it waits.
  Block decodeBlock(bool intra, int component) {
    bool resuming = false;
    for (;;) {
      const BlockDecode r = intra ? decodeIntraBlock(s, component, resuming) : decodeNonIntraBlock(s, resuming);
      if (r == BlockDecode::Finished) return currentBlock(s);
      EXPECT_TRUE(s.flags.waitingForInput);
      const size_t before = pushed_;
      feed(streamQuadwords());
      if (pushed_ == before) {
        ADD_FAILURE() << "the block asks for more input than the stream holds";
        return currentBlock(s);
      }
      resuming = true;
    }
  }

  std::vector<uint8_t> stream_;
  size_t pushed_ = 0;
};

void setIntraParameters(State& s, int idp, int q, bool mpeg1, bool vlc1, bool alternate, u8 matrix) {
  s.decoder.intraDcPrecision = idp;
  s.decoder.quantiserScale = q;
  s.decoder.mpeg1 = mpeg1;
  s.decoder.intraVlcFormat = vlc1;
  s.decoder.alternateScan = alternate;
  std::fill(std::begin(s.decoder.intraMatrix), std::end(s.decoder.intraMatrix), matrix);
  std::fill(std::begin(s.decoder.nonIntraMatrix), std::end(s.decoder.nonIntraMatrix), matrix);
}

TEST_F(BlockDecoderTest, DcValueFollowsTheIntraDcPrecision) {
  struct Case {
    int idp;
    s16 predictor;
    int differential;
    s16 dc;
  } cases[] = {
      {0, 128, 0, 1024}, {1, 256, 0, 1024},     {2, 512, 0, 1024},    {2, 512, 5, 1034},
      {0, 128, -7, 968}, {0, 0, -2047, -16376}, {1, 100, 2047, 8588},
  };
  for (const Case& c : cases) {
    SetUp();
    setIntraParameters(s, c.idp, 2, false, false, false, 16);
    s.decoder.dcPredictor[0] = c.predictor;
    BitWriter w;
    putDcDifferential(w, 0, c.differential);
    putEndOfBlock(w, CoefficientTable::Zero);
    load(w);
    const Block b = decodeBlock(true, 0);
    EXPECT_EQ(b[0], c.dc) << c.idp << " " << c.differential;
    EXPECT_EQ(s.decoder.dcPredictor[0], c.predictor + c.differential);
    EXPECT_EQ(consumedBits(), w.bitCount());
  }
}

TEST_F(BlockDecoderTest, LuminanceDcOfNineOnesIsSizeEleven) {
  setIntraParameters(s, 0, 2, false, false, false, 16);
  s.decoder.dcPredictor[0] = 0;
  BitWriter w;
  w.bits("1111 1111 1").bits("000 0000 0000").bits("10");
  load(w);
  decodeBlock(true, 0);
  EXPECT_EQ(s.decoder.dcPredictor[0], -2047);
  EXPECT_EQ(consumedBits(), 9u + 11u + 2u);
}

// Table B-14 "1s" is run 0, level 1 at the first coefficient of a non-intra
// block; later the same bits "10" end the block.
TEST_F(BlockDecoderTest, NonIntraFirstCoefficientCode) {
  setIntraParameters(s, 0, 2, false, false, false, 16);
  BitWriter w;
  w.bits("1 0").bits("10");
  load(w, 0xFF);
  const Block b = decodeBlock(false, 0);
  EXPECT_EQ(b[0], (3 * 16 * 2) >> 5);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(consumedBits(), 4u);
}

TEST_F(BlockDecoderTest, Mpeg1EscapeOfTwoBytesReachesMinus255) {
  setIntraParameters(s, 0, 2, true, false, false, 16);
  s.decoder.dcPredictor[0] = 128;
  BitWriter w;
  w.bits("100").bits("0000 01").value(0, 6).value(0x80, 8).value(0x01, 8).bits("10");
  load(w);
  const Block b = decodeBlock(true, 0);
  EXPECT_EQ(b[kZigzagScan[1]], dequantIntraEscape(-255, 16, 2, true));
  EXPECT_EQ(b[kZigzagScan[1]], -509);
  EXPECT_EQ(consumedBits(), w.bitCount());
}

// After a hard reset the matrices are zero: MPEG-2 AC values are 0, MPEG-1
// makes the zero product odd (-1, then the sign).
TEST_F(BlockDecoderTest, ZeroMatricesAfterTheHardReset) {
  for (bool mpeg1 : {false, true}) {
    SetUp();
    s.decoder.quantiserScale = 8;
    s.decoder.mpeg1 = mpeg1;
    s.decoder.dcPredictor[0] = 128;
    BitWriter w;
    w.bits("100");
    putCoefficient(w, CoefficientTable::Zero, 0, 3, false, mpeg1);
    putCoefficient(w, CoefficientTable::Zero, 0, -2, false, mpeg1);
    putEndOfBlock(w, CoefficientTable::Zero);
    load(w);
    const Block b = decodeBlock(true, 0);
    EXPECT_EQ(b[0], 1024);
    EXPECT_EQ(b[kZigzagScan[1]], mpeg1 ? -1 : 0);
    EXPECT_EQ(b[kZigzagScan[2]], mpeg1 ? 1 : 0);
  }
}

TEST_F(BlockDecoderTest, TableOneEndOfBlockAndFirstCode) {
  setIntraParameters(s, 0, 2, false, true, false, 16);
  s.decoder.dcPredictor[1] = 128;
  BitWriter w;
  w.bits("00").bits("10 1").bits("0110");  // chroma DC size 0; run 0 level -1; end of block
  load(w, 0xFF);
  const Block b = decodeBlock(true, 1);
  EXPECT_EQ(b[kZigzagScan[1]], -2);
  EXPECT_EQ(consumedBits(), 9u);
}

// An escape whose run reaches position 64 ends the block before its level:
// the 12 level bits stay in the stream.
TEST_F(BlockDecoderTest, EscapeRunPastTheBlockLeavesItsLevel) {
  setIntraParameters(s, 0, 2, false, false, false, 16);
  s.decoder.dcPredictor[0] = 128;
  BitWriter w;
  w.bits("100").bits("0000 01").value(63, 6).value(0x7FF, 12);
  load(w);
  const Block b = decodeBlock(true, 0);
  EXPECT_EQ(consumedBits(), 3u + 6u + 6u);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(b[i], 0) << i;
}

// Twelve zero bits are no code: the block ends without consuming them.
TEST_F(BlockDecoderTest, InvalidCodeEndsTheBlockInPlace) {
  setIntraParameters(s, 0, 2, false, false, false, 16);
  s.decoder.dcPredictor[0] = 128;
  BitWriter w;
  w.bits("100").bits("011 0").bits("0000 0000 0000 1111");
  load(w);
  const Block b = decodeBlock(true, 0);
  EXPECT_EQ(b[kZigzagScan[2]], 2);  // run 1, level 1
  EXPECT_EQ(consumedBits(), 7u);
  EXPECT_EQ(s.progress.step[4], 0);
  EXPECT_EQ(s.progress.step[5], 0);
}

TEST_F(BlockDecoderTest, SaturationAndAlternateScan) {
  struct Case {
    bool intra, alternate;
    int level;
    s16 expected;
  } cases[] = {
      {true, false, 2047, 2047},   {true, false, -2047, -2048}, {false, true, 2047, 2047},
      {false, true, -2048, -2048}, {true, true, 1, 1785},  // 255 * 112 >> 4, not saturated
  };
  for (const Case& c : cases) {
    SetUp();
    setIntraParameters(s, 0, 112, false, false, c.alternate, 255);
    s.decoder.dcPredictor[0] = 128;
    BitWriter w;
    if (c.intra) w.bits("100");
    putCoefficient(w, CoefficientTable::Zero, 0, c.level, !c.intra, false, true);
    putEndOfBlock(w, CoefficientTable::Zero);
    load(w);
    const Block b = decodeBlock(c.intra, 0);
    const int position = c.intra ? 1 : 0;
    const u8 index = (c.alternate ? kAlternateScan : kZigzagScan)[position];
    EXPECT_EQ(b[index], c.expected) << c.level;
  }
}

// The matrix is indexed by scan position, not by the coefficient's place:
// under the alternate scan, position 1 (row 1, column 0) takes entry 1,
// which is why a host permutes a zigzag-ordered matrix for that scan.
TEST_F(BlockDecoderTest, MatrixIsIndexedByScanPosition) {
  setIntraParameters(s, 0, 2, false, false, true, 16);
  s.decoder.intraMatrix[1] = 48;
  s.decoder.intraMatrix[8] = 99;  // row 1, column 0 in natural order
  s.decoder.dcPredictor[0] = 128;
  BitWriter w;
  w.bits("100").bits("11 0").bits("10");  // run 0, level 1; end of block
  load(w);
  const Block b = decodeBlock(true, 0);
  EXPECT_EQ(kAlternateScan[1], storageIndex(8));
  EXPECT_EQ(b[storageIndex(8)], (1 * 48 * 2) >> 4);
}

// ---- Random blocks coded by the test's encoder ----

struct Mode {
  const char* name;
  bool intra, mpeg1, vlc1, alternate;
};
constexpr Mode kModes[] = {
    {"intra MPEG-2, Table B-14", true, false, false, false},
    {"intra MPEG-2, Table B-15, alternate scan", true, false, true, true},
    {"intra MPEG-1", true, true, false, false},
    {"intra MPEG-1 ignores intra_vlc_format", true, true, true, false},
    {"non-intra MPEG-2", false, false, false, false},
    {"non-intra MPEG-2, alternate scan", false, false, false, true},
    {"non-intra MPEG-1", false, true, false, false},
};

struct CodedBlock {
  int component = 0;
  int differential = 0;
  std::vector<std::pair<int, int>> runLevels;  // (run, level)
  std::vector<bool> escaped;
};

// A random macroblock of six blocks and its stream; `expected` gets each
// block's coefficients as the decoder must leave them.
BitWriter randomMacroblock(const State& s, std::mt19937& rng, const Mode& m, std::vector<Block>* expected) {
  const CoefficientTable table = m.intra && m.vlc1 && !m.mpeg1 ? CoefficientTable::One : CoefficientTable::Zero;
  const int maxLevel = m.mpeg1 ? 255 : 2047;
  const u8* scan = m.alternate ? kAlternateScan.data() : kZigzagScan.data();
  BitWriter w;
  s16 predictor[3] = {s.decoder.dcPredictor[0], s.decoder.dcPredictor[1], s.decoder.dcPredictor[2]};
  for (int block = 0; block < 6; ++block) {
    const int component = block < 4 ? 0 : block - 3;
    Block b{};
    int i = 0;
    if (m.intra) {
      const int differential = std::uniform_int_distribution<int>(-300, 300)(rng);
      putDcDifferential(w, component, differential);
      predictor[component] = static_cast<s16>(predictor[component] + differential);
      b[0] = static_cast<s16>(predictor[component] * (1 << (3 - s.decoder.intraDcPrecision)));
      i = 1;
    }
    // A coded non-intra block has at least one coefficient.
    const int count = std::uniform_int_distribution<int>(m.intra ? 0 : 1, 24)(rng);
    for (int k = 0; k < count && i < 64; ++k) {
      const int run = std::min(std::geometric_distribution<int>(0.35)(rng), 63 - i);
      i += run;
      const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
      int level = roll < 70 ? 1 + std::geometric_distribution<int>(0.3)(rng)
                            : std::uniform_int_distribution<int>(1, maxLevel)(rng);
      level = std::min(level, maxLevel);
      if (rng() & 1) level = -level;
      const bool forceEscape = roll >= 90;
      const bool escape = forceEscape || !tableHasCode(table, run, level);
      putCoefficient(w, table, run, level, !m.intra && k == 0, m.mpeg1, escape);
      const int wq = m.intra ? s.decoder.intraMatrix[i] : s.decoder.nonIntraMatrix[i];
      const int q = s.decoder.quantiserScale;
      int v;
      if (m.intra) {
        v = escape ? dequantIntraEscape(level, wq, q, m.mpeg1)
                   : dequantIntraTable(std::abs(level), wq, q, m.mpeg1, level < 0);
      } else {
        v = escape ? dequantNonIntraEscape(level, wq, q, m.mpeg1)
                   : dequantNonIntraTable(std::abs(level), wq, q, level < 0);
      }
      b[scan[i]] = static_cast<s16>(v);
      ++i;
    }
    putEndOfBlock(w, table);  // also after coefficient 63
    expected->push_back(b);
  }
  return w;
}

void randomParameters(State& s, std::mt19937& rng, const Mode& m) {
  s.decoder.mpeg1 = m.mpeg1;
  s.decoder.intraVlcFormat = m.vlc1;
  s.decoder.alternateScan = m.alternate;
  s.decoder.intraDcPrecision = m.mpeg1 ? 0 : std::uniform_int_distribution<int>(0, 2)(rng);
  s.decoder.quantiserScale = std::uniform_int_distribution<int>(1, 62)(rng);
  for (int i = 0; i < 64; ++i) {
    s.decoder.intraMatrix[i] = static_cast<u8>(std::uniform_int_distribution<int>(1, 255)(rng));
    s.decoder.nonIntraMatrix[i] = static_cast<u8>(std::uniform_int_distribution<int>(1, 255)(rng));
  }
  for (s16& p : s.decoder.dcPredictor) p = static_cast<s16>(128 << s.decoder.intraDcPrecision);
}

TEST_F(BlockDecoderTest, RandomBlocksCodedWithTheStandardsTables) {
  std::mt19937 rng(1234);
  for (const Mode& m : kModes) {
    for (int n = 0; n < 60; ++n) {
      SetUp();
      randomParameters(s, rng, m);
      std::vector<Block> expected;
      const BitWriter w = randomMacroblock(s, rng, m, &expected);
      load(w);
      for (int block = 0; block < 6; ++block) {
        const Block b = decodeBlock(m.intra, block < 4 ? 0 : block - 3);
        ASSERT_EQ(b, expected[block]) << m.name << ", macroblock " << n << ", block " << block;
        std::memset(s.decoder.dctBlock, 0, sizeof s.decoder.dctBlock);
      }
      ASSERT_EQ(consumedBits(), w.bitCount()) << m.name << ", macroblock " << n;
    }
  }
}

// Whatever the bits, matrices and scale, every block ends and every stored
// AC coefficient lies within -2048..2047.
TEST_F(BlockDecoderTest, RandomBitsStaySaturated) {
  std::mt19937 rng(77);
  for (const Mode& m : kModes) {
    SetUp();
    randomParameters(s, rng, m);
    s.decoder.quantiserScale = 112;
    BitWriter w;
    for (int k = 0; k < 16 * 40; ++k) w.value(rng(), 32);
    load(w);
    for (int block = 0; block < 200; ++block) {
      const Block b = decodeBlock(m.intra, block % 3);
      for (int i = m.intra ? 1 : 0; i < 64; ++i) {
        ASSERT_GE(b[i], -2048) << m.name;
        ASSERT_LE(b[i], 2047) << m.name;
      }
      std::memset(s.decoder.dctBlock, 0, sizeof s.decoder.dctBlock);
      if (consumedBits() + 64 > w.bitCount()) break;
    }
  }
}

// ---- Resumption ----

// Decodes six blocks the way a decode command does: the block in progress
// is resumed after more input, and each finished block is stored.
struct MacroblockResult {
  std::vector<Block> coefficients;
  std::array<u8, 384> yuv8;
  std::array<s16, 384> yuv16;
  int suspensions = 0;
};

class ResumeTest : public BlockDecoderTest {
 protected:
  // limit(): how many quadwords may be in when the decoder waits.
  template <typename Limit>
  MacroblockResult decodeMacroblock(const Mode& m, Limit limit) {
    MacroblockResult r;
    std::memset(&s.decoder.yuv8, 0, sizeof s.decoder.yuv8);
    std::memset(&s.decoder.yuv16, 0, sizeof s.decoder.yuv16);
    feed(limit(0));
    for (int block = 0; block < 6; ++block) {
      bool resuming = false;
      for (;;) {
        const BlockDecode d =
            m.intra ? decodeIntraBlock(s, block < 4 ? 0 : block - 3, resuming) : decodeNonIntraBlock(s, resuming);
        if (d == BlockDecode::Finished) break;
        ++r.suspensions;
        const size_t before = pushed_;
        feed(limit(r.suspensions));
        if (pushed_ == before) {
          ADD_FAILURE() << "stuck waiting for input";
          return r;
        }
        resuming = true;
      }
      r.coefficients.push_back(currentBlock(s));
      if (m.intra)
        storeIntraBlock(s, block, false);
      else
        storeNonIntraBlock(s, block, false);
    }
    std::memcpy(r.yuv8.data(), &s.decoder.yuv8, sizeof r.yuv8);
    std::memcpy(r.yuv16.data(), &s.decoder.yuv16, sizeof r.yuv16);
    return r;
  }
};

// Fed one quadword at a time, and cut once at each quadword boundary, the
// decoder gives the coefficients and samples of an undisturbed run.
TEST_F(ResumeTest, InputCutAtEveryQuadwordBoundary) {
  std::mt19937 rng(99);
  for (const Mode& m : kModes) {
    SetUp();
    randomParameters(s, rng, m);
    MpegDecoderState start = s.decoder;
    std::vector<Block> expected;
    const BitWriter w = randomMacroblock(s, rng, m, &expected);
    load(w);
    const size_t total = streamQuadwords();
    const MacroblockResult reference = decodeMacroblock(m, [&](int) { return total; });
    ASSERT_EQ(reference.coefficients, expected) << m.name;

    auto run = [&](auto limit) {
      SetUp();
      s.decoder = start;
      stream_ = w.quadwords();
      stream_.insert(stream_.end(), 16, 0);
      return decodeMacroblock(m, limit);
    };
    const MacroblockResult trickle = run([&](int) { return pushed_ + 1; });
    EXPECT_EQ(trickle.coefficients, reference.coefficients) << m.name;
    EXPECT_EQ(trickle.yuv8, reference.yuv8) << m.name;
    EXPECT_EQ(trickle.yuv16, reference.yuv16) << m.name;
    EXPECT_GE(trickle.suspensions, static_cast<int>(total) - 3) << m.name;
    for (size_t cut = 1; cut < total; ++cut) {
      // Up to `cut` quadwords until the decoder waits with all of them in.
      bool passed = false;
      const MacroblockResult once = run([&](int) {
        if (!passed && pushed_ >= cut) passed = true;
        return passed ? total : cut;
      });
      ASSERT_EQ(once.coefficients, reference.coefficients) << m.name << ", cut at quadword " << cut;
      ASSERT_EQ(once.yuv8, reference.yuv8) << m.name << ", cut at quadword " << cut;
      ASSERT_EQ(once.yuv16, reference.yuv16) << m.name << ", cut at quadword " << cut;
    }
  }
}

// A DC code whose size bits reach into a quadword that has not arrived:
// the decoder waits with nothing consumed and decodes it whole afterwards.
TEST_F(BlockDecoderTest, DcCodeCutInsideItsSizeBits) {
  setIntraParameters(s, 0, 2, false, false, false, 16);
  s.decoder.dcPredictor[0] = 0;
  BitWriter w;
  w.value(0, 112).bits("1111 1111 1").bits("111 1111 1111").bits("10");
  stream_ = w.quadwords();
  stream_.insert(stream_.end(), 16, 0);
  feed(1);
  ASSERT_TRUE(ipuBitsEnsure(s, 112));
  ipuBitsAdvance(s, 112);
  EXPECT_EQ(decodeIntraBlock(s, 0, false), BlockDecode::Suspended);
  EXPECT_EQ(s.progress.step[3], 1) << "DC pending";
  EXPECT_EQ(consumedBits(), 112u) << "nothing of the DC code consumed";
  EXPECT_EQ(s.decoder.dcPredictor[0], 0);
  feed(2);
  EXPECT_EQ(decodeIntraBlock(s, 0, true), BlockDecode::Finished);
  EXPECT_EQ(s.decoder.dcPredictor[0], 2047);
  EXPECT_EQ(s.decoder.dctBlock[0], 2047 * 8);
  EXPECT_EQ(consumedBits(), 112u + 20u + 2u);
}

// ---- Block output ----

TEST(IpuBlockOutput, PlacesOfTheSixBlocks) {
  struct Case {
    int block;
    bool field;
    int offset, stride;
  } cases[] = {{0, false, 0, 16}, {1, false, 8, 16}, {2, false, 128, 16}, {3, false, 136, 16}, {0, true, 0, 32},
               {1, true, 8, 32},  {2, true, 16, 32}, {3, true, 24, 32},   {4, false, 0, 8},    {5, true, 0, 8}};
  for (const Case& c : cases) {
    const BlockPlace p = blockPlace(c.block, c.field);
    EXPECT_EQ(p.offset, c.offset) << c.block << " field " << c.field;
    EXPECT_EQ(p.stride, c.stride) << c.block << " field " << c.field;
  }
}

// With field DCT, intra block 2 fills the odd rows of the left half.
TEST_F(BlockDecoderTest, FieldDctBlockTwoTakesTheOddRows) {
  std::memset(&s.decoder.yuv8, 0, sizeof s.decoder.yuv8);
  s.decoder.dctBlock[0] = 1024;
  storeIntraBlock(s, 2, true);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      EXPECT_EQ(s.decoder.yuv8.y[r][c], (r % 2 == 1 && c < 8) ? 128 : 0) << r << "," << c;
    }
  }
  for (s16 v : s.decoder.dctBlock) EXPECT_EQ(v, 0);
}

TEST_F(BlockDecoderTest, NonIntraStoresGoToYuv16) {
  std::memset(&s.decoder.yuv16, 0, sizeof s.decoder.yuv16);
  s.decoder.dctBlock[0] = -64;
  storeNonIntraBlock(s, 5, false);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(s.decoder.yuv16.cr[r][c], -8);
      EXPECT_EQ(s.decoder.yuv16.cb[r][c], 0);
    }
  }
}

}  // namespace
}  // namespace ipu_test
