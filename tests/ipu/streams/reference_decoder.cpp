/*
 * Turns a stream file into pictures with matching lists of dequantised coefficients, both taken
 * from one libavcodec run. A parser cuts the bytes into packets, the decoder turns those into
 * frames, and each frame's planes are copied into a ReferencePicture. Meanwhile the decoder's
 * debug text reaches a CoefficientLog through the log callback, which finds it by the activeLog
 * pointer. Once decoding ends, the flat macroblock list is dealt out to the pictures by their
 * size, so the two must cover the same number of macroblocks.
 */
#include "reference_decoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "stream_headers.h"

namespace ipustreams {
namespace {

// Collects the debug lines "DCT coeffs of MB at XxY:" followed by six lines
// of 64 numbers. libavcodec prints them in pieces, so the text is joined
// into lines first. The log callback is process-wide: one decode at a time.
class CoefficientLog {
 public:
  // A piece without a newline stays in pending_ until a later call completes the line, so one call
  // may yield no line or several.
  void append(const char* text) {
    for (const char* p = text; *p; ++p) {
      if (*p == '\n') {
        line(pending_);
        pending_.clear();
      } else {
        pending_ += *p;
      }
    }
  }
  // The last macroblock has no following heading to close it, so it is closed here. The list is
  // moved out, which makes this a call for the end of the decode.
  std::vector<ReferenceMacroblock> take() {
    finishMacroblock();
    return std::move(done_);
  }
  const std::string& error() const { return error_; }

 private:
  // A heading closes the macroblock before it and opens the next. Text ahead of the first heading
  // is ignored, and after that a line adds numbers only up to its first word that is not an
  // integer.
  void line(const std::string& text) {
    int x = 0, y = 0;
    if (std::sscanf(text.c_str(), "DCT coeffs of MB at %dx%d:", &x, &y) == 2) {
      finishMacroblock();
      current_ = ReferenceMacroblock{};
      current_.x = x;
      current_.y = y;
      values_.clear();
      open_ = true;
      return;
    }
    if (!open_) return;
    std::istringstream in(text);
    int v;
    while (in >> v) values_.push_back(v);
  }
  void finishMacroblock() {
    if (!open_) return;
    open_ = false;
    // The values lie block after block, so coefficient 3 of block 4 is value 4 * 64 + 3 = 259. Any
    // count other than 384 would shift later blocks, so such a macroblock is dropped and reported
    // instead.
    if (values_.size() != 6 * 64) {
      error_ = "macroblock " + std::to_string(current_.x) + "x" + std::to_string(current_.y) + " listed " +
               std::to_string(values_.size()) + " coefficients";
      return;
    }
    for (int b = 0; b < 6; ++b) {
      for (int i = 0; i < 64; ++i) current_.blocks[b][i] = values_[b * 64 + i];
    }
    done_.push_back(current_);
  }

