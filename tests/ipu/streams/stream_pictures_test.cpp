// The grid's streams decoded to pictures through the IPU exports as a movie
// player does: every macroblock by BDEC (the host parses the headers with
// VDEC and FDEC and hands the IPU the macroblock's DCT type, quantiser and
// DC reset), compared with libavcodec's pictures within the tolerance of
// two good IDCTs; and every slice by IDEC in four output forms, whose
// pixels must equal the colour stage applied to BDEC's samples bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "ipu/colour_conversion.h"
#include "ipu/ipu_command.h"
#include "ipu/ipu_registers.h"
#include "ipu_stream_parser.h"
#include "plane_stats.h"
#include "reference_decoder.h"
#include "stream_grid.h"
#include "stream_headers.h"
#include "tests/ipu/ipu_test_host.h"

namespace {

using namespace ipustreams;

constexpr u32 kCmd = 0x10002000, kCtrl = 0x10002010;
constexpr u32 kBdec = 2u << 28, kIdec = 1u << 28, kSetth = 9u << 28;

struct Picture {
  int width = 0, height = 0;
  std::vector<u8> y, cb, cr;
  std::vector<bool> fieldDct;  // by macroblock, raster order
  int macroblocks = 0;

  void resize(int w, int h) {
    width = w;
    height = h;
    y.assign(static_cast<size_t>(w) * h, 0);
    cb.assign(static_cast<size_t>(w) * h / 4, 0);
    cr.assign(static_cast<size_t>(w) * h / 4, 0);
    fieldDct.assign(static_cast<size_t>(w / 16) * (h / 16), false);
  }
  // The macroblock at (x, y) as the IPU's YCbCr buffer.
  std::array<u8, ipu::kYcbcrBytes> macroblock(int mx, int my) const {
    std::array<u8, ipu::kYcbcrBytes> m{};
    for (int r = 0; r < 16; ++r) std::memcpy(&m[16 * r], &y[(my * 16 + r) * width + mx * 16], 16);
    for (int r = 0; r < 8; ++r) {
      std::memcpy(&m[256 + 8 * r], &cb[(my * 8 + r) * (width / 2) + mx * 8], 8);
      std::memcpy(&m[320 + 8 * r], &cr[(my * 8 + r) * (width / 2) + mx * 8], 8);
    }
    return m;
  }
};

// Runs the command just written to its end, feeding the stream and taking
// the output as a host with host drain does.
std::vector<u8> finishCommand(ipu_test::IpuTestHost& host, IpuStreamParser& parser) {
  std::vector<u8> out;
  if (parser.finishCommand([&](const u8* q, u32 n) { out.insert(out.end(), q, q + 16 * n); })) return out;
  ADD_FAILURE() << "the command never finished: CTRL " << std::hex << host.read32(kCtrl) << " BP "
                << host.read32(0x10002020) << " step " << ipuExportState().progress.step[0] << ","
                << ipuExportState().progress.step[1] << "," << ipuExportState().progress.step[2] << " flags "
                << ipuExportState().flags.waitingForInput << ipuExportState().flags.waitingForOutput << " events "
                << ipuExportState().clock.pendingEvents;
  return out;
}

struct Walked {
  std::vector<Picture> pictures;
  int quantised = 0;  // macroblocks with their own quantiser_scale_code
  int fieldDct = 0;   // macroblocks with field DCT
};

// Every macroblock by BDEC.
bool decodeWithBdec(const std::vector<u8>& bytes, Walked* walked, std::string* error) {
  ipu_test::freshExportState();
  ipu_test::IpuTestHost host;
  if (host.init(true, true) != 1) return false;
  IpuStreamParser parser(host, bytes);
  auto onMacroblock = [&](const IpuPicture& p, const IpuMacroblock& mb) -> bool {
    if (p.index >= static_cast<int>(walked->pictures.size())) {
      walked->pictures.resize(static_cast<size_t>(p.index) + 1);
      walked->pictures.back().resize(p.width, p.height);
    }
    Picture& picture = walked->pictures[static_cast<size_t>(p.index)];
    walked->quantised += (mb.modes & 0x10) != 0;
    walked->fieldDct += mb.fieldDct;
    const u32 word = kBdec | 1u << 27 | (mb.firstInSlice ? 1u << 26 : 0) | (mb.fieldDct ? 1u << 25 : 0) |
                     mb.quantiserScaleCode << 16;
    host.write32(kCmd, word);
    const std::vector<u8> out = finishCommand(host, parser);
    if (out.size() != 768) {
      ADD_FAILURE() << "BDEC gave " << out.size() << " bytes at " << mb.x << "x" << mb.y;
      return false;
    }
    s16 samples[384];
    std::memcpy(samples, out.data(), sizeof samples);
    for (int i = 0; i < 384; ++i) {
      if (samples[i] < 0 || samples[i] > 255) {
        ADD_FAILURE() << "intra sample " << samples[i];
        return false;
      }
    }
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c)
        picture.y[(mb.y * 16 + r) * p.width + mb.x * 16 + c] = static_cast<u8>(samples[16 * r + c]);
    }
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        const size_t at = static_cast<size_t>((mb.y * 8 + r) * (p.width / 2) + mb.x * 8 + c);
        picture.cb[at] = static_cast<u8>(samples[256 + 8 * r + c]);
        picture.cr[at] = static_cast<u8>(samples[320 + 8 * r + c]);
      }
    }
    picture.fieldDct[static_cast<size_t>(mb.y * (p.width / 16) + mb.x)] = mb.fieldDct;
    ++picture.macroblocks;
    return true;
  };
  return parser.walk(onMacroblock, error);
}

