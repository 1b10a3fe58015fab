// The divide unit (DIV, SQRT, RSQRT: result in Q) and the elementary-function
// unit (result in P). Each handler computes its result at once into
// pendingQ or pendingP; the stall model makes it visible in VI22 or VI23
// when the unit's latency has passed. Every float operand is read through
// the interpreter's operand conversion. Comparisons with 0 are ordered: a
// NaN is neither equal to, less than nor greater than 0.
#include <bit>
#include <cmath>

#include "vu/interp_fields.h"
#include "vu/interp_handlers.h"
#include "vu/interp_operand.h"

using namespace vuword;

namespace {

float asFloat(u32 bits) { return std::bit_cast<float>(bits); }
u32 asBits(float f) { return std::bit_cast<u32>(f); }
float operand(const VUContext& vu, u32 reg, u32 component) {
  return asFloat(normalizeOperand(vu.VF[reg].UL[component]));
}
u32 normalized(float f) { return normalizeOperand(asBits(f)); }

constexpr u32 kStatusI = 0x010;
constexpr u32 kStatusD = 0x020;
constexpr u32 kLargest = 0x7F7FFFFF;

u32 signXor(const VUContext& vu, u32 c) { return (vu.VF[fs(c)].UL[fsf(c)] ^ vu.VF[ft(c)].UL[ftf(c)]) & 0x80000000u; }

void DIVBody(VUContext& vu) {
  const u32 c = vu.code;
  vu.statusFlag &= ~(kStatusI | kStatusD);
  const float d = operand(vu, ft(c), ftf(c));
  const float f = operand(vu, fs(c), fsf(c));
  if (d == 0.0f) {
    vu.statusFlag |= f == 0.0f ? kStatusI : kStatusD;
    vu.pendingQ.UL = kLargest | signXor(vu, c);
    return;
  }
  vu.pendingQ.UL = normalized(f / d);
}

void SQRTBody(VUContext& vu) {
  const u32 c = vu.code;
  vu.statusFlag &= ~(kStatusI | kStatusD);
  const float x = operand(vu, ft(c), ftf(c));
  if (x < 0.0f) vu.statusFlag |= kStatusI;
  vu.pendingQ.UL = normalized(std::sqrt(std::fabs(x)));
}

void RSQRTBody(VUContext& vu) {
  const u32 c = vu.code;
  vu.statusFlag &= ~(kStatusI | kStatusD);
  const float d = operand(vu, ft(c), ftf(c));
  const float f = operand(vu, fs(c), fsf(c));
  if (d == 0.0f) {
    vu.statusFlag |= kStatusD;
    if (f == 0.0f) {
      vu.statusFlag |= kStatusI;
      vu.pendingQ.UL = signXor(vu, c);
    } else {
      vu.pendingQ.UL = kLargest | signXor(vu, c);
    }
    return;
  }
  if (d < 0.0f) vu.statusFlag |= kStatusI;
  vu.pendingQ.UL = normalized(f / std::sqrt(std::fabs(d)));
}

// The EFU's vector operands: x, y, z, w of VF[fs], and the single
// component fsf.
struct EfuOperands {
  float x, y, z, w, v;
};
EfuOperands efuOperands(const VUContext& vu) {
  const u32 c = vu.code;
  return {operand(vu, fs(c), 0), operand(vu, fs(c), 1), operand(vu, fs(c), 2), operand(vu, fs(c), 3),
          operand(vu, fs(c), fsf(c))};
}

// x*x rounded, then y and z by fused multiply-adds.
float sumOfSquares(const EfuOperands& o) { return std::fma(o.z, o.z, std::fma(o.y, o.y, o.x * o.x)); }

void setP(VUContext& vu, float value) { vu.pendingP.F = value; }

void ESADDBody(VUContext& vu) { setP(vu, sumOfSquares(efuOperands(vu))); }
void ERSADDBody(VUContext& vu) {
  const float s = sumOfSquares(efuOperands(vu));
  setP(vu, s == 0.0f ? s : 1.0f / s);
}
void ELENGBody(VUContext& vu) {
  const float s = sumOfSquares(efuOperands(vu));
  setP(vu, s >= 0.0f ? std::sqrt(s) : s);
}
void ERLENGBody(VUContext& vu) {
  const float s = sumOfSquares(efuOperands(vu));
  if (!(s >= 0.0f)) return setP(vu, s);  // negative or NaN
  const float r = std::sqrt(s);
  setP(vu, r == 0.0f ? r : 1.0f / r);
}
void ESUMBody(VUContext& vu) {
  const EfuOperands o = efuOperands(vu);
  setP(vu, ((o.x + o.y) + o.z) + o.w);
}
void ERCPRBody(VUContext& vu) {
  const float v = efuOperands(vu).v;
  setP(vu, v == 0.0f ? v : static_cast<float>(1.0 / static_cast<double>(v)));
}
void ESQRTBody(VUContext& vu) {
  const float v = efuOperands(vu).v;
  setP(vu, !(v >= 0.0f) ? v : std::sqrt(v));
}
void ERSQRTBody(VUContext& vu) {
  const float v = efuOperands(vu).v;
  if (!(v >= 0.0f)) return setP(vu, v);
  const float r = std::sqrt(v);
  setP(vu, r == 0.0f ? r : 1.0f / r);
}

// Series coefficients, single-precision values applied in double.
constexpr u32 kSin[] = {0xBE2AAAA4, 0x3C08873E, 0xB94FB21F, 0x362E9C14};  // x^3..x^9
constexpr u32 kAtanLinear = 0x3F7FFFF5;
constexpr u32 kAtan[] = {0xBEAAA61C, 0x3E4C40A6, 0xBE0E6C63, 0x3DC577DF,
                         0xBD6501C4, 0x3CB31652, 0xBB84D7E7};  // t^3..t^15
constexpr u32 kQuarterPi = 0x3F490FDB;
constexpr u32 kExpLinear = 0x3E7FFFA8;
constexpr u32 kExp[] = {0x3D0007F4, 0x3B29D3FF, 0x3933E553, 0x36B63510, 0x353961AC};  // v^2..v^6

double coefficient(u32 bits) { return static_cast<double>(asFloat(bits)); }

void ESINBody(VUContext& vu) {
  const double v = efuOperands(vu).v;
  double s = v;
  for (int k = 0; k < 4; ++k) s = std::fma(std::pow(v, 3 + 2 * k), coefficient(kSin[k]), s);
  vu.pendingP.UL = normalized(static_cast<float>(s));
}

// No range reduction: the series is used as it is for any t.
u32 arctangentSeries(float t) {
  double s = static_cast<double>(t * asFloat(kAtanLinear));
  const double wide = t;
  for (int k = 0; k < 7; ++k) s = std::fma(std::pow(wide, 3 + 2 * k), coefficient(kAtan[k]), s);
  return normalized(static_cast<float>(s) + asFloat(kQuarterPi));
}

void EATANBody(VUContext& vu) { vu.pendingP.UL = arctangentSeries(efuOperands(vu).v); }
void EATANxyBody(VUContext& vu) {
  const EfuOperands o = efuOperands(vu);
  vu.pendingP.UL = o.x == 0.0f ? 0u : arctangentSeries(o.y / o.x);
}
void EATANxzBody(VUContext& vu) {
  const EfuOperands o = efuOperands(vu);
  vu.pendingP.UL = o.x == 0.0f ? 0u : arctangentSeries(o.z / o.x);
}

void EEXPBody(VUContext& vu) {
  const float v = efuOperands(vu).v;
  const double wide = v;
  double s = std::fma(asFloat(kExpLinear), v, 1.0f);
  s = std::fma(wide * wide, coefficient(kExp[0]), s);
  for (int k = 1; k < 5; ++k) s = std::fma(std::pow(wide, 2 + k), coefficient(kExp[k]), s);
  const double narrowed = static_cast<float>(s);
  const float q = asFloat(normalized(static_cast<float>(std::pow(narrowed, 4.0))));
  vu.pendingP.F = 1.0f / q;
}

}  // namespace

VU_BIND_HANDLER(DIV)
VU_BIND_HANDLER(SQRT)
VU_BIND_HANDLER(RSQRT)
VU_BIND_HANDLER(ESADD)
VU_BIND_HANDLER(ERSADD)
VU_BIND_HANDLER(ELENG)
VU_BIND_HANDLER(ERLENG)
VU_BIND_HANDLER(ESUM)
VU_BIND_HANDLER(ERCPR)
VU_BIND_HANDLER(ESQRT)
VU_BIND_HANDLER(ERSQRT)
VU_BIND_HANDLER(ESIN)
VU_BIND_HANDLER(EATAN)
VU_BIND_HANDLER(EATANxy)
VU_BIND_HANDLER(EATANxz)
VU_BIND_HANDLER(EEXP)
