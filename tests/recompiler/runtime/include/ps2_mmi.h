/*
 * Implements the operations on SSE registers, mostly as macros over a single intrinsic, with
 * functions where SSE has no direct match: 32-bit saturation, leading-bit count, funnel shift and
 * saturating absolute value. Those that go through arrays store the register, work lane by lane
 * and load the result back. Operand order matters throughout: in the interleaving and packing
 * macros rt supplies the lower element, so the intrinsics receive their arguments swapped.
 */
#pragma once

// The R5900 multimedia (MMI) operations that the generated code calls by
// name. Operands are whole 128-bit registers; the two-operand macros take
// (rs, rt) as the instructions name them. Lane 0 is the lowest element.

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstdint>

// Lanes are widened to 64 bits so that the true sum exists before clamping: signed 0x7FFFFFFF + 1
// gives 0x80000000 and is cut back to 0x7FFFFFFF.
inline __m128i ps2SatAdd32(__m128i a, __m128i b, bool isSigned, bool subtract) {
  alignas(16) int32_t x[4], y[4], r[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(x), a);
  _mm_store_si128(reinterpret_cast<__m128i*>(y), b);
  for (int i = 0; i < 4; ++i) {
    if (isSigned) {
      int64_t v = subtract ? (int64_t)x[i] - y[i] : (int64_t)x[i] + y[i];
      r[i] = (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
    } else {
      uint64_t ux = (uint32_t)x[i], uy = (uint32_t)y[i];
      // Unsigned subtraction compares first, because 1 - 2 would wrap to a huge value instead of
      // going below zero.
      uint64_t v = subtract ? (ux > uy ? ux - uy : 0) : std::min<uint64_t>(ux + uy, 0xFFFFFFFFu);
      r[i] = (int32_t)(uint32_t)v;
    }
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(r));
}
inline __m128i ps2_paddu32(__m128i a, __m128i b) { return ps2SatAdd32(a, b, false, false); }
inline __m128i ps2_psubu32(__m128i a, __m128i b) { return ps2SatAdd32(a, b, false, true); }
// Leading bits equal to the sign bit, minus one.
inline uint32_t ps2_plzcw32(uint32_t v) {
  // Inverting negative values turns leading ones into leading zeros, so the top bit of x is always
  // clear and n ends at 1 or more. Thus 1 gives 30, 0x80000000 gives 0, and both 0 and 0xFFFFFFFF
  // give 31, where the loop stops because the bit runs out.
  uint32_t x = (v & 0x80000000u) ? ~v : v;
  uint32_t n = 0;
  for (uint32_t bit = 0x80000000u; bit != 0 && !(x & bit); bit >>= 1) ++n;
  return n - 1;
}
// Joins hi and lo into 256 bits and takes the 128 bits starting at bit number shift. A shift of 0
// gives lo and 128 gives hi; with 8, byte 0 comes from byte 1 of lo and byte 15 from byte 0 of hi.
inline __m128i ps2Qfsrv(__m128i hi, __m128i lo, uint32_t shift) {
  alignas(16) uint64_t w[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(&w[0]), lo);
  _mm_store_si128(reinterpret_cast<__m128i*>(&w[2]), hi);
  alignas(16) uint64_t r[2] = {0, 0};
  for (uint32_t bit = 0; bit < 128; ++bit) {
    uint32_t src = bit + shift;
    // The bound keeps the index within the four words; positions past the top stay zero.
    if (src < 256 && ((w[src / 64] >> (src % 64)) & 1u)) r[bit / 64] |= (uint64_t)1 << (bit % 64);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(r));
}

// The operands are (rs, rt) as the MMI instruction names them.
#define PS2_PADDW(a, b) _mm_add_epi32((a), (b))
#define PS2_PSUBW(a, b) _mm_sub_epi32((a), (b))
// Compares are signed and fill a lane with ones when true, zeros when false.
#define PS2_PCGTW(a, b) _mm_cmpgt_epi32((a), (b))
#define PS2_PMAXW(a, b) _mm_max_epi32((a), (b))
#define PS2_PMINW(a, b) _mm_min_epi32((a), (b))
#define PS2_PADDH(a, b) _mm_add_epi16((a), (b))
#define PS2_PSUBH(a, b) _mm_sub_epi16((a), (b))
#define PS2_PCGTH(a, b) _mm_cmpgt_epi16((a), (b))
#define PS2_PMAXH(a, b) _mm_max_epi16((a), (b))
#define PS2_PMINH(a, b) _mm_min_epi16((a), (b))
#define PS2_PADDB(a, b) _mm_add_epi8((a), (b))
#define PS2_PSUBB(a, b) _mm_sub_epi8((a), (b))
#define PS2_PCGTB(a, b) _mm_cmpgt_epi8((a), (b))
#define PS2_PADDSW(a, b) ps2SatAdd32((a), (b), true, false)
#define PS2_PSUBSW(a, b) ps2SatAdd32((a), (b), true, true)
#define PS2_PCEQW(a, b) _mm_cmpeq_epi32((a), (b))
#define PS2_PCEQH(a, b) _mm_cmpeq_epi16((a), (b))
#define PS2_PCEQB(a, b) _mm_cmpeq_epi8((a), (b))
// From lane 0 upward the result is b0, a0, b1, a1; the PEXTU forms do the same with the upper
// halves.
#define PS2_PEXTLW(a, b) _mm_unpacklo_epi32((b), (a))
#define PS2_PEXTLH(a, b) _mm_unpacklo_epi16((b), (a))
#define PS2_PEXTLB(a, b) _mm_unpacklo_epi8((b), (a))
#define PS2_PEXTUW(a, b) _mm_unpackhi_epi32((b), (a))
#define PS2_PEXTUH(a, b) _mm_unpackhi_epi16((b), (a))
#define PS2_PEXTUB(a, b) _mm_unpackhi_epi8((b), (a))
// Keeps the even words: b0, b2, a0, a2. The casts only relabel the bits for the float shuffle.
#define PS2_PPACW(a, b) \
  _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(b), _mm_castsi128_ps(a), _MM_SHUFFLE(2, 0, 2, 0)))
