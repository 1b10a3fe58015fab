// Instruction handlers and register-usage decoders of the VU interpreter.
//
// Every handler takes no argument: the step stores the instruction word in
// the unit's `code` field first. vu0Op* act on the calling thread's VU0
// record, vu1Op* on the static VU1 record. Decoders fill the usage record
// they are given from the same `code` field.
#pragma once

#include "vu/vu_register_usage.h"

// Upper mnemonics (FMAC unit). NOP is listed apart because VU1's slot holds
// the empty entry.
#define VU_UPPER_MNEMONICS(X)                                                  \
  X(ADDx) X(ADDy) X(ADDz) X(ADDw) X(SUBx) X(SUBy) X(SUBz) X(SUBw)              \
  X(MADDx) X(MADDy) X(MADDz) X(MADDw) X(MSUBx) X(MSUBy) X(MSUBz) X(MSUBw)      \
  X(MAXx) X(MAXy) X(MAXz) X(MAXw) X(MINIx) X(MINIy) X(MINIz) X(MINIw)          \
  X(MULx) X(MULy) X(MULz) X(MULw) X(MULq) X(MAXi) X(MULi) X(MINIi)            \
  X(ADDq) X(MADDq) X(ADDi) X(MADDi) X(SUBq) X(MSUBq) X(SUBi) X(MSUBi)          \
  X(ADD) X(MADD) X(MUL) X(MAX) X(SUB) X(MSUB) X(OPMSUB) X(MINI)                \
  X(ADDAx) X(ADDAy) X(ADDAz) X(ADDAw) X(SUBAx) X(SUBAy) X(SUBAz) X(SUBAw)      \
  X(MADDAx) X(MADDAy) X(MADDAz) X(MADDAw) X(MSUBAx) X(MSUBAy) X(MSUBAz)        \
  X(MSUBAw) X(ITOF0) X(ITOF4) X(ITOF12) X(ITOF15) X(FTOI0) X(FTOI4) X(FTOI12)  \
  X(FTOI15) X(MULAx) X(MULAy) X(MULAz) X(MULAw) X(MULAq) X(ABS) X(MULAi)       \
  X(CLIP) X(ADDAq) X(MADDAq) X(ADDAi) X(MADDAi) X(SUBAq) X(MSUBAq) X(SUBAi)    \
  X(MSUBAi) X(ADDA) X(MADDA) X(MULA) X(SUBA) X(MSUBA) X(OPMULA)

// Lower mnemonics that both units run. XTOP and XGKICK exist on VU1 only;
// WAITQ and WAITP do nothing on either unit (VU0's slots hold its NOP).
#define VU_LOWER_COMMON_MNEMONICS(X)                                           \
  X(LQ) X(SQ) X(ILW) X(ISW) X(IADDIU) X(ISUBIU) X(FCEQ) X(FCSET) X(FCAND)      \
  X(FCOR) X(FSEQ) X(FSSET) X(FSAND) X(FSOR) X(FMEQ) X(FMAND) X(FMOR) X(FCGET)  \
  X(B) X(BAL) X(JR) X(JALR) X(IBEQ) X(IBNE) X(IBLTZ) X(IBGTZ) X(IBLEZ)         \
  X(IBGEZ) X(IADD) X(ISUB) X(IADDI) X(IAND) X(IOR) X(MOVE) X(MR32) X(LQI)      \
  X(SQI) X(LQD) X(SQD) X(DIV) X(SQRT) X(RSQRT) X(MTIR) X(MFIR) X(ILWR)         \
  X(ISWR) X(RNEXT) X(RGET) X(RINIT) X(RXOR) X(MFP) X(XITOP) X(ESADD)           \
  X(ERSADD) X(ELENG) X(ERLENG) X(EATANxy) X(EATANxz) X(ESUM) X(ESQRT)          \
  X(ERSQRT) X(ERCPR) X(ESIN) X(EATAN) X(EEXP)

#define VU_DECLARE_HANDLERS(m) void vu0Op##m(); void vu1Op##m();
VU_UPPER_MNEMONICS(VU_DECLARE_HANDLERS)
VU_LOWER_COMMON_MNEMONICS(VU_DECLARE_HANDLERS)
#undef VU_DECLARE_HANDLERS

// VU0's NOP also fills its WAITQ and WAITP slots.
void vu0OpNOP();
void vu1OpXTOP();
void vu1OpXGKICK();

// Register-usage decoders, one per group of instructions that use registers
// alike. The two units' decoders give identical records.
#define VU_REGS_GROUPS(X)                                                      \
  X(ADD) X(ADDbc) X(ADDi) X(ADDq) X(ADDA) X(ADDAbc) X(ADDAi) X(ADDAq)          \
  X(OPMULA) X(OPMSUB) X(FTOI) X(CLIP) X(NOP)                                   \
  X(MOVE) X(MR32) X(MFIR) X(MTIR) X(MFP) X(LQ) X(LQI) X(SQ) X(SQI) X(RINIT)    \
  X(RXOR) X(RGET) X(RNEXT) X(FSAND) X(FSSET) X(FMAND) X(FCAND) X(FCSET)        \
  X(FCGET) X(DIV) X(SQRT) X(RSQRT) X(WAITQ) X(ESADD) X(ERSADD) X(ERLENG)       \
  X(ESUM) X(EATANxy) X(ESQRT) X(ERSQRT) X(ESIN) X(EATAN) X(EEXP) X(WAITP)      \
  X(IADD) X(IADDI) X(ILW) X(ISW) X(XTOP) X(B) X(BAL) X(JR) X(IBEQ) X(JALR)     \
  X(XGKICK)

#define VU_DECLARE_DECODERS(g)                                                 \
  void vu0Regs##g(VURegisterUsage& usage);                                     \
  void vu1Regs##g(VURegisterUsage& usage);
VU_REGS_GROUPS(VU_DECLARE_DECODERS)
#undef VU_DECLARE_DECODERS
