// Clears one of the macroblock buffers. A memset of these sizes becomes a
// string store whose start-up costs about as much as the clear itself, and
// one runs for every macroblock; plain 32-byte stores do not. The optimiser
// would turn a loop of stores of a known zero back into that memset, so the
// zero register is hidden from it.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "common/types.h"

namespace ipu {

template <typename Buffer>
inline void clearBuffer(Buffer& buffer) {
  static_assert(sizeof(Buffer) % 32 == 0);
  u8* bytes = reinterpret_cast<u8*>(&buffer);
  __m256i zero = _mm256_setzero_si256();
  asm("" : "+x"(zero));
  for (size_t at = 0; at < sizeof(Buffer); at += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + at), zero);
  }
}

}  // namespace ipu
