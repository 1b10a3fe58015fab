// The upper instructions that are a call of a generic FMAC emitter: the
// operand form (vector, broadcast component, I, Q), the operation, whether
// the result goes to ACC, and which operands the instruction asks to clamp.
#include "vu/microvu/mvu_upper_ops.h"

#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_fmac.h"
#include "vu/microvu/mvu_upper_word.h"
#include "vu/vu_instruction_set.h"

namespace {

bool FullMask(const microVU& mVU) { return mVUupperMask(mVU.code) == 15; }
// Both operands for a full mask, none otherwise.
int BothWhenFull(const microVU& mVU) { return FullMask(mVU) ? kClampFt | kClampFs : 0; }
// Both operands for a full mask, Fs otherwise.
int BothWhenFullElseFs(const microVU& mVU) { return FullMask(mVU) ? kClampFt | kClampFs : kClampFs; }

// The generic emitters' operand form of an operand class.
constexpr int FormOf(VuOperands o) {
  switch (o) {
    case VuOperands::Vector:
    case VuOperands::AccVector: return kFormVector;
    case VuOperands::Broadcast:
    case VuOperands::AccBroadcast: return kFormBroadcast;
    case VuOperands::I:
    case VuOperands::AccI: return kFormI;
    case VuOperands::Q:
    case VuOperands::AccQ: return kFormQ;
    default: return 0;
  }
}

}  // namespace

// The operand form and the destination (fd or ACC) come from the
// instruction's row; the operation, and the operands to clamp, are the
// recompiler's own. Each macro checks that the row fits its emitter.
#define MVU_ROW(name)                                       \
  constexpr VuInstruction kRow = vuInstruction(VuOp::name); \
  static_assert(FormOf(kRow.operands) != 0, "no operand form of the generic emitters")
#define MVU_ARITH(name, op, clamps)                                                        \
  void mVU_##name(microVU& mVU, mVUpass pass) {                                            \
    MVU_ROW(name);                                                                         \
    static_assert(vuWritesMacStatus(VuOp::name) == (op != kSseMax && op != kSseMin));      \
    mVUemitFMAC(mVU, pass, FormOf(kRow.operands), op, vuWritesAcc(kRow.operands), clamps); \
  }
// Fd = ACC + or - Fs * operand.
#define MVU_FROM_ACC(name, emit, clamps)                                         \
  void mVU_##name(microVU& mVU, mVUpass pass) {                                  \
    MVU_ROW(name);                                                               \
    static_assert(!vuWritesAcc(kRow.operands) && vuWritesMacStatus(VuOp::name)); \
    emit(mVU, pass, FormOf(kRow.operands), clamps);                              \
  }
#define MVU_MADD(name, clamps) MVU_FROM_ACC(name, mVUemitFMACmadd, clamps)
#define MVU_MSUB(name, clamps) MVU_FROM_ACC(name, mVUemitFMACmsub, clamps)
#define MVU_ACC(name, op, clamps)                                               \
  void mVU_##name(microVU& mVU, mVUpass pass) {                                 \
    MVU_ROW(name);                                                              \
    static_assert(vuWritesAcc(kRow.operands) && vuWritesMacStatus(VuOp::name)); \
    mVUemitFMACacc(mVU, pass, FormOf(kRow.operands), op, clamps);               \
  }
