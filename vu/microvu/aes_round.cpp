/*
 * Performs a single AES round on a 16-byte block, either through table lookups or the AESENC
 * instruction, and tells callers whether the host has that instruction.
 */
#include "vu/microvu/aes_round.h"

#include <immintrin.h>

#include <bit>
#include <cstring>

#include "vu/microvu/aes_tables.h"
#include "vu/cpu_probe.h"

namespace {
constexpr u32 kCpuid1EcxAes = 1u << 25;
}  // namespace

bool hostHasAesRoundInstruction() {
  // The static initialiser runs the CPUID probe on the first call only.
  static const bool present = (hostCpuProbeSource().cpuid(1, 0).ecx & kCpuid1EcxAes) != 0;
  return present;
}

AesBlock aesEncRoundSoftware(const AesBlock& state, const AesBlock& roundKey) {
  u32 s[4];
  u32 k[4];
  std::memcpy(s, state.data(), 16);
  std::memcpy(k, roundKey.data(), 16);
  u32 out[4];
  // Each output column draws on all four input columns, so the results can't overwrite s.
  for (int c = 0; c < 4; ++c) out[c] = aesColumn(s, c) ^ k[c];
  AesBlock result;
  std::memcpy(result.data(), out, 16);
  return result;
}

__attribute__((target("aes,sse4.1"))) AesBlock aesEncRoundHardware(const AesBlock& state, const AesBlock& roundKey) {
  // AesBlock guarantees only byte alignment, hence the unaligned loads and store.
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data()));
  const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKey.data()));
  AesBlock result;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(result.data()), _mm_aesenc_si128(s, k));
  return result;
}
