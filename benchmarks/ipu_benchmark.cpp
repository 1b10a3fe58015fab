// IPU benchmark: one intra MPEG-2 stream decoded four ways in one run, with
// macroblocks per second for each:
//   (a) libavcodec alone, one thread;
//   (b) (a) plus libswscale's BT.601 conversion of every picture to RGBA;
//   (c) IDEC to RGB32 through the exports, the host parsing the headers with
//       FDEC and VDEC, feeding the input FIFO and draining the output FIFO
//       as a game's movie player does;
//   (d) BDEC for every macroblock, the host parsing the macroblock headers.
// It also writes one picture as libavcodec + swscale and as IDEC gave it,
// as binary PPM files, for a side-by-side look. Each decode runs three
// times in turn and the best time counts.
//
//   ipu_benchmark STREAM [PICTURE_INDEX OUT_PREFIX]
//
// benchmarks/ipu_benchmark.sh makes the stream and runs this.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ipu/ipu_registers.h"
#include "ipu_stream_parser.h"
#include "stream_headers.h"
#include "tests/ipu/ipu_test_host.h"

namespace {

using ipustreams::IpuMacroblock;
using ipustreams::IpuPicture;
using ipustreams::IpuStreamParser;

constexpr u32 kCmd = 0x10002000, kCtrl = 0x10002010;
constexpr u32 kIdec = 1u << 28, kBdec = 2u << 28;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of this thread: on a machine shared with other work it moves
// less than the wall clock, since time spent waiting for a core is left out.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "ipu_benchmark: %s\n", why.c_str());
  std::exit(1);
}

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<u8> rgba;  // width x height x 4
};

void writePpm(const std::string& path, const RgbPicture& p) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot write " + path);
  std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
  for (size_t i = 0; i < p.rgba.size(); i += 4) std::fwrite(&p.rgba[i], 1, 3, f);
  std::fclose(f);
}

// (a) and (b): every picture through libavcodec, and with `convert` each
// through swscale to RGBA; `keep` receives picture `keepIndex`.
long decodeWithLibavcodec(const std::vector<u8>& stream, bool convert, int keepIndex, RgbPicture* keep) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVCodecParserContext* parser = av_parser_init(codec->id);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  ctx->thread_count = 1;
  if (avcodec_open2(ctx, codec, nullptr) < 0) fail("avcodec_open2 failed");
  SwsContext* sws = nullptr;
  std::vector<u8> rgba;
  long pictures = 0, macroblocks = 0;
  auto receive = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      macroblocks += static_cast<long>((frame->width + 15) / 16) * ((frame->height + 15) / 16);
      if (convert) {
        sws = sws_getCachedContext(sws, frame->width, frame->height, AV_PIX_FMT_YUV420P, frame->width, frame->height,
                                   AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
        rgba.resize(static_cast<size_t>(frame->width) * frame->height * 4);
        u8* dst[1] = {rgba.data()};
        const int dstStride[1] = {4 * frame->width};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        if (pictures == keepIndex && keep) *keep = {frame->width, frame->height, rgba};
      }
      ++pictures;
    }
  };
  const u8* data = stream.data();
  size_t left = stream.size();
  for (bool flushing = false;;) {
    u8* out = nullptr;
    int outSize = 0;
    const int used =
        av_parser_parse2(parser, ctx, &out, &outSize, data, static_cast<int>(left), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) fail("the parser failed");
    data += used;
    left -= static_cast<size_t>(used);
    if (outSize > 0) {
      packet->data = out;
      packet->size = outSize;
      if (avcodec_send_packet(ctx, packet) < 0) fail("libavcodec refused a packet");
      receive();
    }
    if (left == 0) {
      if (flushing) break;
      flushing = true;
    }
  }
  avcodec_send_packet(ctx, nullptr);
  receive();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  av_parser_close(parser);
  avcodec_free_context(&ctx);
  return macroblocks;
}

// Runs the command just written to its end: feeds the stream, takes the
// output into `sink` and lets the IPU's time run.
void finishCommand(ipu_test::IpuTestHost& host, IpuStreamParser& parser, const IpuStreamParser::OutputFn& sink) {
  if (!parser.finishCommand(sink)) fail("a command never finished");
  host.clearRecord();
}

// (c): every slice by IDEC to RGB32; picture `keepIndex` into `keep`.
long decodeWithIdec(const std::vector<u8>& stream, int keepIndex, RgbPicture* keep) {
  ipu_test::freshExportState();
  ipu_test::IpuTestHost host;
  if (host.init(true, true) != 1) fail("zorb_ipu_init failed");
  IpuStreamParser parser(host, stream);
  long macroblocks = 0;
  auto onSlice = [&](const IpuPicture& p, const IpuMacroblock& mb) -> bool {
    host.write32(kCmd, kIdec | (p.framePredFrameDct ? 0 : 1u << 24) | mb.quantiserScaleCode << 16);
    const bool kept = p.index == keepIndex && keep;
    if (kept && keep->rgba.empty())
      *keep = {p.width, p.height, std::vector<u8>(static_cast<size_t>(p.width) * p.height * 4)};
    long bytes = 0;
    finishCommand(host, parser, [&](const u8* q, u32 n) {
      if (kept) {
        for (u32 i = 0; i < 16 * n; i += 4, bytes += 4) {
          const long mbIndex = bytes / 1024, pixel = (bytes % 1024) / 4;
          const long x = (mb.x + mbIndex) * 16 + pixel % 16, y = mb.y * 16 + pixel / 16;
          if (x < p.width) std::memcpy(&keep->rgba[static_cast<size_t>(4 * (y * p.width + x))], q + i, 4);
        }
      } else {
        bytes += 16 * n;
      }
    });
    macroblocks += bytes / 1024;
    return true;
  };
  std::string error;
  if (!parser.walk(nullptr, &error, onSlice)) fail("IDEC walk: " + error);
  return macroblocks;
}

