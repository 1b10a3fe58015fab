#include "ipu/setiq_setvq.h"

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/mpeg_decoder_state.h"

namespace ipu {

namespace {

// Loads 8-byte groups into target from group step[0] on; step[0] counts
// the groups stored.
bool loadGroups(u8* target, s32 groups) {
  while (progress.step[0] < groups) {
    if (!ipuBitsEnsure(64)) return false;
    ipuBitsPeek64(target + 8 * progress.step[0]);
    ipuBitsAdvance(64);
    ++progress.step[0];
  }
  return true;
}

constexpr u32 kIqmNonIntra = 1u << 27;

}  // namespace

bool ipuLoadIq(u32 command) {
  u8* target = (command & kIqmNonIntra) ? mpegDecoder.nonIntraMatrix : mpegDecoder.intraMatrix;
  return loadGroups(target, 8);
}

bool ipuLoadVq(u32) {
  static_assert(sizeof vqClut == 32);
  // 16 little-endian entries; the host's byte order is little-endian too.
  return loadGroups(reinterpret_cast<u8*>(vqClut), 4);
}

bool setiqBody() { return ipuLoadIq(progress.command); }
bool setvqBody() { return ipuLoadVq(progress.command); }

}  // namespace ipu