// Gathers the low halfword of each word into the lower eight bytes; an index of -1 writes zero.
// The unpack then puts b's half below a's.
#define PS2_PPACH(a, b)                                                                                              \
  _mm_unpacklo_epi64(_mm_shuffle_epi8((b), _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1)), \
                     _mm_shuffle_epi8((a), _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1)))
#define PS2_PPACB(a, b)                                                                                               \
  _mm_unpacklo_epi64(_mm_shuffle_epi8((b), _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1)), \
                     _mm_shuffle_epi8((a), _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1)))
// Moves a's upper half down first, which gives b0, a4, b1, a5, b2, a6, b3, a7.
#define PS2_PINTH(a, b) _mm_unpacklo_epi16((b), _mm_unpackhi_epi64((a), (a)))
// Uses even halfwords only: b's stay in place and a's move up by one, giving b0, a0, b2, a2 and so
// on.
#define PS2_PINTEH(a, b) _mm_or_si128(_mm_and_si128((b), _mm_set1_epi32(0xFFFF)), _mm_slli_epi32((a), 16))
#define PS2_PCPYLD(a, b) _mm_unpacklo_epi64((b), (a))
#define PS2_PAND(a, b) _mm_and_si128((a), (b))
#define PS2_POR(a, b) _mm_or_si128((a), (b))
#define PS2_PXOR(a, b) _mm_xor_si128((a), (b))
#define PS2_PNOR(a, b) _mm_xor_si128(_mm_or_si128((a), (b)), _mm_set1_epi32(-1))
// PABSW and PABSH saturate: the most negative value gives the most positive
// one (0x80000000 -> 0x7FFFFFFF, 0x8000 -> 0x7FFF), where the plain absolute
// value would stay negative.
inline __m128i ps2Pabsw(__m128i a) {
  const __m128i abs = _mm_abs_epi32(a);
  // Only the overflowed lane still has its top bit set, so the shift yields 1 there and 0
  // elsewhere. It must be a logical shift; an arithmetic one would yield -1 and add instead.
  return _mm_sub_epi32(abs, _mm_srli_epi32(abs, 31));
}
inline __m128i ps2Pabsh(__m128i a) {
  const __m128i abs = _mm_abs_epi16(a);
  return _mm_sub_epi16(abs, _mm_srli_epi16(abs, 15));
}
#define PS2_PABSW(a) ps2Pabsw(a)
#define PS2_PABSH(a) ps2Pabsh(a)
#define PS2_QFSRV(a, b, shift) ps2Qfsrv((a), (b), (uint32_t)(shift))
