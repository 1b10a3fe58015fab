#include "ipu/idct.h"
#include "ipu/idct_weights.h"

#include <cstring>

namespace ipu {

namespace {

using namespace idct;

// The transform is defined with 32-bit two's complement wrap-around. With
// coefficients of up to 2048 in magnitude only the row pass's
// multiplication by 181 can leave the 32-bit range, so that one product
// wraps explicitly; every other sum and product stays far inside it for any
// 16-bit input.
inline int wrappingMul(int a, int b) { return static_cast<int>(static_cast<u32>(a) * static_cast<u32>(b)); }

// Butterfly: m = Wa (u + v); s = m + (Wb - Wa) v; t = m - (Wb + Wa) u.
struct Pair {
  int s, t;
};
inline Pair butterfly(int wa, int wb, int u, int v) {
  const int m = wa * (u + v);
  return {m + (wb - wa) * v, m - (wb + wa) * u};
}

// One stored row: x[0..7] hold the horizontal frequencies 0, 2, 4, 6, 1, 3,
// 5, 7 (see mpeg_tables.h).
inline void rowPass(s16* x) {
  if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
    const s16 dc = static_cast<s16>(x[0] * 8);
    for (int i = 0; i < 8; ++i) x[i] = dc;
    return;
  }
  const int d0 = (x[0] * 2048) + 128;
  const int d2 = x[2] * 2048;
  const int t0 = d0 + d2;
  const int t1 = d0 - d2;
  const Pair t23 = butterfly(W6, W2, x[3], x[1]);
  const int a0 = t0 + t23.s, a1 = t1 + t23.t, a2 = t1 - t23.t, a3 = t0 - t23.s;
  const Pair u01 = butterfly(W7, W1, x[7], x[4]);
  const Pair u23 = butterfly(W3, W5, x[5], x[6]);
  const int b0 = u01.s + u23.s;
  const int b3 = u01.t + u23.t;
  const int e0 = u01.s - u23.s;
  const int e1 = u01.t - u23.t;
  const int b1 = wrappingMul(e0 + e1, kHalfSqrt2) >> 8;
  const int b2 = wrappingMul(e0 - e1, kHalfSqrt2) >> 8;
  x[0] = static_cast<s16>((a0 + b0) >> 8);
  x[1] = static_cast<s16>((a1 + b1) >> 8);
  x[2] = static_cast<s16>((a2 + b2) >> 8);
  x[3] = static_cast<s16>((a3 + b3) >> 8);
  x[4] = static_cast<s16>((a3 - b3) >> 8);
  x[5] = static_cast<s16>((a2 - b2) >> 8);
  x[6] = static_cast<s16>((a1 - b1) >> 8);
  x[7] = static_cast<s16>((a0 - b0) >> 8);
}

// Column k: y[m] is element k of stored row m. No all-zero shortcut here;
// the rounding constant (32 << 11) is folded into d0, and the odd part is
// scaled down before the multiplication by 181 instead of after it.
inline void columnPass(s16* block, int k) {
  s16* y = block + k;
  const int d0 = (y[0] * 2048) + 65536;
  const int d2 = y[16] * 2048;
  const int t0 = d0 + d2;
  const int t1 = d0 - d2;
  const Pair t23 = butterfly(W6, W2, y[24], y[8]);
  const int a0 = t0 + t23.s, a1 = t1 + t23.t, a2 = t1 - t23.t, a3 = t0 - t23.s;
  const Pair u01 = butterfly(W7, W1, y[56], y[32]);
  const Pair u23 = butterfly(W3, W5, y[40], y[48]);
  const int b0 = u01.s + u23.s;
  const int b3 = u01.t + u23.t;
  const int e0 = (u01.s - u23.s) >> 8;
  const int e1 = (u01.t - u23.t) >> 8;
  const int b1 = (e0 + e1) * kHalfSqrt2;
  const int b2 = (e0 - e1) * kHalfSqrt2;
  y[0] = static_cast<s16>((a0 + b0) >> 17);
  y[8] = static_cast<s16>((a1 + b1) >> 17);
  y[16] = static_cast<s16>((a2 + b2) >> 17);
  y[24] = static_cast<s16>((a3 + b3) >> 17);
  y[32] = static_cast<s16>((a3 - b3) >> 17);
  y[40] = static_cast<s16>((a2 - b2) >> 17);
  y[48] = static_cast<s16>((a1 - b1) >> 17);
  y[56] = static_cast<s16>((a0 - b0) >> 17);
}

inline u8 clampToByte(int v) { return static_cast<u8>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void inverseDctScalar(s16 block[64]) {
  for (int r = 0; r < 8; ++r) rowPass(block + 8 * r);
  for (int k = 0; k < 8; ++k) columnPass(block, k);
}

void idctStoreIntraScalar(s16 block[64], u8* dest, int stride) {
  inverseDctScalar(block);
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) dest[r * stride + k] = clampToByte(block[8 * r + k]);
  }
  std::memset(block, 0, 64 * sizeof(s16));
}

}  // namespace ipu
