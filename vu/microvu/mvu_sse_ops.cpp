/*
 * Emits the SSE arithmetic behind the upper instructions, always with the first operand as
 * destination. ADD, SUB and MUL share one helper that adds clamps around the instruction when the
 * unit's switches ask for them, while MAX and MIN go to the min/max emitters. The table at the end
 * is indexed by operation number, so its order must match mVUsseOpIndex.
 */
#include "vu/microvu/mvu_sse_ops.h"

#include "common/emitter/simd_forms.h"
#include "vu/microvu/mvu_clamp.h"

using namespace x86Emitter;

namespace {

// Lane mask of the clamps: all four lanes, or x (lane 0) for the scalar forms.
constexpr s32 kPackedLanes = 15;
// Lane masks count down from x in bit 3, so lane 0 is 8, not 1.
constexpr s32 kScalarLanes = 8;

// With extra clamping this rewrites from as well as to, so the caller must be free to change both
// registers.
void Arithmetic(microVU& mVU, const SIMDInstruction& op, s32 lanes, const Register& to, const Register& from) {
  const mVUclampSwitches s = mVUclampSwitchesOf(mVU);
  if (s.extra) {
    mVUclampSigned(mVU, to, lanes, true);
    mVUclampSigned(mVU, from, lanes, true);
  }
  // Because to is also the first source, SUB gives to - from and the scalar forms leave lanes 1-3
  // of to as they were.
  EmitSIMD3(op, to, to, from);
  // Finite operands can still overflow: the largest float added to itself gives infinity.
  if (s.extra && !s.sign) mVUclampRange(mVU, to, lanes, true);
}

}  // namespace

void mVUsseADDPS(microVU& mVU, const Register& to, const Register& from, const Register&, const Register&) {
  Arithmetic(mVU, ADDPS, kPackedLanes, to, from);
}
void mVUsseSUBPS(microVU& mVU, const Register& to, const Register& from, const Register&, const Register&) {
  Arithmetic(mVU, SUBPS, kPackedLanes, to, from);
}
void mVUsseMULPS(microVU& mVU, const Register& to, const Register& from, const Register&, const Register&) {
  Arithmetic(mVU, MULPS, kPackedLanes, to, from);
}
void mVUsseMAXPS(microVU& mVU, const Register& to, const Register& from, const Register& t1, const Register& t2) {
  mVUemitPackedMinMax(mVU, to, from, t1, t2, false);
}
void mVUsseMINPS(microVU& mVU, const Register& to, const Register& from, const Register& t1, const Register& t2) {
  mVUemitPackedMinMax(mVU, to, from, t1, t2, true);
}
void mVUsseADDSS(microVU& mVU, const Register& to, const Register& from, const Register&, const Register&) {
  Arithmetic(mVU, ADDSS, kScalarLanes, to, from);
}
void mVUsseSUBSS(microVU& mVU, const Register& to, const Register& from, const Register&, const Register&) {
  Arithmetic(mVU, SUBSS, kScalarLanes, to, from);
}
void mVUsseMULSS(microVU& mVU, const Register& to, const Register& from, const Register&, const Register&) {
  Arithmetic(mVU, MULSS, kScalarLanes, to, from);
}
void mVUsseMAXSS(microVU& mVU, const Register& to, const Register& from, const Register& t1, const Register&) {
  mVUemitScalarMinMax(mVU, to, from, t1, false);
}
void mVUsseMINSS(microVU& mVU, const Register& to, const Register& from, const Register& t1, const Register&) {
  mVUemitScalarMinMax(mVU, to, from, t1, true);
}

// ADDi's scalar entry emits what scalar ADD emits.
const mVUsseOp mVUsseOpTable[12] = {
    mVUsseADDPS, mVUsseSUBPS, mVUsseMULPS, mVUsseMAXPS, mVUsseMINPS, mVUsseADDPS,
    mVUsseADDSS, mVUsseSUBSS, mVUsseMULSS, mVUsseMAXSS, mVUsseMINSS, mVUsseADDSS,
};