#define MVU_EACH_BC(macro, name, ...) \
  macro(name##x, __VA_ARGS__) macro(name##y, __VA_ARGS__) macro(name##z, __VA_ARGS__) macro(name##w, __VA_ARGS__)

MVU_ARITH(ADD, kSseAdd, 0)
MVU_ARITH(ADDi, kSseAddI, 0)
MVU_ARITH(ADDq, kSseAdd, 0)
MVU_EACH_BC(MVU_ARITH, ADD, kSseAdd, 0)

MVU_ARITH(ADDA, kSseAdd, 0)
MVU_ARITH(ADDAi, kSseAdd, 0)
MVU_ARITH(ADDAq, kSseAdd, 0)
MVU_EACH_BC(MVU_ARITH, ADDA, kSseAdd, 0)

MVU_ARITH(SUB, kSseSub, BothWhenFull(mVU))
MVU_ARITH(SUBi, kSseSub, BothWhenFull(mVU))
MVU_ARITH(SUBq, kSseSub, BothWhenFull(mVU))
MVU_EACH_BC(MVU_ARITH, SUB, kSseSub, BothWhenFull(mVU))

MVU_ARITH(SUBA, kSseSub, 0)
MVU_ARITH(SUBAi, kSseSub, 0)
MVU_ARITH(SUBAq, kSseSub, 0)
MVU_EACH_BC(MVU_ARITH, SUBA, kSseSub, 0)

MVU_ARITH(MUL, kSseMul, BothWhenFullElseFs(mVU))
MVU_ARITH(MULi, kSseMul, BothWhenFullElseFs(mVU))
MVU_ARITH(MULq, kSseMul, BothWhenFullElseFs(mVU))
MVU_EACH_BC(MVU_ARITH, MUL, kSseMul, BothWhenFullElseFs(mVU))

MVU_ARITH(MULA, kSseMul, 0)
MVU_ARITH(MULAi, kSseMul, 0)
MVU_ARITH(MULAq, kSseMul, 0)
MVU_ARITH(MULAx, kSseMul, kClampFs)
MVU_ARITH(MULAy, kSseMul, kClampFs)
MVU_ARITH(MULAz, kSseMul, kClampFs)
MVU_ARITH(MULAw, kSseMul, BothWhenFullElseFs(mVU))

MVU_ARITH(MAX, kSseMax, 0)
MVU_ARITH(MAXi, kSseMax, 0)
MVU_EACH_BC(MVU_ARITH, MAX, kSseMax, 0)

MVU_ARITH(MINI, kSseMin, 0)
MVU_ARITH(MINIi, kSseMin, 0)
MVU_EACH_BC(MVU_ARITH, MINI, kSseMin, 0)

MVU_MADD(MADD, 0)
MVU_MADD(MADDi, 0)
MVU_MADD(MADDq, 0)
MVU_EACH_BC(MVU_MADD, MADD, kClampFs)

MVU_MSUB(MSUB, 0)
MVU_MSUB(MSUBi, 0)
MVU_MSUB(MSUBq, 0)
MVU_EACH_BC(MVU_MSUB, MSUB, 0)

MVU_ACC(MADDA, kSseAdd, 0)
MVU_ACC(MADDAi, kSseAdd, 0)
MVU_ACC(MADDAq, kSseAdd, 0)
MVU_EACH_BC(MVU_ACC, MADDA, kSseAdd, kClampFs)

MVU_ACC(MSUBA, kSseSub, 0)
MVU_ACC(MSUBAi, kSseSub, 0)
MVU_ACC(MSUBAq, kSseSub, 0)
MVU_EACH_BC(MVU_ACC, MSUBA, kSseSub, 0)

// The conversions write no flags (their emitters mark none in pass 3).
// Checks laid out by hand; the formatter would run them into one another.
// clang-format off
#define MVU_WRITES_NO_FLAGS(m) static_assert(!vuWritesMacStatus(VuOp::m));
MVU_WRITES_NO_FLAGS(FTOI0) MVU_WRITES_NO_FLAGS(FTOI4) MVU_WRITES_NO_FLAGS(FTOI12)
MVU_WRITES_NO_FLAGS(FTOI15) MVU_WRITES_NO_FLAGS(ITOF0) MVU_WRITES_NO_FLAGS(ITOF4)
MVU_WRITES_NO_FLAGS(ITOF12) MVU_WRITES_NO_FLAGS(ITOF15)
#undef MVU_WRITES_NO_FLAGS
    // clang-format on

    void mVU_FTOI0(microVU& mVU, mVUpass pass) {
  mVUemitFTOI(mVU, pass, nullptr);
}
void mVU_FTOI4(microVU& mVU, mVUpass pass) { mVUemitFTOI(mVU, pass, &kFtoi4Scale); }
void mVU_FTOI12(microVU& mVU, mVUpass pass) { mVUemitFTOI(mVU, pass, &kFtoi12Scale); }
void mVU_FTOI15(microVU& mVU, mVUpass pass) { mVUemitFTOI(mVU, pass, &kFtoi15Scale); }
void mVU_ITOF0(microVU& mVU, mVUpass pass) { mVUemitITOF(mVU, pass, nullptr); }
void mVU_ITOF4(microVU& mVU, mVUpass pass) { mVUemitITOF(mVU, pass, &kItof4Scale); }
void mVU_ITOF12(microVU& mVU, mVUpass pass) { mVUemitITOF(mVU, pass, &kItof12Scale); }
void mVU_ITOF15(microVU& mVU, mVUpass pass) { mVUemitITOF(mVU, pass, &kItof15Scale); }

void mVU_NOP(microVU&, mVUpass) {}
