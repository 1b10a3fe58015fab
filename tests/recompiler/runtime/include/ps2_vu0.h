#pragma once

// VU0 in macro mode: the vector arithmetic, conversions, Q unit and MAC
// flags that the generated COP2 statements call. The vector unit has no
// infinities, NaNs or denormals: a result beyond the largest value becomes
// the largest value of its sign (exponent and mantissa all ones), a result
// below the smallest normal becomes zero of its sign.

#include "ps2_runtime.h"

#include <cmath>
#include <cstdint>
#include <cstring>

inline __m128 ps2Vu0Clamp(__m128 v) {
  const __m128i bits = _mm_castps_si128(v);
  const __m128i sign = _mm_and_si128(bits, _mm_set1_epi32(INT32_MIN));
  const __m128i exponent = _mm_and_si128(bits, _mm_set1_epi32(0x7F800000));
  const __m128i huge = _mm_cmpeq_epi32(exponent, _mm_set1_epi32(0x7F800000));
  const __m128i tiny = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
  __m128i out = _mm_blendv_epi8(bits, _mm_or_si128(sign, _mm_set1_epi32(0x7FFFFFFF)), huge);
  out = _mm_blendv_epi8(out, sign, tiny);
  return _mm_castsi128_ps(out);
}

#define PS2_VADD(a, b) ps2Vu0Clamp(_mm_add_ps((a), (b)))
#define PS2_VSUB(a, b) ps2Vu0Clamp(_mm_sub_ps((a), (b)))
#define PS2_VMUL(a, b) ps2Vu0Clamp(_mm_mul_ps((a), (b)))
#define PS2_VBLEND(oldv, newv, mask) _mm_blendv_ps((oldv), (newv), (mask))

// MAC flags of the written fields: zero in bits 3..0, sign in bits 7..4
// (x in the highest bit of each nibble).
inline void ps2Vu0SetMac(R5900Context* ctx, __m128 value, uint32_t field) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, value);
  uint32_t flags = 0;
  for (int lane = 0; lane < 4; ++lane) {
    uint32_t bit = 3 - lane;  // x is the highest bit of the field
    if (!(field & (1u << bit))) continue;
    if (lanes[lane] == 0.0f) flags |= 1u << bit;
    if (std::signbit(lanes[lane])) flags |= 1u << (bit + 4);
  }
  ctx->vu0_mac_flags = flags;
}
#define PS2_VU0_SET_MAC(ctx, value, field) ps2Vu0SetMac((ctx), (value), (field))

inline __m128 ps2_vu_min_ps(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline __m128 ps2_vu_max_ps(__m128 a, __m128 b) { return _mm_max_ps(a, b); }

// Float to fixed point: scaled, truncated toward zero, and saturated to the
// 32-bit range.
inline __m128i ps2_vu_ftoi(__m128 v, float scale) {
  alignas(16) float in[4];
  alignas(16) int32_t out[4];
  _mm_store_ps(in, v);
  for (int lane = 0; lane < 4; ++lane) {
    const double scaled = double(in[lane]) * double(scale);
    if (std::isnan(scaled))
      out[lane] = std::signbit(scaled) ? INT32_MIN : INT32_MAX;
    else if (scaled >= 2147483648.0)
      out[lane] = INT32_MAX;
    else if (scaled <= -2147483648.0)
      out[lane] = INT32_MIN;
    else
      out[lane] = int32_t(scaled);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(out));
}

// The largest value of the vector unit with the given sign.
inline float ps2Vu0Max(bool negative) {
  const uint32_t bits = negative ? 0xFFFFFFFFu : 0x7FFFFFFFu;
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}
inline float ps2Vu0ClampScalar(float f) { return _mm_cvtss_f32(ps2Vu0Clamp(_mm_set1_ps(f))); }

// Q unit. A zero divisor gives the largest value with the sign of the
// quotient; square roots take the absolute value of their operand.
inline float ps2_fdiv(float a, float b) {
  if (b == 0.0f) return ps2Vu0Max(std::signbit(a) != std::signbit(b));
  return ps2Vu0ClampScalar(a / b);
}
inline float ps2_fsqrt(float a) { return std::sqrt(std::fabs(a)); }
inline float ps2_frsqrt(float a, float b) {
  if (b == 0.0f) return ps2Vu0Max(std::signbit(a) != std::signbit(b));
  return ps2Vu0ClampScalar(a / std::sqrt(std::fabs(b)));
}
