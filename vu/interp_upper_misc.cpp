// Upper instructions without the MAC/status update of FMAC arithmetic:
// MAX, MINI, ABS, the fixed-point conversions and CLIP; and the outer
// product OPMULA/OPMSUB.
#include <bit>

#include "vu/interp_fields.h"
#include "vu/interp_handlers.h"
#include "vu/interp_operand.h"
#include "vu/vu_flags.h"

using namespace vuword;

// OPMSUB writes here when its destination is VF0, so VF0 itself is never overwritten.
extern VuVector vf0Scratch;

namespace {

// Component k counts from x = 0 to w = 3 and maps to instruction bits 24 down to 21.
bool selected(u32 c, int k) { return c & (1u << (24 - k)); }

// MAX and MINI order values by their bit patterns taken as signed integers,
// reversed when both are negative.
enum class Operand { Plain, I, X, Y, Z, W };

template <bool Max, Operand O>
void minMaxBody(VUContext& vu) {
  const u32 c = vu.code;
  // These operations touch no flags, so a VF0 destination leaves nothing to do.
  if (fd(c) == 0) return;
  const VuVector& t = vu.VF[ft(c)];
  // The broadcast value is copied before the loop because fd may equal ft. With MAXx and fd = ft,
  // writing x first would otherwise change the operand used for y, z and w.
  s32 single = 0;
  if constexpr (O == Operand::I) single = vu.VI[REG_I].SL;
  if constexpr (O == Operand::X) single = t.SL[0];
  if constexpr (O == Operand::Y) single = t.SL[1];
  if constexpr (O == Operand::Z) single = t.SL[2];
  if constexpr (O == Operand::W) single = t.SL[3];
  for (int k = 0; k < 4; ++k) {
    if (!selected(c, k)) continue;
    const s32 s = vu.VF[fs(c)].SL[k];
    const s32 b = O == Operand::Plain ? vu.VF[ft(c)].SL[k] : single;
    const bool bothNegative = s < 0 && b < 0;
    // For two negative floats the larger integer is the smaller number. MAX of -1.0 (0xBF800000)
    // and -2.0 (0xC0000000) therefore takes the smaller integer, 0xBF800000, which is -1.0.
    const bool takeLarger = Max != bothNegative;
    vu.VF[fd(c)].SL[k] = takeLarger ? (s > b ? s : b) : (s < b ? s : b);
  }
}

void ABSBody(VUContext& vu) {
  const u32 c = vu.code;
  if (ft(c) == 0) return;
  for (int k = 0; k < 4; ++k)
    if (selected(c, k)) vu.VF[ft(c)].UL[k] = vu.VF[fs(c)].UL[k] & 0x7FFFFFFFu;
}

// Float to fixed point: scale (raw operand), saturate from 2^31 on,
// otherwise truncate toward zero.
template <u32 ScaleBits>
void ftoiBody(VUContext& vu) {
  const u32 c = vu.code;
  if (ft(c) == 0) return;
  for (int k = 0; k < 4; ++k) {
    if (!selected(c, k)) continue;
    float v = vu.VF[fs(c)].F[k];
    // The scale arrives as a float's bit pattern, and 0 means no multiplication. FTOI4 of 1.5
    // gives 24.0 and then 24.
    if constexpr (ScaleBits != 0) v = v * std::bit_cast<float>(ScaleBits);
    const u32 bits = std::bit_cast<u32>(v);
    s32 result;
    // 0x4F000000 is 2^31. Exponent 255 also lands here, so the cast below only sees values that
    // fit an s32; outside that range it would be undefined in C++.
    if ((bits & 0x7F800000u) >= 0x4F000000u)
      result = (bits & 0x80000000u) ? INT32_MIN : INT32_MAX;
    else
      result = static_cast<s32>(v);
    vu.VF[ft(c)].SL[k] = result;
  }
}

// Fixed point to float, rounding toward zero under the VU mode.
template <u32 ScaleBits>
void itofBody(VUContext& vu) {
  const u32 c = vu.code;
  if (ft(c) == 0) return;
  for (int k = 0; k < 4; ++k) {
    if (!selected(c, k)) continue;
    // Only this conversion can round, for magnitudes above 2^24. The power-of-two scale that
    // follows is exact: ITOF4 turns 24 into 1.5.
    float v = static_cast<float>(vu.VF[fs(c)].SL[k]);
    if constexpr (ScaleBits != 0) v = v * std::bit_cast<float>(ScaleBits);
    vu.VF[ft(c)].F[k] = v;
  }
}

void CLIPBody(VUContext& vu) {
  const u32 c = vu.code;
  const u32 w = vu.VF[ft(c)].UL[3];
  // The limit is the magnitude of ft.w as an integer. When w has a zero exponent it becomes the
  // largest denormal pattern, so zero or denormal components never count as outside.
  const s32 limit = static_cast<s32>((w & 0x7F800000u) ? (w & 0x7FFFFFFFu) : 0x007FFFFFu);
  const VuVector& s = vu.VF[fs(c)];
  u32 judgement = 0;
  for (int k = 0; k < 3; ++k) {
    if (s.SL[k] > limit) judgement |= 1u << (2 * k);
    // Flipping the sign bit tests the component against -|w|. With w = 1.0 and fs = (-2.0, 2.0,
    // 0), x sets bit 1 and y sets bit 2, so the judgement is 6.
    if (static_cast<s32>(s.UL[k] ^ 0x80000000u) > limit) judgement |= 2u << (2 * k);
  }
  clipFlagPush(vu, judgement);
}

// Computes m - a * b with a single rounding. The target attribute enables FMA for this function
// alone, so the host processor must support it.
__attribute__((target("fma"))) float fusedMulSub(float m, float a, float b) { return __builtin_fmaf(-a, b, m); }
float nf(u32 bits) { return std::bit_cast<float>(normalizeOperand(bits)); }
u32 bits(float f) { return std::bit_cast<u32>(f); }

// Puts the first half of a cross product in ACC; OPMSUB with the two source registers swapped
// subtracts the other half. For a x b, OPMULA on (a, b) gives ACC.x = ay*bz, and OPMSUB on (b, a)
// then subtracts by*az. ACC.w is left alone.
void OPMULABody(VUContext& vu) {
  const u32 c = vu.code;
  const VuVector& s = vu.VF[fs(c)];
  const VuVector& t = vu.VF[ft(c)];
  vu.ACC.UL[0] = macUpdateX(vu, bits(nf(s.UL[1]) * nf(t.UL[2])));
  vu.ACC.UL[1] = macUpdateY(vu, bits(nf(s.UL[2]) * nf(t.UL[0])));
  vu.ACC.UL[2] = macUpdateZ(vu, bits(nf(s.UL[0]) * nf(t.UL[1])));
  statusFromMac(vu);
}

void OPMSUBBody(VUContext& vu) {
  const u32 c = vu.code;
  // All six operands first, so fd may equal fs or ft.
  const float tx = nf(vu.VF[ft(c)].UL[0]), ty = nf(vu.VF[ft(c)].UL[1]), tz = nf(vu.VF[ft(c)].UL[2]);
  const float sx = nf(vu.VF[fs(c)].UL[0]), sy = nf(vu.VF[fs(c)].UL[1]), sz = nf(vu.VF[fs(c)].UL[2]);
  // Unlike MAX or ABS, a VF0 destination can't return early, because the MAC and status updates
  // must still happen.
  VuVector& d = fd(c) == 0 ? vf0Scratch : vu.VF[fd(c)];
  d.UL[0] = macUpdateX(vu, bits(fusedMulSub(nf(vu.ACC.UL[0]), sy, tz)));
  d.UL[1] = macUpdateY(vu, bits(fusedMulSub(nf(vu.ACC.UL[1]), sz, tx)));
  d.UL[2] = macUpdateZ(vu, bits(fusedMulSub(nf(vu.ACC.UL[2]), sx, ty)));
  statusFromMac(vu);
}

}  // namespace

