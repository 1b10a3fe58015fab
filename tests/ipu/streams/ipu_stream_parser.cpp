/*
 * Parses an intra-only MPEG video stream by having the IPU read the bits: headers through FDEC,
 * macroblock codes through VDEC. walk() finds start codes, sets up the matrix and CTRL, and stops
 * at each macroblock or slice so that a callback can issue the decoding command and collect its
 * output with finishCommand(). Skips gather in pendingSkip_ and reach the IPU with a later
 * command, so settle() must run before a callback takes over the bit position. pushed_ counts the
 * quadwords handed over since the stream's start, and position() depends on it.
 */
#include "ipu_stream_parser.h"

#include <algorithm>

#include "ipu/ipu_registers.h"
#include "ipu/mpeg_tables.h"
#include "stream_headers.h"

namespace ipustreams {
namespace {

constexpr u32 kCmd = 0x10002000, kCtrl = 0x10002010, kBp = 0x10002020;
constexpr u32 kBclr = 0u << 28, kVdec = 3u << 28, kFdec = 4u << 28, kSetiq = 5u << 28;
constexpr u32 kMaxSkip = 63;  // the FB field

// The stream ends on the sequence end code; what follows it keeps every
// 32-bit read inside the data.
std::vector<u8> padded(const std::vector<u8>& s) {
  std::vector<u8> out;
  out.reserve(s.size() + 64 + 16);  // one copy of the stream, no regrowth
  out.assign(s.begin(), s.end());
  // Rounding up to whole quadwords follows because feed() pushes 16 bytes at a time: 100 bytes
  // become 164, then 176.
  out.insert(out.end(), 64, 0);
  while (out.size() % 16) out.push_back(0);
  return out;
}

}  // namespace

IpuStreamParser::IpuStreamParser(ipu_test::IpuTestHost& host, const std::vector<u8>& stream)
    : host_(host), stream_(padded(stream)) {}

bool IpuStreamParser::feed() {
  const size_t before = pushed_;
  // One call offers the rest of the stream; the FIFO takes what fits.
  const size_t total = stream_.size() / 16;
  if (pushed_ < total) {
    const u32 offered = static_cast<u32>(std::min<size_t>(total - pushed_, 0xFFFFFFFFu));
    pushed_ += host_.pushInput(stream_.data() + 16 * pushed_, offered);
  }
  return pushed_ != before || pushed_ < stream_.size() / 16;
}

bool IpuStreamParser::finishCommand(const OutputFn& sink, long maxRounds) {
  u8 chunk[16 * 8];
  // Output is popped in every round so that a full output FIFO cannot hold the command up, and the
  // loop ends only once that FIFO is empty too.
  for (long round = 0; round < maxRounds; ++round) {
    feed();
    const u32 popped = host_.popOutput(chunk, 8);
    if (popped) sink(chunk, popped);
    host_.step(16);
    const u32 ctrl = host_.read32(kCtrl);
    if (!(ctrl & ipu::kCtrlBusy) && (ctrl & ipu::kCtrlOfcMask) == 0) return true;
  }
  return false;
}

u64 IpuStreamParser::position() {
  const u32 bp = host_.read32(kBp);
  // These two BP counts are quadwords pushed but not yet used up. With 10 pushed, counts of 7 and
  // 2 and a bit pointer of 5, the position is 128 * 1 + 5 = 133, plus any pending skip.
  const u64 inReader = ((bp >> 8) & 0xF) + ((bp >> 16) & 3);
  return 128 * (pushed_ - inReader) + (bp & 0x7F) + pendingSkip_;
}

u32 IpuStreamParser::command(u32 word) {
  feed();
  host_.write32(kCmd, word);
  while (host_.read32(kCtrl) & ipu::kCtrlBusy) {
    const size_t before = pushed_;
    feed();
    // Only a round that neither ran an event nor pushed a quadword counts as stuck; either one
    // alone may still let the command go on.
    if (host_.drain() == 0 && pushed_ == before) {
      stuck_ = true;  // busy with nothing left to give it
      break;
    }
  }
  return host_.read32(kCmd);
}

void IpuStreamParser::settle() {
  while (pendingSkip_ > 0) {
    const u32 n = pendingSkip_ > kMaxSkip ? kMaxSkip : pendingSkip_;
    pendingSkip_ -= n;
    command(kFdec | n);
  }
}

u32 IpuStreamParser::peek(u32 n) {
  // One skip of up to 63 bits rides on the final FDEC and settle() issues the rest before it. A
  // pending 100 becomes FDEC 37, then FDEC 63. The result is the 32 bits after the skip, which
  // stay unconsumed, so n must be 1 to 32.
  u32 skip = pendingSkip_ > kMaxSkip ? kMaxSkip : pendingSkip_;
  pendingSkip_ -= skip;
  settle();
  const u32 v = command(kFdec | skip);
  return v >> (32 - n);
}

u32 IpuStreamParser::read(u32 n) {
  const u32 v = peek(n);
  skip(n);
  return v;
}

u32 IpuStreamParser::vdec(u32 table) {
  const u32 skip = pendingSkip_ > kMaxSkip ? kMaxSkip : pendingSkip_;
  pendingSkip_ -= skip;
  settle();
  // Unlike FDEC, VDEC consumes the code it decodes, so no skip is added for it. walk() takes the
  // value from the low 16 bits and treats 0 as no valid code.
  return command(kVdec | table << 26 | skip);
}

bool IpuStreamParser::nextStartCode(u32* code) {
  // The 64 zero bytes from padded() are left out of the search.
  const u64 end = 8ull * (stream_.size() - 64);
  // Start codes are byte aligned: at bit 13 this skips 3 bits, at bit 16 none.
  skip(static_cast<u32>((8 - position() % 8) % 8));
  while (position() + 32 <= end) {
    const u32 v = peek(32);
    if ((v >> 8) == 1) {
      *code = v & 0xFF;
      skip(32);
      return true;
    }
    skip(8);
  }
  return false;
}

// BCLR empties the FIFO and the bit reader; the stream then goes back in
// from the quadword that holds the position, with BCLR's bit pointer on it.
void IpuStreamParser::restartAt(u64 bitPosition) {
  // Bit 300 lies in quadword 2 at bit 44. BCLR has to come before feed(), or it would throw away
  // the quadwords just pushed.
  host_.write32(kCmd, kBclr | static_cast<u32>(bitPosition % 128));
  pushed_ = bitPosition / 128;
  pendingSkip_ = 0;
  feed();
}

void IpuStreamParser::loadIntraMatrix(const std::array<u8, 64>& scanOrder) {
  // The position must be taken before BCLR discards the buffered input it is worked out from.
  const u64 resume = position();
  host_.write32(kCmd, kBclr);
  host_.pushInput(scanOrder.data(), 4);
  host_.write32(kCmd, kSetiq);
  restartAt(resume);
}

bool IpuStreamParser::walk(const MacroblockFn& onMacroblock, std::string* error, const SliceFn& onSlice) {
  IpuPicture picture;
  picture.intraMatrixZigzag = defaultIntraMatrixZigzag();
  // The first picture header raises this to 0.
  picture.index = -1;
  std::array<u8, 64> loaded{};
  bool matrixLoaded = false;
  bool pictureStarted = false;
  u32 code = 0;
  restartAt(0);
  while (nextStartCode(&code)) {
    if (stuck_) break;
    if (code == 0xB3) {  // sequence_header
      picture.width = static_cast<int>(read(12));
      picture.height = static_cast<int>(read(12));
      skip(4 + 4 + 18 + 1 + 10 + 1);
      if (read(1)) {
        for (u8& v : picture.intraMatrixZigzag) v = static_cast<u8>(read(8));
      } else {
        picture.intraMatrixZigzag = defaultIntraMatrixZigzag();
      }
      // The non-intra matrix is stepped over, since only intra pictures are accepted.
      if (read(1)) skip(512);
    } else if (code == 0xB5) {  // extension
      const u32 id = read(4);
      if (id == 1) {
        picture.mpeg2 = true;
      } else if (id == 3) {
        // Without this flag the current matrix stays, whereas a sequence header without one
        // restores the default.
        if (read(1)) {
          for (u8& v : picture.intraMatrixZigzag) v = static_cast<u8>(read(8));
        }
      } else if (id == 8) {
        skip(16);
        picture.intraDcPrecision = static_cast<int>(read(2));
        if (read(2) != 3) {
          *error = "field pictures are not part of the test streams";
          return false;
        }
        skip(1);
        picture.framePredFrameDct = read(1) != 0;
        skip(1);
        picture.qScaleType = read(1) != 0;
        picture.intraVlcFormat = read(1) != 0;
        picture.alternateScan = read(1) != 0;
      }
    } else if (code == 0x00) {  // picture_header
      skip(10);
      if (read(3) != 1) {
        *error = "only intra pictures are part of the test streams";
        return false;
      }
      ++picture.index;
      pictureStarted = false;
    } else if (code >= 0x01 && code <= 0xAF) {  // slice
      // Setup waits for the first slice because the extensions that follow the picture header can
      // still change the matrix, the scan and the CTRL fields.
      if (!pictureStarted) {
        pictureStarted = true;
        // The IPU indexes the matrix by scan position; the stream sends it
        // in zigzag order.
        std::array<u8, 64> scanOrder = picture.intraMatrixZigzag;
        if (picture.alternateScan) {
          const std::array<u8, 64> natural = naturalFromZigzag(picture.intraMatrixZigzag);
          for (int i = 0; i < 64; ++i) scanOrder[i] = natural[ipu::detail::alternateNatural[i]];
        }
        if (!matrixLoaded || scanOrder != loaded) {
          loadIntraMatrix(scanOrder);
          loaded = scanOrder;
          matrixLoaded = true;
        }
        const u32 ctrl = (picture.mpeg2 ? 0 : ipu::kCtrlMp1) | (picture.qScaleType ? ipu::kCtrlQst : 0) |
                         (picture.intraVlcFormat ? ipu::kCtrlIvf : 0) | (picture.alternateScan ? ipu::kCtrlAs : 0) |
                         static_cast<u32>(picture.intraDcPrecision) << ipu::kCtrlIdpShift | 1u << ipu::kCtrlPctShift;
        host_.write32(kCtrl, ctrl);
      }
      IpuMacroblock mb;
      mb.y = static_cast<int>(code) - 1;
      // Starting at -1 makes an address increment of 1 land on column 0.
      mb.x = -1;
      u32 quantiserCode = read(5);
      // Peeking leaves a 0 bit in place, as it is then the bit that ends the extra information
      // loop below.
      if (picture.mpeg2 && peek(1)) skip(1 + 1 + 7);  // intra_slice_flag, intra_slice, reserved
      while (read(1)) skip(8);                        // extra_information_slice
      mb.firstInSlice = true;
      for (;;) {
        u32 increment = 0;
        u32 r = 0;
        // 0xB0023 is the escape, worth 33 each time, and 0xB0022 is stuffing, worth nothing. One
        // escape followed by an increment of 2 moves x from -1 to 34.
        while ((r = vdec(0)) == 0xB0023 || r == 0xB0022) {
          if (r == 0xB0023) increment += 33;
        }
        if (r == 0) break;  // no address code: the slice has ended
        mb.x += static_cast<int>(increment + (r & 0xFFFF));
        mb.quantiserScaleCode = quantiserCode;
        // The slice callback gets the stream just after the first address increment, before
        // macroblock_type. Its command is expected to consume the rest of the slice, so the walk
        // returns to the start code search.
        if (onSlice) {
          settle();
          if (!onSlice(picture, mb)) return true;
          break;
        }
        mb.modes = vdec(1);
        if (!(mb.modes & 1)) {
          *error = "a macroblock that is not intra at " + std::to_string(mb.x) + "x" + std::to_string(mb.y);
          return false;
        }
        // dct_type belongs to macroblock_modes and so comes before the
        // macroblock's quantiser_scale_code.
        mb.fieldDct = picture.mpeg2 && !picture.framePredFrameDct && read(1) != 0;
        // A new code stays in force for the later macroblocks of the slice.
        if (mb.modes & 0x10) quantiserCode = read(5);
        mb.quantiserScaleCode = quantiserCode;
        mb.quantiserScale = ipu::quantiserScaleOf(quantiserCode, picture.qScaleType);
        settle();
        // A callback that returns false ends the walk early, which counts as success and leaves
        // error untouched.
        if (!onMacroblock(picture, mb)) return true;
        mb.firstInSlice = false;
      }
    } else if (code == 0xB7) {  // sequence_end
      return true;
    }
  }
  if (stuck_) {
    *error = "a command waited for input after the end of the stream";
    return false;
  }
  return true;
}

}  // namespace ipustreams
