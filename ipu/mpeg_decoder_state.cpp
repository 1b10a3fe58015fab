/*
 * Clears the decoder record bytewise, matrices and output area included, leaving pictureStructure
 * its only nonzero field.
 */
#include "ipu/mpeg_decoder_state.h"

#include <cstring>

namespace ipu {

namespace {
constexpr s32 kFramePicture = 3;
}  // namespace

void resetMpegDecoderState(MpegDecoderState& decoder) {
  std::memset(&decoder, 0, sizeof decoder);
  decoder.pictureStructure = kFramePicture;
}

}  // namespace ipu
