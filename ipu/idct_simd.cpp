// The IPU's IDCT with AVX2, equal to the bit to the step-by-step integer
// definition in idct.cpp (inverseDctScalar).
//
// Eight lines (stored rows, then columns) are transformed at once, one per
// lane: 16-bit lanes between the passes, 32-bit lanes of one AVX2 register
// inside them. Each butterfly is two multiply-adds of 16-bit pairs
// (VPMADDWD), using the exact identities
//   m + (Wb - Wa) v = Wa u + Wb v,   m - (Wb + Wa) u = Wa v - Wb u
// for m = Wa (u + v); every sum stays far inside 32 bits for 16-bit inputs.
// The multiplication by 181 keeps the low 32 bits of the product, which
// wraps modulo 2^32 exactly as the definition does. The row pass's shortcut
// for rows without AC terms is left out: the full formulas give the same
// x[0] << 3.
#include <immintrin.h>

#include "ipu/idct.h"
#include "ipu/idct_weights.h"

namespace ipu {

namespace {

using namespace idct;
static_assert(kHalfSqrt2 == 128 + 32 + 16 + 4 + 1, "times181 spells out the multiplication");

// Eight lanes of 32 bits, one per line, in one AVX2 register. The loops
// over the eight lines are unrolled, so that the line arrays live in
// registers rather than on the stack.
using Lanes = __m256i;

#define IDCT_INLINE inline __attribute__((always_inline))

// The eight 16-bit lanes of v spread over the two 128-bit halves (lanes 0-3
// in the low quadword of the low half, 4-7 in the low quadword of the high
// half), ready for the in-half 16-bit unpack below.
IDCT_INLINE __m256i spread(__m128i v) { return _mm256_permute4x64_epi64(_mm256_castsi128_si256(v), 0x50); }

// Pairs (a[i], b[i]) of two spread vectors, one per 32-bit lane.
IDCT_INLINE __m256i pairs(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }

// ca * a + cb * b for each pair, in 32 bits.
IDCT_INLINE Lanes multiplyAdd(__m256i pair, int ca, int cb) {
  const __m256i k = _mm256_set1_epi32(static_cast<int>((static_cast<u32>(cb) << 16) | (static_cast<u32>(ca) & 0xFFFF)));
  return _mm256_madd_epi16(pair, k);
}

IDCT_INLINE Lanes add(Lanes a, Lanes b) { return _mm256_add_epi32(a, b); }
IDCT_INLINE Lanes sub(Lanes a, Lanes b) { return _mm256_sub_epi32(a, b); }
template <int N>
IDCT_INLINE Lanes sra(Lanes a) {
  return _mm256_srai_epi32(a, N);
}
IDCT_INLINE Lanes addConstant(Lanes a, int c) { return _mm256_add_epi32(a, _mm256_set1_epi32(c)); }

// Butterfly BF(Wa, Wb, u, v): s = Wa u + Wb v, t = Wa v - Wb u.
IDCT_INLINE void butterfly(int wa, int wb, __m256i u, __m256i v, Lanes& s, Lanes& t) {
  const __m256i p = pairs(u, v);
  s = multiplyAdd(p, wa, wb);
  t = multiplyAdd(p, -wb, wa);
}

// x * 181 modulo 2^32: the low half of the product, as the definition wraps.
IDCT_INLINE Lanes times181(Lanes x) { return _mm256_mullo_epi32(x, _mm256_set1_epi32(kHalfSqrt2)); }

// Eight 32-bit lanes, each already a 16-bit value, packed into one vector.
IDCT_INLINE __m128i pack16(Lanes v) {
  return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// A pass's result for one output line. The row pass keeps the low 16 bits
// of v >> 8, as a store to an s16 element does: bits 8-23 of v, sign
// extended, which a shift left by 8 and an arithmetic shift right by 16
// bring down. The column pass needs no truncation: for 16-bit inputs every
// sum stays below 2^30 in magnitude, so v >> 17 always fits 16 bits.
template <bool Rows>
IDCT_INLINE __m128i result(Lanes v) {
  if constexpr (Rows) return pack16(_mm256_srai_epi32(_mm256_slli_epi32(v, 8), 16));
  return pack16(_mm256_srai_epi32(v, 17));
}

// One pass over eight lines; x[k] holds element k of every line. Row pass:
// rounding 128 and the odd part scaled after the multiplication by 181,
// results >> 8. Column pass: rounding 65536, the odd part scaled before it,
// results >> 17.
template <bool Rows>
IDCT_INLINE void pass(__m128i x[8]) {
  constexpr int kRound = Rows ? 128 : 65536;
  __m256i s[8];
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) s[k] = spread(x[k]);
  const __m256i p02 = pairs(s[0], s[2]);
  const Lanes t0 = addConstant(multiplyAdd(p02, 2048, 2048), kRound);
  const Lanes t1 = addConstant(multiplyAdd(p02, 2048, -2048), kRound);
  Lanes t2, t3, u0, u1, u2, u3;
  butterfly(W6, W2, s[3], s[1], t2, t3);
  const Lanes a0 = add(t0, t2), a1 = add(t1, t3), a2 = sub(t1, t3), a3 = sub(t0, t2);
  butterfly(W7, W1, s[7], s[4], u0, u1);
  butterfly(W3, W5, s[5], s[6], u2, u3);
  const Lanes b0 = add(u0, u2), b3 = add(u1, u3);
  Lanes b1, b2;
  if constexpr (Rows) {
    const Lanes e0 = sub(u0, u2), e1 = sub(u1, u3);
    b1 = sra<8>(times181(add(e0, e1)));
    b2 = sra<8>(times181(sub(e0, e1)));
  } else {
    const Lanes e0 = sra<8>(sub(u0, u2)), e1 = sra<8>(sub(u1, u3));
    b1 = times181(add(e0, e1));
    b2 = times181(sub(e0, e1));
  }
  x[0] = result<Rows>(add(a0, b0));
  x[1] = result<Rows>(add(a1, b1));
  x[2] = result<Rows>(add(a2, b2));
  x[3] = result<Rows>(add(a3, b3));
  x[4] = result<Rows>(sub(a3, b3));
  x[5] = result<Rows>(sub(a2, b2));
  x[6] = result<Rows>(sub(a1, b1));
  x[7] = result<Rows>(sub(a0, b0));
}

// 8x8 transpose of 16-bit elements: r[i] lane j -> r[j] lane i.
IDCT_INLINE void transpose(__m128i r[8]) {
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
IDCT_INLINE void transform(const s16 block[64], __m128i v[8]) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
  // Three shapes of sparse block, common in flat areas and chroma, skip
  // the transposes and one pass or both:
  //  - nothing but the DC term: the row pass gives the low 16 bits of
  //    8 x[0] in row 0 and zeros elsewhere, and the column pass
  //    (8 x[0] x 2048 + 65536) >> 17 in every sample;
  //  - terms in the first stored row only: the row pass of a zero row gives
  //    zeros, so every column pass sees one input, R[c] from row 0, and
  //    gives (R[c] x 2048 + 65536) >> 17 all down column c;
  //  - only the first term of each stored row: each row pass gives eight
  //    copies of the low 16 bits of 8 x[0], so every column pass sees the
  //    same inputs and each output row is one value throughout.
  __m128i rest = v[1];
#pragma GCC unroll 8
  for (int r = 2; r < 8; ++r) rest = _mm_or_si128(rest, v[r]);
  const __m128i acMask = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
  const __m128i laterTerms = _mm_and_si128(_mm_or_si128(v[0], rest), acMask);
  const bool firstRowOnly = _mm_testz_si128(rest, rest);
  const bool firstTermsOnly = _mm_testz_si128(laterTerms, laterTerms);
  if (firstRowOnly && firstTermsOnly) {
    const int rowDc = static_cast<s16>(block[0] * 8);
    const __m128i flat = _mm_set1_epi16(static_cast<s16>((rowDc * 2048 + 65536) >> 17));
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) v[r] = flat;
    return;
  }
  if (firstTermsOnly) {
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) v[m] = _mm_set1_epi16(static_cast<s16>(block[8 * m] * 8));
    pass<false>(v);
    return;
  }
  if (firstRowOnly) {
// Row 0 in every lane: the row pass then gives R[m] in every lane of
// v[m], and lane m of each is gathered into one row.
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) v[k] = _mm_set1_epi16(block[k]);
    pass<true>(v);
    __m128i row = v[0];
    row = _mm_blend_epi16(row, v[1], 0x02);
    row = _mm_blend_epi16(row, v[2], 0x04);
    row = _mm_blend_epi16(row, v[3], 0x08);
    row = _mm_blend_epi16(row, v[4], 0x10);
    row = _mm_blend_epi16(row, v[5], 0x20);
    row = _mm_blend_epi16(row, v[6], 0x40);
    row = _mm_blend_epi16(row, v[7], 0x80);
    const Lanes column = addConstant(_mm256_slli_epi32(_mm256_cvtepi16_epi32(row), 11), 65536);
    const __m128i out = pack16(_mm256_srai_epi32(column, 17));
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) v[r] = out;
    return;
  }
  transpose(v);  // v[k]: element k of every stored row
  pass<true>(v);
  transpose(v);  // v[m]: stored row m, one column per lane
  pass<false>(v);
}

inline void clear(s16 block[64]) {
  const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * r), zero);
}

}  // namespace

void inverseDct(s16 block[64]) {
  __m128i v[8];
  transform(block, v);
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * r), v[r]);
}

void idctStoreIntra(s16 block[64], u8* dest, int stride) {
  __m128i v[8];
  transform(block, v);
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + r * stride), _mm_packus_epi16(v[r], v[r]));
  }
  clear(block);
}

void idctStoreNonIntra(s16 block[64], s16* dest, int stride) {
  __m128i v[8];
  transform(block, v);
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + r * stride), v[r]);
  clear(block);
}

}  // namespace ipu
