// The grid's streams walked through the IPU exports as a movie player does
// (VDEC, FDEC, SETIQ), every block decoded by the IPU's block decoder, and
// the dequantised coefficients compared with libavcodec's. The two differ
// by rule in two places only, both counted:
//  - MPEG-2 mismatch control: libavcodec toggles coefficient 63 of a block
//    whose sum is even; the IPU does not;
//  - negative escape levels: the IPU shifts (MPEG-2: one lower whenever the
//    product is not a multiple of 16) and makes MPEG-1 escapes odd after
//    the shift (two lower in half the cases); libavcodec divides as the
//    standards write it.
// A negative escape at coefficient 63 of an MPEG-2 block can meet both.
// The blocks' samples are compared with libavcodec's pictures as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "ipu/block_decoder.h"
#include "ipu/block_output.h"
#include "ipu/dequant.h"
#include "ipu/mpeg_decoder_state.h"
#include "ipu/mpeg_tables.h"
#include "ipu_stream_parser.h"
#include "plane_stats.h"
#include "reference_decoder.h"
#include "stream_grid.h"
#include "stream_headers.h"
#include "tests/ipu/ipu_test_host.h"

namespace {

using namespace ipu;
using namespace ipustreams;

// The standards' intra escape dequantisation: a division that truncates
// toward zero, and for MPEG-1 an odd result toward zero.
int standardIntraEscape(int level, int w, int q, bool mpeg1) {
  const int t = level * w * q;
  if (!mpeg1) return t / 16;
  const int magnitude = ((std::abs(t) >> 4) - 1) | 1;
  return t < 0 ? -magnitude : magnitude;
}

// A negative escape level L exists for which the IPU's rule gives ours and
// the standard's rule gives theirs.
bool explainedByEscapeRounding(int ours, int theirs, int w, int q, bool mpeg1) {
  if (w * q == 0) return false;
  const int estimate = theirs * 16 / (w * q);
  for (int level = estimate - 2; level <= estimate + 2; ++level) {
    if (level >= 0) continue;
    if (dequantIntraEscape(level, w, q, mpeg1) == ours && standardIntraEscape(level, w, q, mpeg1) == theirs) {
      return true;
    }
  }
  return false;
}

struct Tally {
  long coefficients = 0, identical = 0, mismatchControl = 0, negativeEscape = 0;
  int macroblocks = 0;
  long blocks = 0;
};

class IpuStreamDecode : public ::testing::TestWithParam<GridStream> {};

TEST_P(IpuStreamDecode, CoefficientsAndSamplesMatchLibavcodec) {
  const GridStream& g = GetParam();
  std::string error;
  std::vector<ReferencePicture> reference;
  ASSERT_TRUE(decodeReference(g.path(), g.mpeg1(), ReferenceIdct::Float, &reference, &error)) << error;
  std::vector<u8> bytes;
  ASSERT_TRUE(readFile(g.path(), &bytes, &error)) << error;
  StreamHeaders headers;
  ASSERT_TRUE(readStreamHeaders(bytes, &headers, &error)) << error;

  ipu::State& s = ipu_test::freshExportState();
  ipu_test::IpuTestHost host;
  ASSERT_EQ(host.init(true, true), 1);
  IpuStreamParser parser(host, bytes);
  Tally tally;
  PlaneStats samples;
  std::set<std::pair<int, int>> seen;  // (picture, macroblock)

  auto onMacroblock = [&](const IpuPicture& p, const IpuMacroblock& mb) -> bool {
    // What the IPU walk read agrees with the software reading of the headers.
    const PictureHeaders& ph = headers.pictures.at(static_cast<size_t>(p.index));
    EXPECT_EQ(p.width, headers.width);
    EXPECT_EQ(p.mpeg2, headers.mpeg2);
    EXPECT_EQ(p.intraDcPrecision, ph.intraDcPrecision);
    EXPECT_EQ(p.intraVlcFormat, ph.intraVlcFormat);
    EXPECT_EQ(p.alternateScan, ph.alternateScan);
    EXPECT_EQ(p.qScaleType, ph.qScaleType);
    EXPECT_EQ(p.intraMatrixZigzag, headers.intraMatrix);

    const ReferencePicture& ref = reference.at(static_cast<size_t>(p.index));
    const int mbWidth = ref.width / 16;
    const int number = mb.y * mbWidth + mb.x;
    EXPECT_TRUE(seen.insert({p.index, number}).second) << "macroblock visited twice";
    const ReferenceMacroblock& expected = ref.macroblocks.at(static_cast<size_t>(number));
    EXPECT_EQ(expected.x, mb.x);
    EXPECT_EQ(expected.y, mb.y);

    // What a BDEC or IDEC command write would have set.
    s.decoder.mpeg1 = !p.mpeg2;
    s.decoder.intraVlcFormat = p.intraVlcFormat;
    s.decoder.alternateScan = p.alternateScan;
    s.decoder.intraDcPrecision = p.intraDcPrecision;
    s.decoder.quantiserScale = mb.quantiserScale;
    const std::array<u8, 64> w = naturalFromZigzag(p.intraMatrixZigzag);
    if (mb.firstInSlice) {
      for (s16& predictor : s.decoder.dcPredictor) predictor = static_cast<s16>(128 << p.intraDcPrecision);
    }
    for (int b = 0; b < 6; ++b) {
      bool resuming = false;
      while (decodeIntraBlock(s, b < 4 ? 0 : b - 3, resuming) == BlockDecode::Suspended) {
        if (!parser.feed()) {
          ADD_FAILURE() << "block " << b << " waits past the end of the stream";
          return false;
        }
        resuming = true;
      }
      ++tally.blocks;
      int theirSum = 0;
      for (int v : expected.blocks[b]) theirSum += v;
      for (int i = 0; i < 64; ++i) {
        const int ours = s.decoder.dctBlock[storageIndex(i)];
        const int theirs = expected.blocks[b][i];
        ++tally.coefficients;
        if (ours == theirs) {
          ++tally.identical;
        } else if (p.mpeg2 && i == 63 && (ours ^ 1) == theirs && (theirSum & 1)) {
          ++tally.mismatchControl;  // libavcodec made the block's sum odd
        } else if (i > 0 && explainedByEscapeRounding(ours, theirs, w[i], mb.quantiserScale, !p.mpeg2)) {
          ++tally.negativeEscape;
        } else if (p.mpeg2 && i == 63 && (theirSum & 1) &&
                   explainedByEscapeRounding(ours, theirs ^ 1, w[i], mb.quantiserScale, false)) {
          ++tally.negativeEscape;  // a negative escape that mismatch control then toggled
          ++tally.mismatchControl;
        } else {
          ADD_FAILURE() << g.file << " picture " << p.index << " macroblock " << mb.x << "x" << mb.y << " block " << b
                        << " coefficient " << i << ": IPU " << ours << ", libavcodec " << theirs;
        }
      }
      storeIntraBlock(s, b, mb.fieldDct);
    }
    ++tally.macroblocks;
    // The macroblock's samples against libavcodec's picture.
    addPlane(&samples, &s.decoder.yuv8.y[0][0], 16, ref.y.data() + mb.y * 16 * ref.width + mb.x * 16, ref.width, 16,
             16);
    const int cw = ref.width / 2;
    addPlane(&samples, &s.decoder.yuv8.cb[0][0], 8, ref.cb.data() + mb.y * 8 * cw + mb.x * 8, cw, 8, 8);
    addPlane(&samples, &s.decoder.yuv8.cr[0][0], 8, ref.cr.data() + mb.y * 8 * cw + mb.x * 8, cw, 8, 8);
    return !HasFailure();
  };
  ASSERT_TRUE(parser.walk(onMacroblock, &error)) << error;

  std::printf(
      "%s: %d macroblocks, %ld coefficients: %ld identical, %ld by mismatch control, %ld negative "
      "escapes; samples max |diff| %d, identical %.4f, PSNR %.1f dB\n",
      g.file.c_str(), tally.macroblocks, tally.coefficients, tally.identical, tally.mismatchControl,
      tally.negativeEscape, samples.maxAbsDiff, samples.identicalFraction(), samples.psnr());
  EXPECT_EQ(tally.macroblocks, g.frames * (g.width / 16) * (g.height / 16));
  EXPECT_LE(tally.mismatchControl, tally.blocks);
  EXPECT_LE(samples.maxAbsDiff, 2);
  EXPECT_GE(samples.psnr(), 48.0);
}

INSTANTIATE_TEST_SUITE_P(Grid, IpuStreamDecode, ::testing::ValuesIn(gridStreams()),
                         [](const ::testing::TestParamInfo<GridStream>& info) { return gridTestName(info.param); });

}  // namespace
