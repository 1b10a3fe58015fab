// A plain software reader of the headers of an MPEG-1/MPEG-2 video
// elementary stream: what the tests need to know about a stream (size,
// quantiser matrices, the picture coding extension's switches), read
// independently of the IPU.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/types.h"

namespace ipustreams {

struct PictureHeaders {
  int codingType = 0;  // 1 I, 2 P, 3 B
  // picture_coding_extension (MPEG-2 only)
  int intraDcPrecision = 0;  // 0..3 for 8..11 bits
  int pictureStructure = 3;
  bool framePredFrameDct = true;
  bool qScaleType = false;
  bool intraVlcFormat = false;
  bool alternateScan = false;
  // quantiser_scale_code of the picture's first slice
  int firstSliceQuantiserScaleCode = 0;
};

struct StreamHeaders {
  int width = 0, height = 0;
  bool mpeg2 = false;    // a sequence_extension follows the sequence header
  int chromaFormat = 1;  // 1 4:2:0
  // Quantiser matrices in the order the stream sends them (zigzag), or the
  // defaults; the last values that any header loaded.
  std::array<u8, 64> intraMatrix{};
  std::array<u8, 64> nonIntraMatrix{};
  bool loadedIntraMatrix = false;
  std::vector<PictureHeaders> pictures;
};

bool readStreamHeaders(const std::vector<u8>& stream, StreamHeaders* out, std::string* error);
bool readFile(const std::string& path, std::vector<u8>* bytes, std::string* error);

// The default intra quantiser matrix of the standards in zigzag scan order.
std::array<u8, 64> defaultIntraMatrixZigzag();
// A matrix sent in zigzag order, rearranged in natural raster order.
std::array<u8, 64> naturalFromZigzag(const std::array<u8, 64>& zigzagOrder);

}  // namespace ipustreams
