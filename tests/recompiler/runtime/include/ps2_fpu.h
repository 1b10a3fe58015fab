#pragma once

// The R5900 FPU (COP1) as the generated code calls it.
//
// It is a single-precision unit without the IEEE specials: there are no
// infinities, NaNs or denormals, and every result is rounded toward zero.
// Here that reads as:
//   - an operand whose exponent field is 255 counts as the largest finite
//     value of its sign; a denormal operand counts as zero of its sign;
//   - a result beyond the largest finite value saturates to it (0x7F7FFFFF
//     with the sign), a result below the smallest normal becomes zero;
//   - rounding is toward zero: the host computes to nearest, and a result
//     that overshot the exact value steps back by one unit in the last place.
// Division by zero gives the largest value with the sign of the quotient;
// the emitted statement sets the FCR31 flags itself. Square roots are taken
// of the magnitude.
//
// MOV.S, ABS.S and NEG.S move bits and touch only the sign, as the R5900
// does: the FPU registers are also used to carry integers.

#include <cmath>
#include <cstdint>
#include <cstring>

inline uint32_t ps2FpuBits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof(b));
  return b;
}
inline float ps2FpuFromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof(v));
  return v;
}

constexpr uint32_t kPs2FpuSign = 0x80000000u;
constexpr uint32_t kPs2FpuExponent = 0x7F800000u;
constexpr uint32_t kPs2FpuMax = 0x7F7FFFFFu;  // largest finite magnitude

inline float ps2FpuOperand(float v) {
  const uint32_t b = ps2FpuBits(v);
  if ((b & kPs2FpuExponent) == 0) return ps2FpuFromBits(b & kPs2FpuSign);
  if ((b & kPs2FpuExponent) == kPs2FpuExponent) return ps2FpuFromBits((b & kPs2FpuSign) | kPs2FpuMax);
  return v;
}

// r is the host's result, residual any value with the sign of
// (exact result - r), zero when r is exact.
inline float ps2FpuTowardZero(float r, double residual) {
  const uint32_t b = ps2FpuBits(r);
  if ((b & kPs2FpuExponent) == kPs2FpuExponent) return ps2FpuFromBits((b & kPs2FpuSign) | kPs2FpuMax);
  if (r != 0.0f && ((r > 0.0f && residual < 0.0) || (r < 0.0f && residual > 0.0))) r = std::nextafter(r, 0.0f);
  if ((ps2FpuBits(r) & kPs2FpuExponent) == 0) return ps2FpuFromBits(ps2FpuBits(r) & kPs2FpuSign);
  return r;
}

inline float ps2FpuAdd(float a, float b) {
  a = ps2FpuOperand(a);
  b = ps2FpuOperand(b);
  const float s = a + b;
  if (std::isinf(s)) return ps2FpuTowardZero(s, 0.0);
  // Two-sum: a + b == s + err exactly.
  const float bb = s - a;
  const float err = (a - (s - bb)) + (b - bb);
  return ps2FpuTowardZero(s, err);
}
inline float ps2FpuSub(float a, float b) { return ps2FpuAdd(a, -ps2FpuOperand(b)); }
inline float ps2FpuMul(float a, float b) {
  // The product of two singles is exact in double.
  const double p = (double)ps2FpuOperand(a) * (double)ps2FpuOperand(b);
  const float r = (float)p;
  return ps2FpuTowardZero(r, p - (double)r);
}
inline float ps2FpuMaxSigned(uint32_t signBits) { return ps2FpuFromBits((signBits & kPs2FpuSign) | kPs2FpuMax); }
inline float ps2FpuDiv(float a, float b) {
  a = ps2FpuOperand(a);
  b = ps2FpuOperand(b);
  if (b == 0.0f) return ps2FpuMaxSigned(ps2FpuBits(a) ^ ps2FpuBits(b));
  const float q = a / b;
  if (std::isinf(q) || q == 0.0f) return ps2FpuTowardZero(q, 0.0);
  // a - q*b is exact for a quotient rounded to nearest; its sign over b's
  // is the sign of (a/b - q).
  const double rem = std::fma(-(double)q, (double)b, (double)a);
  return ps2FpuTowardZero(q, b > 0.0f ? rem : -rem);
}
inline float ps2FpuSqrt(float a) {
  const float x = std::fabs(ps2FpuOperand(a));
  const float s = std::sqrt(x);
  return ps2FpuTowardZero(s, (double)x - (double)s * (double)s);
}
inline float ps2FpuRsqrt(float a, float b) {
  const float root = ps2FpuSqrt(b);
  if (root == 0.0f) return ps2FpuMaxSigned(ps2FpuBits(ps2FpuOperand(a)) ^ ps2FpuBits(ps2FpuOperand(b)));
  return ps2FpuDiv(a, root);
}
// MAX.S and MIN.S order sign-magnitude values; -0 and +0 are equal and the
// first operand wins a tie.
inline int64_t ps2FpuOrderKey(float v) {
  const uint32_t b = ps2FpuBits(ps2FpuOperand(v));
  const int64_t magnitude = b & ~kPs2FpuSign;
  return (b & kPs2FpuSign) ? -magnitude : magnitude;
}
inline float ps2FpuMax(float a, float b) { return ps2FpuOrderKey(b) > ps2FpuOrderKey(a) ? b : a; }
inline float ps2FpuMin(float a, float b) { return ps2FpuOrderKey(b) < ps2FpuOrderKey(a) ? b : a; }
inline float ps2FpuFromInt(int32_t v) {
  const double d = v;  // exact
  const float r = (float)d;
  return ps2FpuTowardZero(r, d - (double)r);
}
inline float ps2FpuAbs(float a) { return ps2FpuFromBits(ps2FpuBits(a) & ~kPs2FpuSign); }
inline float ps2FpuNeg(float a) { return ps2FpuFromBits(ps2FpuBits(a) ^ kPs2FpuSign); }

