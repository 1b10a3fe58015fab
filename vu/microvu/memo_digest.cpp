/*
 * Digests a fixed-size image by running eight lanes of AES rounds over it and folding them into
 * one 128-bit key. Each lane starts from its seed and takes every eighth 16-byte block as a round
 * key. The software and hardware versions must agree on seed layout, block order and fold, since
 * memoDigest may pick either one.
 */
#include "vu/microvu/memo_digest.h"

#include <immintrin.h>

#include <cstring>

#include "vu/microvu/aes_round.h"

const MemoLaneSeed kMemoLaneSeeds[8] = {
    {0x243F6A8885A308D3, 0x13198A2E03707344}, {0xA4093822299F31D0, 0x082EFA98EC4E6C89},
    {0x452821E638D01377, 0xBE5466CF34E90C6C}, {0xC0AC29B7C97C50DD, 0x3F84D5B5B5470917},
    {0x9216D5D98979FB1B, 0xD1310BA698DFB5AC}, {0x2FFD72DBD01ADFB7, 0xB8E1AFED6A267E96},
    {0xBA7C9045F12C7F99, 0x24A19947B3916CF7}, {0x0801F2E2858EFC16, 0x636920D871574E69},
};

namespace {

constexpr int kLanes = 8;
constexpr size_t kRounds = kMemoImageBytes / (16 * kLanes);  // 128

MemoDigestPath digestPath = MemoDigestPath::Automatic;

// The fold is written once over any block type with a round R and an XOR,
// so that both implementations share its order of operations.
template <typename Block, typename Round, typename Xor>
Block foldLanes(const Block (&l)[kLanes], Round round, Xor exclusiveOr) {
  // A round isn't symmetric in its state and key, so argument order is part of the digest. Lanes 0
  // and 4 enter twice, the others once.
  const Block t1 = round(l[4], l[5]);
  const Block t2 = round(l[2], l[3]);
  const Block t3 = round(l[6], l[7]);
  const Block t4 = round(t1, t3);
  const Block t5 = round(l[0], l[1]);
  const Block t6 = round(t5, t2);
  const Block t7 = round(t6, t4);
  const Block t8 = round(t7, l[0]);
  const Block t9 = round(t4, t8);
  const Block t10 = round(t9, l[4]);
  const Block t11 = exclusiveOr(t10, t8);
  const Block t12 = round(t11, t10);
  return round(t12, t8);
}

// The low half goes to bytes 0-7 although hi comes first in MemoLaneSeed. This matches
// _mm_set_epi64x(hi, lo) in the hardware path.
AesBlock seedBlock(const MemoLaneSeed& seed) {
  AesBlock b;
  std::memcpy(b.data(), &seed.lo, 8);
  std::memcpy(b.data() + 8, &seed.hi, 8);
  return b;
}

}  // namespace

MemoKey memoDigestSoftware(const u8* image) {
  AesBlock lane[kLanes];
  for (int i = 0; i < kLanes; ++i) lane[i] = seedBlock(kMemoLaneSeeds[i]);
  for (size_t k = 0; k < kRounds; ++k) {
    for (int i = 0; i < kLanes; ++i) {
      AesBlock block;
      // Lane i reads bytes 128k + 16i onwards. The last read, k = 127 and i = 7, starts at 16368
      // and ends exactly at 16384, so the image must hold all kMemoImageBytes.
      std::memcpy(block.data(), image + 128 * k + 16 * i, 16);
      lane[i] = aesEncRoundSoftware(lane[i], block);
    }
  }
  const AesBlock z = foldLanes(lane, aesEncRoundSoftware, [](const AesBlock& a, const AesBlock& b) {
    AesBlock r;
    for (int n = 0; n < 16; ++n) r[n] = a[n] ^ b[n];
    return r;
  });
  MemoKey key;
  std::memcpy(&key.lo, z.data(), 8);
  std::memcpy(&key.hi, z.data() + 8, 8);
  return key;
}

__attribute__((target("aes,sse4.1"))) MemoKey memoDigestHardware(const u8* image) {
  __m128i lane[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    lane[i] =
        _mm_set_epi64x(static_cast<long long>(kMemoLaneSeeds[i].hi), static_cast<long long>(kMemoLaneSeeds[i].lo));
  }
  const __m128i* blocks = reinterpret_cast<const __m128i*>(image);
  for (size_t k = 0; k < kRounds; ++k) {
    // Eight independent rounds per step keep the AES unit's pipeline full.
    for (int i = 0; i < kLanes; ++i) {
      // The unaligned load means the image needs no 16-byte alignment.
      lane[i] = _mm_aesenc_si128(lane[i], _mm_loadu_si128(blocks + kLanes * k + i));
    }
  }
  const __m128i z = foldLanes(
      lane, [](__m128i s, __m128i x) { return _mm_aesenc_si128(s, x); },
      [](__m128i a, __m128i b) { return _mm_xor_si128(a, b); });
  MemoKey key;
  key.lo = static_cast<u64>(_mm_cvtsi128_si64(z));
  key.hi = static_cast<u64>(_mm_extract_epi64(z, 1));
  return key;
}

void setMemoDigestPathForTesting(MemoDigestPath path) { digestPath = path; }

MemoKey memoDigest(const u8* image) {
  // The hardware version is reached only after the processor check; the Software setting skips
  // that check and forces the table version.
  if (digestPath == MemoDigestPath::Automatic && hostHasAesRoundInstruction()) {
    return memoDigestHardware(image);
  }
  return memoDigestSoftware(image);
}
