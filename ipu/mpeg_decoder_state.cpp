#include "ipu/mpeg_decoder_state.h"

#include <cstring>

#include "ipu/idec.h"

namespace ipu {

namespace {
constexpr s32 kFramePicture = 3;
}  // namespace

MpegDecoderState mpegDecoder;
u16 vqClut[16];
u16 threshold0;
u16 threshold1;
u32 ctrlCbp;
bool bdecPacing = true;

u8* outputAreaBytes() {
  return reinterpret_cast<u8*>(&mpegDecoder) + offsetof(MpegDecoderState, yuv8);
}

void resetMpegDecoderState() {
  std::memset(&mpegDecoder, 0, sizeof mpegDecoder);
  mpegDecoder.pictureStructure = kFramePicture;
}

void restoreDecoderLoadState() {
  std::memset(vqClut, 0, sizeof vqClut);
  threshold0 = threshold1 = 0;
  ctrlCbp = 0;
  bdecPacing = true;
  idecPacing = true;
  mbaSkipCount = 0;
}

}  // namespace ipu