  std::string pending_;
  ReferenceMacroblock current_;
  std::vector<int> values_;
  bool open_ = false;
  std::vector<ReferenceMacroblock> done_;
  std::string error_;
};

// The callback is a plain function with no user pointer, so it reaches the collector through this
// global. Null means nothing is being collected.
CoefficientLog* activeLog = nullptr;

void logCallback(void*, int level, const char* format, va_list args) {
  // libavutil applies the log level only in its default callback, so a callback of one's own has
  // to filter for itself.
  if (!activeLog || level > AV_LOG_DEBUG) return;
  char buffer[4096];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  activeLog->append(buffer);
}

// The free functions for context, packet and frame take a pointer to the pointer and null it; here
// that is only the deleter's own copy.
struct ContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ParserDeleter {
  void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// linesize may exceed the visible width because of padding, so rows are copied one by one into a
// plane whose stride is exactly w.
void copyPlane(const AVFrame* f, int plane, int w, int h, std::vector<u8>* out) {
  out->resize(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r) {
    std::memcpy(out->data() + static_cast<size_t>(r) * w, f->data[plane] + static_cast<size_t>(r) * f->linesize[plane],
                w);
  }
}

}  // namespace

bool decodeReference(const std::string& path, bool mpeg1, ReferenceIdct idct, std::vector<ReferencePicture>* pictures,
                     std::string* error) {
  pictures->clear();
  std::vector<u8> stream;
  if (!readFile(path, &stream, error)) return false;

  const AVCodec* codec = avcodec_find_decoder(mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
  if (!codec) {
    *error = "libavcodec has no MPEG video decoder";
    return false;
  }
  std::unique_ptr<AVCodecContext, ContextDeleter> ctx(avcodec_alloc_context3(codec));
  std::unique_ptr<AVCodecParserContext, ParserDeleter> parser(av_parser_init(codec->id));
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  if (!ctx || !parser || !packet || !frame) {
    *error = "libavcodec allocation failed";
    return false;
  }
  // With one thread the debug text of successive macroblocks cannot interleave, and the collector
  // needs no lock.
  ctx->thread_count = 1;
  ctx->debug = FF_DEBUG_DCT_COEFF;
  ctx->idct_algo = idct == ReferenceIdct::Float ? FF_IDCT_FAAN : FF_IDCT_SIMPLE;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
    *error = "avcodec_open2 failed";
    return false;
  }

  CoefficientLog log;
  const int oldLevel = av_log_get_level();
  activeLog = &log;
  av_log_set_level(AV_LOG_DEBUG);
  av_log_set_callback(logCallback);

  bool ok = true;
  // One packet may release no frame or several, so frames are taken until the decoder returns an
  // error code, which includes its plain "needs more input" and "end of stream" answers.
  auto receive = [&]() {
    while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
      ReferencePicture p;
      p.width = frame->width;
      p.height = frame->height;
      copyPlane(frame.get(), 0, p.width, p.height, &p.y);
      // Half width and half height for chroma presume 4:2:0 streams.
      copyPlane(frame.get(), 1, p.width / 2, p.height / 2, &p.cb);
      copyPlane(frame.get(), 2, p.width / 2, p.height / 2, &p.cr);
      pictures->push_back(std::move(p));
    }
  };
  const u8* data = stream.data();
  size_t left = stream.size();
  // The parser needs a final call with no data to hand out the last picture.
  for (bool flushing = false; ok;) {
    u8* out = nullptr;
    int outSize = 0;
    const int used = av_parser_parse2(parser.get(), ctx.get(), &out, &outSize, data, static_cast<int>(left),
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) {
      *error = "parser failed";
      ok = false;
      break;
    }
    // The parser may consume bytes without completing a picture; outSize is then 0 and the loop
    // just goes on with the rest.
    data += used;
    left -= static_cast<size_t>(used);
    if (outSize > 0) {
      packet->data = out;
      packet->size = outSize;
      if (avcodec_send_packet(ctx.get(), packet.get()) < 0) {
        *error = "decoder refused a packet";
        ok = false;
        break;
      }
      receive();
    }
    // The first time the input runs out only sets the flag, which gives the parser one more round
    // with zero bytes; the second time ends the loop.
    if (left == 0) {
      if (flushing) break;
      flushing = true;
    }
  }
  if (ok) {
    // A null packet puts the decoder into draining mode, so that it gives up the frames it still
    // holds back for reordering.
    avcodec_send_packet(ctx.get(), nullptr);
    receive();
  }

  // From here on the log must be detached before any return, since activeLog points at a local
  // object.
  av_log_set_callback(av_log_default_callback);
  av_log_set_level(oldLevel);
  activeLog = nullptr;
  if (!ok) return false;
  if (!log.error().empty()) {
    *error = log.error();
    return false;
  }

  // Intra pictures code every macroblock, and pictures leave the decoder in
  // stream order, so the listed macroblocks split into whole pictures.
  std::vector<ReferenceMacroblock> all = log.take();
  size_t next = 0;
  for (ReferencePicture& p : *pictures) {
    // Sizes round up to whole macroblocks: 720x480 gives 45 * 30 = 1350 list entries for the
    // picture.
    const size_t count = static_cast<size_t>((p.width + 15) / 16) * ((p.height + 15) / 16);
    if (next + count > all.size()) {
      *error = "fewer macroblocks listed than the pictures hold";
      return false;
    }
    p.macroblocks.assign(all.begin() + static_cast<long>(next), all.begin() + static_cast<long>(next + count));
    next += count;
  }
  if (next != all.size()) {
    *error = "more macroblocks listed than the pictures hold";
    return false;
  }
  return true;
}

}  // namespace ipustreams
