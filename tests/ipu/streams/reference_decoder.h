// The reference decode of a test stream by libavcodec (Debian's, one
// thread, through its public API): the pictures, and for every macroblock
// the dequantised coefficients that the decoder's debug output lists
// (AVCodecContext.debug with FF_DEBUG_DCT_COEFF, read through the log
// callback).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/types.h"

namespace ipustreams {

struct ReferenceMacroblock {
  int x = 0, y = 0;  // macroblock column and row
  // Y0..Y3 (top left, top right, bottom left, bottom right), Cb, Cr; in
  // natural raster order, as the decoder dequantised them (for MPEG-2 with
  // its mismatch control applied to coefficient 63).
  std::array<std::array<int, 64>, 6> blocks{};
};

struct ReferencePicture {
  int width = 0, height = 0;
  std::vector<u8> y, cb, cr;                     // packed planes: width x height, then half size
  std::vector<ReferenceMacroblock> macroblocks;  // in stream order
};

enum class ReferenceIdct {
  Float,   // libavcodec's floating-point AAN transform
  Simple,  // its integer "simple" transform
};

bool decodeReference(const std::string& path, bool mpeg1, ReferenceIdct idct, std::vector<ReferencePicture>* pictures,
                     std::string* error);

}  // namespace ipustreams