struct IdecForm {
  const char* name;
  bool rgb16, dither, signFlip;
  u16 t0, t1;
};

const IdecForm kForms[] = {
    {"RGB32", false, false, false, 0, 0},
    {"RGB32 signed, thresholds 40/80", false, false, true, 40, 80},
    {"RGB16", true, false, false, 0, 0},
    {"RGB16 dithered, threshold 0/60", true, true, false, 0, 60},
};

// The colour stage applied to one macroblock of BDEC's pictures.
std::vector<u8> expectedPixels(const Picture& p, int mx, int my, const IdecForm& form) {
  std::array<u8, ipu::kRgb32Bytes> rgb{};
  const std::array<u8, ipu::kYcbcrBytes> yuv = p.macroblock(mx, my);
  ipu::ycbcrToRgb32(yuv.data(), rgb.data());
  ipu::applyThresholds(rgb.data(), form.t0, form.t1);
  if (form.signFlip) ipu::flipSigns(rgb.data());
  if (!form.rgb16) return std::vector<u8>(rgb.begin(), rgb.end());
  std::vector<u8> packed(512);
  ipu::ditherPack(rgb.data(), reinterpret_cast<u16*>(packed.data()), form.dither);
  return packed;
}

// Every slice by IDEC; each macroblock's pixels against the expectation.
void checkIdec(const std::vector<u8>& bytes, const std::vector<Picture>& bdec, const IdecForm& form,
               const std::string& file) {
  ipu_test::freshExportState();
  ipu_test::IpuTestHost host;
  ASSERT_EQ(host.init(true, true), 1);
  IpuStreamParser parser(host, bytes);
  host.write32(kCmd, kSetth | static_cast<u32>(form.t1) << 16 | form.t0);
  const size_t mbBytes = form.rgb16 ? 512 : 1024;
  int checked = 0, different = 0;
  auto onSlice = [&](const IpuPicture& p, const IpuMacroblock& mb) -> bool {
    const u32 word = kIdec | (form.rgb16 ? 1u << 27 : 0) | (form.dither ? 1u << 26 : 0) |
                     (form.signFlip ? 1u << 25 : 0) | (p.framePredFrameDct ? 0 : 1u << 24) |
                     mb.quantiserScaleCode << 16;
    host.write32(kCmd, word);
    const std::vector<u8> out = finishCommand(host, parser);
    EXPECT_TRUE(host.read32(kCtrl) & ipu::kCtrlScd) << "every slice ends at a start code";
    EXPECT_EQ(out.size() % mbBytes, 0u);
    const Picture& picture = bdec.at(static_cast<size_t>(p.index));
    for (size_t k = 0; k < out.size() / mbBytes; ++k) {
      const int mx = mb.x + static_cast<int>(k);
      if (mx >= p.width / 16) {
        ADD_FAILURE() << "slice runs past the picture";
        return false;
      }
      const std::vector<u8> want = expectedPixels(picture, mx, mb.y, form);
      if (std::memcmp(out.data() + k * mbBytes, want.data(), mbBytes) != 0 && ++different <= 3) {
        ADD_FAILURE() << file << " " << form.name << ": picture " << p.index << " macroblock " << mx << "x" << mb.y
                      << " differs from the colours of BDEC's samples";
      }
      ++checked;
    }
    return different == 0;
  };
  std::string error;
  ASSERT_TRUE(parser.walk(nullptr, &error, onSlice)) << error;
  int total = 0;
  for (const Picture& p : bdec) total += p.macroblocks;
  EXPECT_EQ(checked, total) << form.name;
}