#define FPU_ADD_S(a, b) ps2FpuAdd((a), (b))
#define FPU_SUB_S(a, b) ps2FpuSub((a), (b))
#define FPU_MUL_S(a, b) ps2FpuMul((a), (b))
#define FPU_DIV_S(a, b) ps2FpuDiv((a), (b))
#define FPU_MAX_S(a, b) ps2FpuMax((a), (b))
#define FPU_MIN_S(a, b) ps2FpuMin((a), (b))
#define FPU_RSQRT_S(a, b) ps2FpuRsqrt((a), (b))
#define FPU_SQRT_S(a) ps2FpuSqrt(a)
#define FPU_ABS_S(a) ps2FpuAbs(a)
#define FPU_MOV_S(a) ((float)(a))
#define FPU_NEG_S(a) ps2FpuNeg(a)
#define FPU_CVT_S_W(a) ps2FpuFromInt((int32_t)(a))

// The R5900 compares (C.EQ, C.LT, C.LE) ordered values; there is nothing
// unordered.
#define FPU_C_EQ_S(a, b) (ps2FpuOperand(a) == ps2FpuOperand(b))
#define FPU_C_OLT_S(a, b) (ps2FpuOperand(a) < ps2FpuOperand(b))
#define FPU_C_OLE_S(a, b) (ps2FpuOperand(a) <= ps2FpuOperand(b))

// Not R5900 instructions (conversions with a rounding mode, the compare
// predicates beyond EQ/LT/LE): the host's own IEEE meaning, so that code
// assembled with them still compiles and runs.
#define FPU_ROUND_W_S(a) ((int32_t)std::nearbyint((float)(a)))
#define FPU_TRUNC_W_S(a) ((int32_t)(float)(a))
#define FPU_CEIL_W_S(a) ((int32_t)std::ceil((float)(a)))
#define FPU_FLOOR_W_S(a) ((int32_t)std::floor((float)(a)))
#define FPU_C_UN_S(a, b) (std::isnan((float)(a)) || std::isnan((float)(b)))
#define FPU_C_UEQ_S(a, b) (FPU_C_UN_S(a, b) || FPU_C_EQ_S(a, b))
#define FPU_C_ULT_S(a, b) (FPU_C_UN_S(a, b) || FPU_C_OLT_S(a, b))
#define FPU_C_ULE_S(a, b) (FPU_C_UN_S(a, b) || FPU_C_OLE_S(a, b))
#define FPU_C_NGLE_S(a, b) FPU_C_UN_S(a, b)
#define FPU_C_SEQ_S(a, b) FPU_C_EQ_S(a, b)
#define FPU_C_NGL_S(a, b) FPU_C_UEQ_S(a, b)
#define FPU_C_LT_S(a, b) FPU_C_OLT_S(a, b)
#define FPU_C_NGE_S(a, b) FPU_C_ULT_S(a, b)
#define FPU_C_LE_S(a, b) FPU_C_OLE_S(a, b)
#define FPU_C_NGT_S(a, b) FPU_C_ULE_S(a, b)

#define FPU_SET_ACC(ctx, v) ((ctx)->f_acc = (v))