// (d): every macroblock by BDEC.
long decodeWithBdec(const std::vector<u8>& stream) {
  ipu_test::freshExportState();
  ipu_test::IpuTestHost host;
  if (host.init(true, true) != 1) fail("zorb_ipu_init failed");
  IpuStreamParser parser(host, stream);
  long macroblocks = 0;
  auto onMacroblock = [&](const IpuPicture&, const IpuMacroblock& mb) -> bool {
    host.write32(kCmd, kBdec | 1u << 27 | (mb.firstInSlice ? 1u << 26 : 0) | (mb.fieldDct ? 1u << 25 : 0) |
                           mb.quantiserScaleCode << 16);
    u32 quadwords = 0;
    finishCommand(host, parser, [&](const u8*, u32 n) { quadwords += n; });
    if (quadwords != 48) fail("BDEC gave a macroblock of " + std::to_string(quadwords) + " quadwords");
    ++macroblocks;
    return true;
  };
  std::string error;
  if (!parser.walk(onMacroblock, &error)) fail("BDEC walk: " + error);
  return macroblocks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s STREAM [PICTURE_INDEX OUT_PREFIX]\n", argv[0]);
    return 2;
  }
  std::vector<u8> stream;
  std::string error;
  if (!ipustreams::readFile(argv[1], &stream, &error)) fail(error);
  // The start-code search after the last slice needs a start code to stop at.
  stream.insert(stream.end(), {0x00, 0x00, 0x01, 0xB7});
  const int keepIndex = argc == 4 ? std::atoi(argv[2]) : -1;

  struct Row {
    const char* name;
    long macroblocks;
    double time;
    double cpu;
  } rows[4];
  RgbPicture reference, ours;
  // Each run three times in turn; the best time counts.
  const std::function<long()> runs[4] = {
      [&] { return decodeWithLibavcodec(stream, false, -1, nullptr); },
      [&] { return decodeWithLibavcodec(stream, true, keepIndex, &reference); },
      [&] { return decodeWithIdec(stream, keepIndex, &ours); },
      [&] { return decodeWithBdec(stream); },
  };
  rows[0] = {"(a) libavcodec, 1 thread", 0, 1e30, 1e30};
  rows[1] = {"(b) (a) + swscale BT.601 to RGBA", 0, 1e30, 1e30};
  rows[2] = {"(c) IDEC to RGB32 through the exports", 0, 1e30, 1e30};
  rows[3] = {"(d) BDEC, host parses macroblocks", 0, 1e30, 1e30};
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 4; ++k) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = threadCpuSeconds();
      rows[k].macroblocks = runs[k]();
      rows[k].cpu = std::min(rows[k].cpu, threadCpuSeconds() - cpuStart);
      rows[k].time = std::min(rows[k].time, seconds(start));
    }
  }

  std::printf("%-40s %12s %9s %14s %12s %18s\n", "run", "macroblocks", "seconds", "macroblocks/s", "CPU seconds",
              "macroblocks/CPU s");
  for (const Row& r : rows) {
    std::printf("%-40s %12ld %9.3f %14.0f %12.3f %18.0f\n", r.name, r.macroblocks, r.time, r.macroblocks / r.time,
                r.cpu, r.macroblocks / r.cpu);
  }
  for (const Row& r : rows) {
    if (r.macroblocks != rows[0].macroblocks) fail("the runs decoded different numbers of macroblocks");
  }
  const double rate[4] = {rows[0].macroblocks / rows[0].time, rows[1].macroblocks / rows[1].time,
                          rows[2].macroblocks / rows[2].time, rows[3].macroblocks / rows[3].time};
  std::printf(
      "(c)/(b) = %.2f, (d)/(a) = %.2f; (c) is %.1f times real time for 640x448 at 30 frames/s "
      "(33,600 macroblocks/s)\n",
      rate[2] / rate[1], rate[3] / rate[0], rate[2] / 33600.0);
  std::printf("by CPU time: (c)/(b) = %.2f, (d)/(a) = %.2f\n", rows[1].cpu / rows[2].cpu, rows[0].cpu / rows[3].cpu);
  if (keepIndex >= 0) {
    if (reference.rgba.empty() || ours.rgba.empty()) fail("no picture " + std::to_string(keepIndex));
    writePpm(std::string(argv[3]) + "-libavcodec.ppm", reference);
    writePpm(std::string(argv[3]) + "-idec.ppm", ours);
  }
  return 0;
}