// The body is variadic because the comma in minMaxBody<true, Operand::Plain> would otherwise split
// it into two macro arguments; __VA_ARGS__ joins it again.
#define VU_BIND_TEMPLATE(m, ...)                \
  void vu0Op##m() { __VA_ARGS__(interpVu0()); } \
  void vu1Op##m() { __VA_ARGS__(interpVu1()); }

VU_BIND_TEMPLATE(MAX, minMaxBody<true, Operand::Plain>)
VU_BIND_TEMPLATE(MAXi, minMaxBody<true, Operand::I>)
VU_BIND_TEMPLATE(MAXx, minMaxBody<true, Operand::X>)
VU_BIND_TEMPLATE(MAXy, minMaxBody<true, Operand::Y>)
VU_BIND_TEMPLATE(MAXz, minMaxBody<true, Operand::Z>)
VU_BIND_TEMPLATE(MAXw, minMaxBody<true, Operand::W>)
VU_BIND_TEMPLATE(MINI, minMaxBody<false, Operand::Plain>)
VU_BIND_TEMPLATE(MINIi, minMaxBody<false, Operand::I>)
VU_BIND_TEMPLATE(MINIx, minMaxBody<false, Operand::X>)
VU_BIND_TEMPLATE(MINIy, minMaxBody<false, Operand::Y>)
VU_BIND_TEMPLATE(MINIz, minMaxBody<false, Operand::Z>)
VU_BIND_TEMPLATE(MINIw, minMaxBody<false, Operand::W>)
VU_BIND_TEMPLATE(ABS, ABSBody)
VU_BIND_TEMPLATE(FTOI0, ftoiBody<0>)
VU_BIND_TEMPLATE(FTOI4, ftoiBody<0x41800000>)   // 16.0
VU_BIND_TEMPLATE(FTOI12, ftoiBody<0x45800000>)  // 4096.0
VU_BIND_TEMPLATE(FTOI15, ftoiBody<0x47000000>)  // 32768.0
VU_BIND_TEMPLATE(ITOF0, itofBody<0>)
VU_BIND_TEMPLATE(ITOF4, itofBody<0x3D800000>)   // 2^-4
VU_BIND_TEMPLATE(ITOF12, itofBody<0x39800000>)  // 2^-12
VU_BIND_TEMPLATE(ITOF15, itofBody<0x38000000>)  // 2^-15
VU_BIND_TEMPLATE(CLIP, CLIPBody)
VU_BIND_TEMPLATE(OPMULA, OPMULABody)
VU_BIND_TEMPLATE(OPMSUB, OPMSUBBody)

#undef VU_BIND_TEMPLATE
