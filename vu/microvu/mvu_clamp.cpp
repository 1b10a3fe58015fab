#include "vu/microvu/mvu_clamp.h"

#include "common/emitter/simd_forms.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_const_vector.h"
#include "vu/microvu/mvu_lane_moves.h"
#include "vu/microvu/mvu_register_alloc.h"
#include "vu/vu_settings.h"

using namespace x86Emitter;

namespace {

// Largest finite magnitudes as floats, and as the integer bounds of the
// sign-preserving clamp: positive patterns above 0x7F7FFFFF fall to it under
// a signed minimum, negative ones above 0xFF7FFFFF under an unsigned one.
// The scalar bounds leave lanes 1-3 as they are under both minima.
const mVUconstVector kRangeMax = {{0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF}};
const mVUconstVector kRangeMin = {{0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF}};
const mVUconstVector kSignedMaxPacked = {{0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF}};
const mVUconstVector kSignedMinPacked = {{0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF}};
const mVUconstVector kSignedMaxScalar = {{0x7F7FFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}};
const mVUconstVector kSignedMinScalar = {{0xFF7FFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
// Each 64-bit half becomes a double with the float's sign, exponent field
// 0x400 and the float's 32 bits as the low mantissa bits: such doubles order
// like sign-magnitude floats and are never NaN or zero.
const mVUconstVector kMinMaxMask1 = {{0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000}};
const mVUconstVector kMinMaxMask2 = {{0x00000000, 0x40000000, 0x00000000, 0x40000000}};

// MAXPD: 66 0F 5F, copied with MOVAPD in legacy SSE.
constexpr SIMDInstruction kMaxpd{0x01055F};
static_assert(kMaxpd.descriptor == MakeSIMD({.opcode = 0x5F, .pp = kPrefix66, .copyKind = kCopyMovapd}));

void RangeClampOf(const Register& reg, bool scalar) {
  EmitSIMD3Mem(scalar ? MINSS : MINPS, reg, reg, mVUconstOperand(kRangeMax));
  EmitSIMD3Mem(scalar ? MAXSS : MAXPS, reg, reg, mVUconstOperand(kRangeMin));
}

// A temporary from the allocator when none was given.
struct Temporary {
  Temporary(microVU& mVU, const Register& given) : reg(given), taken(given.IsNone()), mVU_(mVU) {
    if (taken) reg = mVU.allocator->bindVF(kVfTemporary);
  }
  ~Temporary() {
    if (taken) mVU_.allocator->clearNeeded(reg);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  Register reg;
  bool taken;

 private:
  microVU& mVU_;
};

// key = v XOR ((v >>arith 31) >>logical 1): positive patterns stay, the
// magnitude bits of negative ones flip, so signed integer order is the VU's
// sign-magnitude order (-0 below +0). Legacy SSE copies first; AVX writes
// the shift into t straight from v.
void OrderingKey(const Register& t, const Register& v) {
  if (UseAvx) {
    EmitSIMDShiftImm(PSRAD, t, v, 31);
  } else {
    EmitMoveXmm(kMovapsSet, t, v);
    EmitSIMDShiftImm(PSRAD, t, t, 31);
  }
  EmitSIMDShiftImm(PSRLD, t, t, 1);
  EmitSIMD3(PXOR, t, t, v);
}

}  // namespace

mVUclampSwitches mVUclampSwitchesOf(const microVU& mVU) {
  if (mVU.index == 0) {
    return {vuSettings.vu0ClampOverflow, vuSettings.vu0ClampExtra, vuSettings.vu0ClampSign};
  }
  return {vuSettings.vu1ClampOverflow, vuSettings.vu1ClampExtra, vuSettings.vu1ClampSign};
}

bool mVUneedsClamp(const microVU& mVU, const Register& reg) {
  if (reg.number < 0 || reg.number >= kAllocXmmCount) return true;  // xmm15
  const mVUxmmEntry& e = mVU.allocator->xmm[reg.number];
  if (e.heldVF == kVfI && !vuSettings.runtimeIRegister) return false;  // immediate, clamped
  return !e.fromVF0;
}

void mVUclampRange(const microVU& mVU, const Register& reg, s32 xyzw, bool force) {
  const mVUclampSwitches s = mVUclampSwitchesOf(mVU);
  const bool active = s.extra ? force : s.overflow;
  if (!active || !mVUneedsClamp(mVU, reg)) return;
  RangeClampOf(reg, mVUisSingleLane(xyzw));
}

void mVUclampSigned(const microVU& mVU, const Register& reg, s32 xyzw, bool force) {
  const mVUclampSwitches s = mVUclampSwitchesOf(mVU);
  const bool active = s.sign && (!s.extra || force);
  if (!active) {
    mVUclampRange(mVU, reg, xyzw, force);
    return;
  }
  if (!mVUneedsClamp(mVU, reg)) return;
  const bool scalar = mVUisSingleLane(xyzw);
  EmitSIMD3Mem(PMINSD, reg, reg, mVUconstOperand(scalar ? kSignedMaxScalar : kSignedMaxPacked));
  EmitSIMD3Mem(PMINUD, reg, reg, mVUconstOperand(scalar ? kSignedMinScalar : kSignedMinPacked));
}

void mVUemitPackedMinMax(microVU& mVU, const Register& to, const Register& from, Register t1, Register t2, bool isMin) {
  const Temporary k1(mVU, t1);
  const Temporary k2(mVU, t2);
  const Register d = isMin ? k2.reg : k1.reg;
  OrderingKey(k1.reg, to);
  OrderingKey(k2.reg, from);
  // MIN: key(from) > key(to); MAX: key(to) > key(from).
  EmitSIMD3(PCMPGTD, d, d, isMin ? k1.reg : k2.reg);
  // to = mask ? to : from, lane by lane.
  EmitSIMD3(PAND, to, to, d);
  EmitSIMD3(PANDN, d, d, from);
  EmitSIMD3(POR, to, to, d);
}

void mVUemitScalarMinMax(microVU& mVU, const Register& to, const Register& from, Register t1, bool isMin) {
  const Temporary t(mVU, t1);
  EmitShufps(to, to, from, 0x00);  // {to.x, to.x, from.x, from.x}
  EmitSIMD3Mem(PAND, to, to, mVUconstOperand(kMinMaxMask1));
  EmitSIMD3Mem(POR, to, to, mVUconstOperand(kMinMaxMask2));
  EmitSIMD2Imm(PSHUFD, t.reg, to, 0xEE);  // the double of from.x in both halves
  EmitSIMD3(isMin ? MINPD : kMaxpd, to, to, t.reg);
}

void mVUemitScalarDivide(microVU& mVU, const Register& to, const Register& from, const Register& /*t1*/) {
  const mVUclampSwitches s = mVUclampSwitchesOf(mVU);
  if (s.extra && mVUneedsClamp(mVU, to)) mVUclampSigned(mVU, to, 8, true);
  if (s.extra && mVUneedsClamp(mVU, from)) mVUclampSigned(mVU, from, 8, true);
  EmitSIMD3(DIVSS, to, to, from);
  if (s.extra && !s.sign && mVUneedsClamp(mVU, to)) RangeClampOf(to, true);
}
