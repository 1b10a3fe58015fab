#include "ipu/setiq_setvq.h"

#include "ipu/ipu_bitstream.h"
#include "ipu/ipu_command.h"
#include "ipu/mpeg_decoder_state.h"

namespace ipu {

namespace {

// Loads 8-byte groups into target from group step[0] on; step[0] counts
// the groups stored.
bool loadGroups(State& s, u8* target, s32 groups) {
  while (s.progress.step[0] < groups) {
    if (!ipuBitsEnsure(s, 64)) return false;
    ipuBitsPeek64(s, target + 8 * s.progress.step[0]);
    ipuBitsAdvance(s, 64);
    ++s.progress.step[0];
  }
  return true;
}

constexpr u32 kIqmNonIntra = 1u << 27;

}  // namespace

bool ipuLoadIq(State& s, u32 command) {
  u8* target = (command & kIqmNonIntra) ? s.decoder.nonIntraMatrix : s.decoder.intraMatrix;
  return loadGroups(s, target, 8);
}

bool ipuLoadVq(State& s, u32) {
  static_assert(sizeof s.vqClut == 32);
  // 16 little-endian entries; the host's byte order is little-endian too.
  return loadGroups(s, reinterpret_cast<u8*>(s.vqClut), 4);
}

bool setiqBody(State& s) { return ipuLoadIq(s, s.progress.command); }
bool setvqBody(State& s) { return ipuLoadVq(s, s.progress.command); }

}  // namespace ipu
