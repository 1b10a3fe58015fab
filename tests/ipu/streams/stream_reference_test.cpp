// The test streams and their reference decode: each stream has what its
// grid line asks for, libavcodec lists every macroblock's coefficients, and
// the IPU's IDCT of those coefficients rebuilds libavcodec's pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "ipu/idct.h"
#include "ipu/mpeg_tables.h"
#include "plane_stats.h"
#include "reference_decoder.h"
#include "stream_grid.h"
#include "stream_headers.h"

namespace {

using namespace ipu;

using namespace ipustreams;

class IpuTestStream : public ::testing::TestWithParam<GridStream> {
 protected:
  StreamHeaders headers() {
    std::vector<u8> bytes;
    std::string error;
    StreamHeaders h;
    EXPECT_TRUE(readFile(GetParam().path(), &bytes, &error)) << error;
    EXPECT_TRUE(readStreamHeaders(bytes, &h, &error)) << error;
    return h;
  }
  std::vector<ReferencePicture> reference(ReferenceIdct idct) {
    std::vector<ReferencePicture> pictures;
    std::string error;
    EXPECT_TRUE(decodeReference(GetParam().path(), GetParam().mpeg1(), idct, &pictures, &error)) << error;
    return pictures;
  }
};

TEST_P(IpuTestStream, HasWhatItsGridLineAsksFor) {
  const GridStream& g = GetParam();
  const StreamHeaders h = headers();
  EXPECT_EQ(h.width, g.width);
  EXPECT_EQ(h.height, g.height);
  EXPECT_EQ(h.mpeg2, !g.mpeg1());
  ASSERT_EQ(static_cast<int>(h.pictures.size()), g.frames);
  const std::string dc = g.option("-dc");
  const std::string matrix = g.option("-intra_matrix");
  EXPECT_EQ(h.loadedIntraMatrix, !matrix.empty());
  if (!matrix.empty()) {
    // ffmpeg takes the matrix in raster order; the stream sends it in zigzag.
    const std::array<u8, 64> natural = naturalFromZigzag(h.intraMatrix);
    std::istringstream values(matrix);
    std::string value;
    for (int i = 0; std::getline(values, value, ','); ++i) {
      ASSERT_LT(i, 64);
      EXPECT_EQ(natural[i], std::atoi(value.c_str())) << "matrix entry " << i;
    }
  }
  for (const PictureHeaders& p : h.pictures) {
    EXPECT_EQ(p.codingType, 1) << "intra pictures only";
    EXPECT_GT(p.firstSliceQuantiserScaleCode, 0);
    if (g.mpeg1()) continue;
    EXPECT_EQ(p.pictureStructure, 3);
    EXPECT_EQ(p.intraVlcFormat, g.option("-intra_vlc") == "1");
    EXPECT_EQ(p.alternateScan, g.option("-alternate_scan") == "1");
    EXPECT_EQ(p.qScaleType, g.option("-non_linear_quant") == "1");
    EXPECT_EQ(p.intraDcPrecision, dc.empty() ? 0 : std::atoi(dc.c_str()) - 8);
    // Field DCT needs a dct_type bit in every macroblock. (ffmpeg also sends
    // it with alternate scan, set to frame DCT.)
    if (g.option("-flags").find("ildct") != std::string::npos) EXPECT_FALSE(p.framePredFrameDct);
  }
}

// Every macroblock of every picture, in raster order, with a DC value that
// the intra DC precision can express.
TEST_P(IpuTestStream, ReferenceListsEveryMacroblock) {
  const GridStream& g = GetParam();
  const StreamHeaders h = headers();
  const std::vector<ReferencePicture> pictures = reference(ReferenceIdct::Float);
  ASSERT_EQ(static_cast<int>(pictures.size()), g.frames);
  for (size_t k = 0; k < pictures.size(); ++k) {
    const ReferencePicture& p = pictures[k];
    EXPECT_EQ(p.width, g.width);
    EXPECT_EQ(p.height, g.height);
    const int mbWidth = g.width / 16;
    ASSERT_EQ(static_cast<int>(p.macroblocks.size()), mbWidth * (g.height / 16));
    const int dcStep = 8 >> h.pictures[k].intraDcPrecision;
    for (size_t i = 0; i < p.macroblocks.size(); ++i) {
      const ReferenceMacroblock& mb = p.macroblocks[i];
      EXPECT_EQ(mb.x, static_cast<int>(i) % mbWidth);
      EXPECT_EQ(mb.y, static_cast<int>(i) / mbWidth);
      for (const auto& block : mb.blocks) EXPECT_EQ(block[0] % dcStep, 0) << "DC " << block[0];
    }
  }
}

// The IPU's IDCT and intra store applied to the listed coefficients give
// libavcodec's pictures within the accuracy of two good IDCTs: this ties the
// listing's order (natural raster, blocks Y0-Y3, Cb, Cr) to the pixels. The
// listing does not say a macroblock's dct_type: on the streams made with
// field DCT each macroblock's luminance is placed both ways and the nearer
// placement counts, and some macroblocks must be nearer as fields.
TEST_P(IpuTestStream, IpuIdctOfTheListedCoefficientsRebuildsThePictures) {
  const GridStream& g = GetParam();
  const bool fieldDctAllowed = g.option("-flags").find("ildct") != std::string::npos;
  const std::vector<ReferencePicture> pictures = reference(ReferenceIdct::Float);
  ASSERT_EQ(static_cast<int>(pictures.size()), g.frames);
  PlaneStats stats;
  int fieldMacroblocks = 0;
  for (const ReferencePicture& p : pictures) {
    std::vector<u8> y(p.y.size()), cb(p.cb.size()), cr(p.cr.size());
    const int cw = p.width / 2;
    for (const ReferenceMacroblock& mb : p.macroblocks) {
      // Luminance as frame blocks ([0]) and as field blocks ([1]).
      u8 luma[2][16 * 16];
      for (int b = 0; b < 6; ++b) {
        s16 block[64];
        for (int i = 0; i < 64; ++i) block[storageIndex(i)] = static_cast<s16>(mb.blocks[b][i]);
        if (b < 4) {
          s16 copy[64];
          std::memcpy(copy, block, sizeof copy);
          idctStoreIntra(block, &luma[0][(b >> 1) * 8 * 16 + (b & 1) * 8], 16);
          idctStoreIntra(copy, &luma[1][(b >> 1) * 16 + (b & 1) * 8], 32);
        } else {
          u8* plane = (b == 4 ? cb : cr).data();
          idctStoreIntra(block, plane + mb.y * 8 * cw + mb.x * 8, cw);
        }
      }
      const size_t origin = static_cast<size_t>(mb.y * 16 * p.width + mb.x * 16);
      long distance[2] = {0, 0};
      for (int form = 0; form < 2; ++form) {
        for (int r = 0; r < 16; ++r) {
          for (int c = 0; c < 16; ++c)
            distance[form] += std::abs(luma[form][16 * r + c] - p.y[origin + r * p.width + c]);
        }
      }
      const int form = fieldDctAllowed && distance[1] < distance[0] ? 1 : 0;
      fieldMacroblocks += form;
      for (int r = 0; r < 16; ++r) std::memcpy(&y[origin + r * p.width], &luma[form][16 * r], 16);
    }
    addPlane(&stats, y.data(), p.width, p.y.data(), p.width, p.width, p.height);
    addPlane(&stats, cb.data(), cw, p.cb.data(), cw, cw, p.height / 2);
    addPlane(&stats, cr.data(), cw, p.cr.data(), cw, cw, p.height / 2);
  }
  std::printf("%s: %ld samples, max |diff| %d, identical %.4f, PSNR %.1f dB, %d macroblocks nearer as fields\n",
              g.file.c_str(), stats.samples, stats.maxAbsDiff, stats.identicalFraction(), stats.psnr(),
              fieldMacroblocks);
  EXPECT_LE(stats.maxAbsDiff, 1);
  EXPECT_GE(stats.identicalFraction(), 0.98);
  if (fieldDctAllowed) EXPECT_GT(fieldMacroblocks, 0);
}

// The escape streams carry levels beyond the largest table level (40), which
// only escapes can code; the level is estimated from the dequantised value,
// the matrix and the first slice's quantiser scale.
class IpuEscapeStream : public IpuTestStream {};

TEST_P(IpuEscapeStream, CarriesLevelsOnlyEscapesCanCode) {
  const GridStream& g = GetParam();
  const StreamHeaders h = headers();
  const std::vector<ReferencePicture> pictures = reference(ReferenceIdct::Float);
  const std::array<u8, 64> w = naturalFromZigzag(h.intraMatrix);
  int positive = 0, negative = 0;
  for (size_t k = 0; k < pictures.size(); ++k) {
    const PictureHeaders& ph = h.pictures[k];
    const int q = quantiserScaleOf(static_cast<u32>(ph.firstSliceQuantiserScaleCode), ph.qScaleType);
    for (const ReferenceMacroblock& mb : pictures[k].macroblocks) {
      for (const auto& block : mb.blocks) {
        for (int i = 1; i < 64; ++i) {
          const int level = block[i] * 16 / (w[i] * q);
          positive += level > 40;
          negative += level < -40;
        }
      }
    }
  }
  std::printf("%s: %d positive and %d negative levels beyond the tables\n", g.file.c_str(), positive, negative);
  EXPECT_GT(positive, 0);
  EXPECT_GT(negative, 0);
}

INSTANTIATE_TEST_SUITE_P(Grid, IpuTestStream, ::testing::ValuesIn(gridStreams()),
                         [](const ::testing::TestParamInfo<GridStream>& info) { return gridTestName(info.param); });

std::vector<GridStream> escapeStreams() {
  std::vector<GridStream> out;
  for (const GridStream& s : gridStreams()) {
    if (s.file.find("escapes") != std::string::npos) out.push_back(s);
  }
  return out;
}
INSTANTIATE_TEST_SUITE_P(Grid, IpuEscapeStream, ::testing::ValuesIn(escapeStreams()),
                         [](const ::testing::TestParamInfo<GridStream>& info) { return gridTestName(info.param); });

TEST(IpuTestStreams, GridIsReadable) { EXPECT_GE(gridStreams().size(), 10u); }

// The default intra matrix as the harness orders it for SETIQ (zigzag,
// walked along the diagonals).
TEST(IpuTestStreams, DefaultIntraMatrixInZigzagOrder) {
  const std::array<u8, 64> m = defaultIntraMatrixZigzag();
  const u8 start[8] = {8, 16, 16, 19, 16, 19, 22, 22};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m[i], start[i]) << i;
  EXPECT_EQ(m[63], 83);
}

}  // namespace