// The samples of block b of a macroblock (with field DCT the luminance
// blocks take alternate rows) into the figures.
void addBlock(PlaneStats* stats, const Picture& ours, const ReferencePicture& ref, const ReferenceMacroblock& mb, int b,
              bool fieldDct) {
  for (int r = 0; r < 8; ++r) {
    if (b < 4) {
      const int row = mb.y * 16 + (fieldDct ? 2 * r + (b >> 1) : (b >> 1) * 8 + r);
      const size_t at = static_cast<size_t>(row * ref.width + mb.x * 16 + (b & 1) * 8);
      addPlane(stats, &ours.y[at], 8, &ref.y[at], 8, 8, 1);
    } else {
      const size_t at = static_cast<size_t>((mb.y * 8 + r) * (ref.width / 2) + mb.x * 8);
      addPlane(stats, b == 4 ? &ours.cb[at] : &ours.cr[at], 8, b == 4 ? &ref.cb[at] : &ref.cr[at], 8, 8, 1);
    }
  }
}

class IpuStreamPictures : public ::testing::TestWithParam<GridStream> {};

TEST_P(IpuStreamPictures, BdecMatchesLibavcodecAndIdecGivesTheColoursOfBdec) {
  const GridStream& g = GetParam();
  std::string error;
  std::vector<ReferencePicture> reference;
  ASSERT_TRUE(decodeReference(g.path(), g.mpeg1(), ReferenceIdct::Float, &reference, &error)) << error;
  std::vector<u8> bytes;
  ASSERT_TRUE(readFile(g.path(), &bytes, &error)) << error;
  // ffmpeg ends the stream without sequence_end_code; the IPU's search for
  // the start code after the last slice needs one to stop at.
  bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB7});

  Walked walked;
  ASSERT_TRUE(decodeWithBdec(bytes, &walked, &error)) << error;
  ASSERT_EQ(walked.pictures.size(), reference.size());
  // libavcodec applies MPEG-2's mismatch control (it toggles coefficient
  // 63 of a block whose sum is even) and the IPU does not, which moves
  // samples of those blocks by one here and there. Every sample counts for
  // the largest difference and the PSNR; the share of identical samples is
  // taken over the blocks the control left alone, known by an even
  // coefficient 63 in libavcodec's listing (almost always 0 before it).
  PlaneStats stats, unaltered;
  long blocks = 0, controlled = 0;
  for (size_t k = 0; k < reference.size(); ++k) {
    const ReferencePicture& ref = reference[k];
    const Picture& ours = walked.pictures[k];
    ASSERT_EQ(ours.macroblocks, (ref.width / 16) * (ref.height / 16));
    for (const ReferenceMacroblock& mb : ref.macroblocks) {
      const bool fieldDct = ours.fieldDct[static_cast<size_t>(mb.y * (ref.width / 16) + mb.x)];
      for (int b = 0; b < 6; ++b) {
        addBlock(&stats, ours, ref, mb, b, fieldDct);
        ++blocks;
        if (!g.mpeg1() && (mb.blocks[b][63] & 1)) {
          ++controlled;
        } else {
          addBlock(&unaltered, ours, ref, mb, b, fieldDct);
        }
      }
    }
  }
  std::printf(
      "%s: BDEC against libavcodec: %ld samples, max |diff| %d, identical %.4f, PSNR %.1f dB; "
      "%ld of %ld blocks without mismatch control: identical %.4f; "
      "%d macroblocks with their own quantiser, %d with field DCT\n",
      g.file.c_str(), stats.samples, stats.maxAbsDiff, stats.identicalFraction(), stats.psnr(), blocks - controlled,
      blocks, unaltered.identicalFraction(), walked.quantised, walked.fieldDct);
  EXPECT_EQ(stats.samples, unaltered.samples + 64 * controlled);
  EXPECT_LE(stats.maxAbsDiff, 2);
  EXPECT_GE(stats.psnr(), 48.0);
  // One more of the IPU's own rules moves samples by one against
  // libavcodec: negative escape levels round down. The escape streams are
  // full of them, and so is the DC precision 10 stream (58 of its
  // coefficients, against at most 18 in the others).
  const bool ownRounding = g.file.find("escapes") != std::string::npos || g.option("-dc") == "10";
  EXPECT_GE(unaltered.identicalFraction(), ownRounding ? 0.88 : 0.98);
  EXPECT_GE(blocks - controlled, blocks / 4) << "too few blocks to judge";
  // The grid lines that ask for them do carry per-macroblock quantisers and
  // field DCT.
  if (!g.option("-scplx_mask").empty()) EXPECT_GT(walked.quantised, 0);
  if (g.option("-flags").find("ildct") != std::string::npos) EXPECT_GT(walked.fieldDct, 0);

  for (const IdecForm& form : kForms) checkIdec(bytes, walked.pictures, form, g.file);
}

INSTANTIATE_TEST_SUITE_P(Grid, IpuStreamPictures, ::testing::ValuesIn(gridStreams()),
                         [](const ::testing::TestParamInfo<GridStream>& info) { return gridTestName(info.param); });

}  // namespace
