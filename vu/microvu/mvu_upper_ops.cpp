// The upper instructions that are a call of a generic FMAC emitter: the
// operand form (vector, broadcast component, I, Q), the operation, whether
// the result goes to ACC, and which operands the instruction asks to clamp.
#include "vu/microvu/mvu_upper_ops.h"

#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_fmac.h"
#include "vu/microvu/mvu_upper_word.h"

namespace {

bool FullMask(const microVU& mVU) { return mVUupperMask(mVU.code) == 15; }
// Both operands for a full mask, none otherwise.
int BothWhenFull(const microVU& mVU) { return FullMask(mVU) ? kClampFt | kClampFs : 0; }
// Both operands for a full mask, Fs otherwise.
int BothWhenFullElseFs(const microVU& mVU) {
  return FullMask(mVU) ? kClampFt | kClampFs : kClampFs;
}

}  // namespace

#define MVU_ARITH(name, form, op, toAcc, clamps) \
  void mVU_##name(microVU& mVU, int pass) { mVUemitFMAC(mVU, pass, form, op, toAcc, clamps); }
#define MVU_ARITH_BC(name, op, toAcc, clamps)             \
  MVU_ARITH(name##x, kFormBroadcast, op, toAcc, clamps)   \
  MVU_ARITH(name##y, kFormBroadcast, op, toAcc, clamps)   \
  MVU_ARITH(name##z, kFormBroadcast, op, toAcc, clamps)   \
  MVU_ARITH(name##w, kFormBroadcast, op, toAcc, clamps)
#define MVU_MADD(name, form, clamps) \
  void mVU_##name(microVU& mVU, int pass) { mVUemitFMACmadd(mVU, pass, form, clamps); }
#define MVU_MSUB(name, form, clamps) \
  void mVU_##name(microVU& mVU, int pass) { mVUemitFMACmsub(mVU, pass, form, clamps); }
#define MVU_ACC(name, form, op, clamps) \
  void mVU_##name(microVU& mVU, int pass) { mVUemitFMACacc(mVU, pass, form, op, clamps); }
#define MVU_EACH_BC(macro, name, ...) \
  macro(name##x, __VA_ARGS__) macro(name##y, __VA_ARGS__) macro(name##z, __VA_ARGS__) macro(name##w, __VA_ARGS__)

MVU_ARITH(ADD, kFormVector, kSseAdd, false, 0)
MVU_ARITH(ADDi, kFormI, kSseAddI, false, 0)
MVU_ARITH(ADDq, kFormQ, kSseAdd, false, 0)
MVU_ARITH_BC(ADD, kSseAdd, false, 0)

MVU_ARITH(ADDA, kFormVector, kSseAdd, true, 0)
MVU_ARITH(ADDAi, kFormI, kSseAdd, true, 0)
MVU_ARITH(ADDAq, kFormQ, kSseAdd, true, 0)
MVU_ARITH_BC(ADDA, kSseAdd, true, 0)

MVU_ARITH(SUB, kFormVector, kSseSub, false, BothWhenFull(mVU))
MVU_ARITH(SUBi, kFormI, kSseSub, false, BothWhenFull(mVU))
MVU_ARITH(SUBq, kFormQ, kSseSub, false, BothWhenFull(mVU))
MVU_ARITH_BC(SUB, kSseSub, false, BothWhenFull(mVU))

MVU_ARITH(SUBA, kFormVector, kSseSub, true, 0)
MVU_ARITH(SUBAi, kFormI, kSseSub, true, 0)
MVU_ARITH(SUBAq, kFormQ, kSseSub, true, 0)
MVU_ARITH_BC(SUBA, kSseSub, true, 0)

MVU_ARITH(MUL, kFormVector, kSseMul, false, BothWhenFullElseFs(mVU))
MVU_ARITH(MULi, kFormI, kSseMul, false, BothWhenFullElseFs(mVU))
MVU_ARITH(MULq, kFormQ, kSseMul, false, BothWhenFullElseFs(mVU))
MVU_ARITH_BC(MUL, kSseMul, false, BothWhenFullElseFs(mVU))

MVU_ARITH(MULA, kFormVector, kSseMul, true, 0)
MVU_ARITH(MULAi, kFormI, kSseMul, true, 0)
MVU_ARITH(MULAq, kFormQ, kSseMul, true, 0)
MVU_ARITH(MULAx, kFormBroadcast, kSseMul, true, kClampFs)
MVU_ARITH(MULAy, kFormBroadcast, kSseMul, true, kClampFs)
MVU_ARITH(MULAz, kFormBroadcast, kSseMul, true, kClampFs)
MVU_ARITH(MULAw, kFormBroadcast, kSseMul, true, BothWhenFullElseFs(mVU))

MVU_ARITH(MAX, kFormVector, kSseMax, false, 0)
MVU_ARITH(MAXi, kFormI, kSseMax, false, 0)
MVU_ARITH_BC(MAX, kSseMax, false, 0)

MVU_ARITH(MINI, kFormVector, kSseMin, false, 0)
MVU_ARITH(MINIi, kFormI, kSseMin, false, 0)
MVU_ARITH_BC(MINI, kSseMin, false, 0)

MVU_MADD(MADD, kFormVector, 0)
MVU_MADD(MADDi, kFormI, 0)
MVU_MADD(MADDq, kFormQ, 0)
MVU_EACH_BC(MVU_MADD, MADD, kFormBroadcast, kClampFs)

MVU_MSUB(MSUB, kFormVector, 0)
MVU_MSUB(MSUBi, kFormI, 0)
MVU_MSUB(MSUBq, kFormQ, 0)
MVU_EACH_BC(MVU_MSUB, MSUB, kFormBroadcast, 0)

MVU_ACC(MADDA, kFormVector, kSseAdd, 0)
MVU_ACC(MADDAi, kFormI, kSseAdd, 0)
MVU_ACC(MADDAq, kFormQ, kSseAdd, 0)
MVU_EACH_BC(MVU_ACC, MADDA, kFormBroadcast, kSseAdd, kClampFs)

MVU_ACC(MSUBA, kFormVector, kSseSub, 0)
MVU_ACC(MSUBAi, kFormI, kSseSub, 0)
MVU_ACC(MSUBAq, kFormQ, kSseSub, 0)
MVU_EACH_BC(MVU_ACC, MSUBA, kFormBroadcast, kSseSub, 0)

void mVU_FTOI0(microVU& mVU, int pass) { mVUemitFTOI(mVU, pass, nullptr); }
void mVU_FTOI4(microVU& mVU, int pass) { mVUemitFTOI(mVU, pass, &kFtoi4Scale); }
void mVU_FTOI12(microVU& mVU, int pass) { mVUemitFTOI(mVU, pass, &kFtoi12Scale); }
void mVU_FTOI15(microVU& mVU, int pass) { mVUemitFTOI(mVU, pass, &kFtoi15Scale); }
void mVU_ITOF0(microVU& mVU, int pass) { mVUemitITOF(mVU, pass, nullptr); }
void mVU_ITOF4(microVU& mVU, int pass) { mVUemitITOF(mVU, pass, &kItof4Scale); }
void mVU_ITOF12(microVU& mVU, int pass) { mVUemitITOF(mVU, pass, &kItof12Scale); }
void mVU_ITOF15(microVU& mVU, int pass) { mVUemitITOF(mVU, pass, &kItof15Scale); }

void mVU_NOP(microVU&, int) {}
