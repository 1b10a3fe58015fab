// The IPU's IDCT with SSE4.1, equal to the bit to the step-by-step integer
// definition in idct.cpp (ipuIdctScalar).
//
// Eight lines (stored rows, then columns) are transformed at once, one per
// 16-bit lane. Each butterfly is two multiply-adds of 16-bit pairs
// (PMADDWD), using the exact identities
//   m + (Wb - Wa) v = Wa u + Wb v,   m - (Wb + Wa) u = Wa v - Wb u
// for m = Wa (u + v); every sum stays far inside 32 bits for 16-bit inputs.
// The multiplication by 181 is done with shifts and adds, which wrap modulo
// 2^32 exactly as the definition does. The row pass's shortcut for rows
// without AC terms is left out: the full formulas give the same x[0] << 3.
#include <immintrin.h>

#include "ipu/idct.h"
#include "ipu/idct_weights.h"

namespace ipu {

namespace {

using namespace idct;
static_assert(kHalfSqrt2 == 128 + 32 + 16 + 4 + 1, "times181 spells out the multiplication");

// Four lanes of 32 bits: the low (lanes 0-3) or high (4-7) half.
struct Half {
  __m128i lo, hi;
};

inline Half add(Half a, Half b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline Half sub(Half a, Half b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
template <int N>
inline Half sra(Half a) { return {_mm_srai_epi32(a.lo, N), _mm_srai_epi32(a.hi, N)}; }
inline Half addConstant(Half a, int c) {
  const __m128i k = _mm_set1_epi32(c);
  return {_mm_add_epi32(a.lo, k), _mm_add_epi32(a.hi, k)};
}

// ca * a + cb * b for each lane of two 16-bit vectors, in 32 bits.
inline Half multiplyAdd(__m128i a, __m128i b, int ca, int cb) {
  const __m128i k = _mm_set1_epi32(static_cast<int>((static_cast<u32>(cb) << 16) | (static_cast<u32>(ca) & 0xFFFF)));
  return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), k), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k)};
}

// Butterfly BF(Wa, Wb, u, v): s = Wa u + Wb v, t = Wa v - Wb u.
inline void butterfly(int wa, int wb, __m128i u, __m128i v, Half& s, Half& t) {
  s = multiplyAdd(u, v, wa, wb);
  t = multiplyAdd(u, v, -wb, wa);
}

// x * 181 (= 128 + 32 + 16 + 4 + 1) modulo 2^32.
inline __m128i times181(__m128i x) {
  const __m128i a = _mm_add_epi32(_mm_slli_epi32(x, 7), _mm_slli_epi32(x, 5));
  const __m128i b = _mm_add_epi32(_mm_slli_epi32(x, 4), _mm_slli_epi32(x, 2));
  return _mm_add_epi32(_mm_add_epi32(a, b), x);
}
inline Half times181(Half x) { return {times181(x.lo), times181(x.hi)}; }

// The low 16 bits of each 32-bit lane, as a store to an s16 element keeps
// them, packed into one vector.
inline __m128i pack16(Half v) {
  const __m128i lo = _mm_srai_epi32(_mm_slli_epi32(v.lo, 16), 16);
  const __m128i hi = _mm_srai_epi32(_mm_slli_epi32(v.hi, 16), 16);
  return _mm_packs_epi32(lo, hi);
}

// One pass over eight lines; x[k] holds element k of every line. Row pass:
// rounding 128 and the odd part scaled after the multiplication by 181,
// results >> 8. Column pass: rounding 65536, the odd part scaled before it,
// results >> 17.
template <bool Rows>
inline void pass(__m128i x[8]) {
  constexpr int kRound = Rows ? 128 : 65536;
  const Half t0 = addConstant(multiplyAdd(x[0], x[2], 2048, 2048), kRound);
  const Half t1 = addConstant(multiplyAdd(x[0], x[2], 2048, -2048), kRound);
  Half t2, t3, u0, u1, u2, u3;
  butterfly(W6, W2, x[3], x[1], t2, t3);
  const Half a0 = add(t0, t2), a1 = add(t1, t3), a2 = sub(t1, t3), a3 = sub(t0, t2);
  butterfly(W7, W1, x[7], x[4], u0, u1);
  butterfly(W3, W5, x[5], x[6], u2, u3);
  const Half b0 = add(u0, u2), b3 = add(u1, u3);
  Half b1, b2;
  if constexpr (Rows) {
    const Half e0 = sub(u0, u2), e1 = sub(u1, u3);
    b1 = sra<8>(times181(add(e0, e1)));
    b2 = sra<8>(times181(sub(e0, e1)));
  } else {
    const Half e0 = sra<8>(sub(u0, u2)), e1 = sra<8>(sub(u1, u3));
    b1 = times181(add(e0, e1));
    b2 = times181(sub(e0, e1));
  }
  constexpr int kShift = Rows ? 8 : 17;
  x[0] = pack16(sra<kShift>(add(a0, b0)));
  x[1] = pack16(sra<kShift>(add(a1, b1)));
  x[2] = pack16(sra<kShift>(add(a2, b2)));
  x[3] = pack16(sra<kShift>(add(a3, b3)));
  x[4] = pack16(sra<kShift>(sub(a3, b3)));
  x[5] = pack16(sra<kShift>(sub(a2, b2)));
  x[6] = pack16(sra<kShift>(sub(a1, b1)));
  x[7] = pack16(sra<kShift>(sub(a0, b0)));
}

// 8x8 transpose of 16-bit elements: r[i] lane j -> r[j] lane i.
inline void transpose(__m128i r[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// The transform; output row m in v[m].
inline void transform(const s16 block[64], __m128i v[8]) {
  for (int r = 0; r < 8; ++r) v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
  transpose(v);  // v[k]: element k of every stored row
  pass<true>(v);
  transpose(v);  // v[m]: stored row m, one column per lane
  pass<false>(v);
}

inline void clear(s16 block[64]) {
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * r), zero);
}

}  // namespace

void ipuIdct(s16 block[64]) {
  __m128i v[8];
  transform(block, v);
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * r), v[r]);
}

void ipuIdctStoreIntra(s16 block[64], u8* dest, int stride) {
  __m128i v[8];
  transform(block, v);
  for (int r = 0; r < 8; ++r) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + r * stride), _mm_packus_epi16(v[r], v[r]));
  }
  clear(block);
}

void ipuIdctStoreNonIntra(s16 block[64], s16* dest, int stride) {
  __m128i v[8];
  transform(block, v);
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + r * stride), v[r]);
  clear(block);
}

}  // namespace ipu
