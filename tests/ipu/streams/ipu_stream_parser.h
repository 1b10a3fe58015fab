// Walks an MPEG-1/MPEG-2 video stream through the IPU exports the way a
// game's movie player does: the stream goes into the input FIFO as the FIFO
// takes it, headers are read with FDEC (the bits to skip ride in the next
// command's FB field), macroblock address increments and types with VDEC,
// and the quantiser matrix is loaded with SETIQ from bytes put into the
// FIFO for it (permuted for the alternate scan, since the IPU indexes the
// matrix by scan position). For every macroblock the walk stops with the
// IPU's bit reader on the macroblock's first block and hands over to the
// caller, who decodes the blocks.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/types.h"
#include "tests/ipu/ipu_test_host.h"

namespace ipustreams {

struct IpuPicture {
  int index = 0;  // in stream order
  int width = 0, height = 0;
  bool mpeg2 = false;
  int intraDcPrecision = 0;
  bool qScaleType = false;
  bool intraVlcFormat = false;
  bool alternateScan = false;
  bool framePredFrameDct = true;
  std::array<u8, 64> intraMatrixZigzag{};
};

struct IpuMacroblock {
  int x = 0, y = 0;
  u32 modes = 0;               // the VDEC macroblock_type result
  int quantiserScale = 0;      // mapped from quantiser_scale_code
  u32 quantiserScaleCode = 0;  // as the stream codes it
  bool fieldDct = false;
  bool firstInSlice = false;  // the first macroblock of its slice
};

class IpuStreamParser {
 public:
  IpuStreamParser(ipu_test::IpuTestHost& host, const std::vector<u8>& stream);

  // Walks every picture; onMacroblock must consume the macroblock's blocks
  // through the IPU's bit reader (calling feed() when it waits for input)
  // and returns false to stop. false with *error on a stream the walk does
  // not understand.
  using MacroblockFn = std::function<bool(const IpuPicture&, const IpuMacroblock&)>;
  // With onSlice set, each slice is handed over instead at its first
  // macroblock_type (x, y and the slice's quantiser_scale_code filled in):
  // onSlice must consume the whole slice, up to the next start code, and
  // returns false to stop.
  using SliceFn = std::function<bool(const IpuPicture&, const IpuMacroblock&)>;
  bool walk(const MacroblockFn& onMacroblock, std::string* error, const SliceFn& onSlice = nullptr);

  // Pushes what the input FIFO takes; false when the stream is all in.
  bool feed();

  // Runs the command just written to its end as a host with host drain
  // does: feeds the stream, reads the output FIFO (up to 8 quadwords at a
  // time) into `sink` and lets the IPU's time pass (up to 16 events, until
  // it waits for the host). false when the command has not ended after
  // `maxRounds` rounds.
  using OutputFn = std::function<void(const u8* quadwords, u32 count)>;
  bool finishCommand(const OutputFn& sink, long maxRounds = 200000);

  // The bit position of the IPU's reader in the stream (skips included).
  u64 position();

 private:
  u32 command(u32 word);  // runs a command to its end; CMD.DATA after
  u32 peek(u32 n);
  u32 read(u32 n);
  void skip(u32 n) { pendingSkip_ += n; }
  u32 vdec(u32 table);
  void settle();  // the reader stands at position() afterwards
  bool nextStartCode(u32* code);
  void loadIntraMatrix(const std::array<u8, 64>& scanOrder);
  void restartAt(u64 bitPosition);

  ipu_test::IpuTestHost& host_;
  std::vector<u8> stream_;
  size_t pushed_ = 0;  // quadwords
  u32 pendingSkip_ = 0;
  bool stuck_ = false;
};

}  // namespace ipustreams
