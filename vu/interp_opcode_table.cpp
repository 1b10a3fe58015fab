// Contents of the interpreter's opcode table.
#include "vu/interp_opcode_table.h"

#include <initializer_list>

#include "common/empty_hook.h"
#include "vu/interp_context.h"
#include "vu/interp_handlers.h"

void interpEmptyRegs(VURegisterUsage&) {}

namespace {

// Second-level dispatchers: they read the word from the unit's `code` and
// forward to the sub-table entry (a decoder passes its record along).
#define VU_DISPATCH(set, unit, sub, shift, mask)                               \
  void set##Dispatch_##sub() {                                                 \
    interpOpcodeTable.set.sub[(unit().code >> (shift)) & (mask)]();            \
  }
#define VU_DISPATCH_REGS(set, unit, sub, shift, mask)                          \
  void set##Dispatch_##sub(VURegisterUsage& usage) {                           \
    interpOpcodeTable.set.sub[(unit().code >> (shift)) & (mask)](usage);       \
  }
#define VU_DISPATCHERS(D, set, unit)                                           \
  D(set, unit, fd00, 6, 31) D(set, unit, fd01, 6, 31)                          \
  D(set, unit, fd10, 6, 31) D(set, unit, fd11, 6, 31)                          \
  D(set, unit, lowerOp, 0, 63)                                                 \
  D(set, unit, t3_00, 6, 31) D(set, unit, t3_01, 6, 31)                        \
  D(set, unit, t3_10, 6, 31) D(set, unit, t3_11, 6, 31)

VU_DISPATCHERS(VU_DISPATCH, vu0, interpVu0)
VU_DISPATCHERS(VU_DISPATCH, vu1, interpVu1)
VU_DISPATCHERS(VU_DISPATCH_REGS, vu0Regs, interpVu0)
VU_DISPATCHERS(VU_DISPATCH_REGS, vu1Regs, interpVu1)

#undef VU_DISPATCHERS
#undef VU_DISPATCH_REGS
#undef VU_DISPATCH

// Slot layout shared by the four sets. `Op` maps a mnemonic to the set's
// entry; `Dispatch` names the set's dispatchers. The regs sets map each
// mnemonic to the decoder of its register-usage group.
template <typename Entry, typename Names>
constexpr VuOpcodeSet<Entry> makeSet(Entry empty) {
  VuOpcodeSet<Entry> s{};
  for (auto& e : s.upper) e = empty;
  for (auto* t : {s.fd00, s.fd01, s.fd10, s.fd11, s.t3_00, s.t3_01, s.t3_10, s.t3_11})
    for (int i = 0; i < 32; ++i) t[i] = empty;
  for (auto& e : s.lower) e = empty;
  for (auto& e : s.lowerOp) e = empty;

  Entry* u = s.upper;
  u[0] = Names::ADDx; u[1] = Names::ADDy; u[2] = Names::ADDz; u[3] = Names::ADDw;
  u[4] = Names::SUBx; u[5] = Names::SUBy; u[6] = Names::SUBz; u[7] = Names::SUBw;
  u[8] = Names::MADDx; u[9] = Names::MADDy; u[10] = Names::MADDz; u[11] = Names::MADDw;
  u[12] = Names::MSUBx; u[13] = Names::MSUBy; u[14] = Names::MSUBz; u[15] = Names::MSUBw;
  u[16] = Names::MAXx; u[17] = Names::MAXy; u[18] = Names::MAXz; u[19] = Names::MAXw;
  u[20] = Names::MINIx; u[21] = Names::MINIy; u[22] = Names::MINIz; u[23] = Names::MINIw;
  u[24] = Names::MULx; u[25] = Names::MULy; u[26] = Names::MULz; u[27] = Names::MULw;
  u[28] = Names::MULq; u[29] = Names::MAXi; u[30] = Names::MULi; u[31] = Names::MINIi;
  u[32] = Names::ADDq; u[33] = Names::MADDq; u[34] = Names::ADDi; u[35] = Names::MADDi;
  u[36] = Names::SUBq; u[37] = Names::MSUBq; u[38] = Names::SUBi; u[39] = Names::MSUBi;
  u[40] = Names::ADD; u[41] = Names::MADD; u[42] = Names::MUL; u[43] = Names::MAX;
  u[44] = Names::SUB; u[45] = Names::MSUB; u[46] = Names::OPMSUB; u[47] = Names::MINI;
  u[60] = Names::dispatchFd00; u[61] = Names::dispatchFd01;
  u[62] = Names::dispatchFd10; u[63] = Names::dispatchFd11;

  // FD tables: one row per slot, one column per table.
  Entry* fd[4] = {s.fd00, s.fd01, s.fd10, s.fd11};
  const Entry fdRows[12][4] = {
      {Names::ADDAx, Names::ADDAy, Names::ADDAz, Names::ADDAw},
      {Names::SUBAx, Names::SUBAy, Names::SUBAz, Names::SUBAw},
      {Names::MADDAx, Names::MADDAy, Names::MADDAz, Names::MADDAw},
      {Names::MSUBAx, Names::MSUBAy, Names::MSUBAz, Names::MSUBAw},
      {Names::ITOF0, Names::ITOF4, Names::ITOF12, Names::ITOF15},
      {Names::FTOI0, Names::FTOI4, Names::FTOI12, Names::FTOI15},
      {Names::MULAx, Names::MULAy, Names::MULAz, Names::MULAw},
      {Names::MULAq, Names::ABS, Names::MULAi, Names::CLIP},
      {Names::ADDAq, Names::MADDAq, Names::ADDAi, Names::MADDAi},
      {Names::SUBAq, Names::MSUBAq, Names::SUBAi, Names::MSUBAi},
      {Names::ADDA, Names::MADDA, Names::MULA, empty},
      {Names::SUBA, Names::MSUBA, Names::OPMULA, Names::NOP},
  };
  for (int slot = 0; slot < 12; ++slot)
    for (int t = 0; t < 4; ++t) fd[t][slot] = fdRows[slot][t];

  Entry* l = s.lower;
  l[0] = Names::LQ; l[1] = Names::SQ; l[4] = Names::ILW; l[5] = Names::ISW;
  l[8] = Names::IADDIU; l[9] = Names::ISUBIU;
  l[16] = Names::FCEQ; l[17] = Names::FCSET; l[18] = Names::FCAND; l[19] = Names::FCOR;
  l[20] = Names::FSEQ; l[21] = Names::FSSET; l[22] = Names::FSAND; l[23] = Names::FSOR;
  l[24] = Names::FMEQ; l[26] = Names::FMAND; l[27] = Names::FMOR; l[28] = Names::FCGET;
  l[32] = Names::B; l[33] = Names::BAL; l[36] = Names::JR; l[37] = Names::JALR;
  l[40] = Names::IBEQ; l[41] = Names::IBNE;
  l[44] = Names::IBLTZ; l[45] = Names::IBGTZ; l[46] = Names::IBLEZ; l[47] = Names::IBGEZ;
  l[64] = Names::dispatchLowerOp;

  Entry* o = s.lowerOp;
  o[48] = Names::IADD; o[49] = Names::ISUB; o[50] = Names::IADDI;
  o[52] = Names::IAND; o[53] = Names::IOR;
  o[60] = Names::dispatchT3_00; o[61] = Names::dispatchT3_01;
  o[62] = Names::dispatchT3_10; o[63] = Names::dispatchT3_11;

  Entry* t3[4] = {s.t3_00, s.t3_01, s.t3_10, s.t3_11};
  struct Row { int slot; Entry e[4]; };
  const Row t3Rows[] = {
      {12, {Names::MOVE, Names::MR32, empty, empty}},
      {13, {Names::LQI, Names::SQI, Names::LQD, Names::SQD}},
      {14, {Names::DIV, Names::SQRT, Names::RSQRT, Names::WAITQ}},
      {15, {Names::MTIR, Names::MFIR, Names::ILWR, Names::ISWR}},
      {16, {Names::RNEXT, Names::RGET, Names::RINIT, Names::RXOR}},
      {25, {Names::MFP, empty, empty, empty}},
      {26, {Names::XTOP, Names::XITOP, empty, empty}},
      {27, {Names::XGKICK, empty, empty, empty}},
      {28, {Names::ESADD, Names::ERSADD, Names::ELENG, Names::ERLENG}},
      {29, {Names::EATANxy, Names::EATANxz, Names::ESUM, empty}},
      {30, {Names::ESQRT, Names::ERSQRT, Names::ERCPR, Names::WAITP}},
      {31, {Names::ESIN, Names::EATAN, Names::EEXP, empty}},
  };
  for (const Row& r : t3Rows)
    for (int t = 0; t < 4; ++t) t3[t][r.slot] = r.e[t];
  return s;
}

#define VU_NAME(m) static constexpr VuOpHandler m = vu0Op##m;
struct Vu0Names {
  VU_UPPER_MNEMONICS(VU_NAME)
  VU_LOWER_COMMON_MNEMONICS(VU_NAME)
  // VU0's NOP does the thread set-up only and also serves WAITQ and WAITP;
  // VU0 has no XTOP and no XGKICK.
  static constexpr VuOpHandler NOP = vu0OpNOP;
  static constexpr VuOpHandler WAITQ = vu0OpNOP;
  static constexpr VuOpHandler WAITP = vu0OpNOP;
  static constexpr VuOpHandler XTOP = emptyHook;
  static constexpr VuOpHandler XGKICK = emptyHook;
#undef VU_NAME
  static constexpr VuOpHandler dispatchFd00 = vu0Dispatch_fd00;
  static constexpr VuOpHandler dispatchFd01 = vu0Dispatch_fd01;
  static constexpr VuOpHandler dispatchFd10 = vu0Dispatch_fd10;
  static constexpr VuOpHandler dispatchFd11 = vu0Dispatch_fd11;
  static constexpr VuOpHandler dispatchLowerOp = vu0Dispatch_lowerOp;
  static constexpr VuOpHandler dispatchT3_00 = vu0Dispatch_t3_00;
  static constexpr VuOpHandler dispatchT3_01 = vu0Dispatch_t3_01;
  static constexpr VuOpHandler dispatchT3_10 = vu0Dispatch_t3_10;
  static constexpr VuOpHandler dispatchT3_11 = vu0Dispatch_t3_11;
};
#undef VU_NAME

#define VU_NAME(m) static constexpr VuOpHandler m = vu1Op##m;
struct Vu1Names {
  VU_UPPER_MNEMONICS(VU_NAME)
  VU_LOWER_COMMON_MNEMONICS(VU_NAME)
  static constexpr VuOpHandler NOP = emptyHook;
  static constexpr VuOpHandler WAITQ = emptyHook;
  static constexpr VuOpHandler WAITP = emptyHook;
  static constexpr VuOpHandler XTOP = vu1OpXTOP;
  static constexpr VuOpHandler XGKICK = vu1OpXGKICK;
  static constexpr VuOpHandler dispatchFd00 = vu1Dispatch_fd00;
  static constexpr VuOpHandler dispatchFd01 = vu1Dispatch_fd01;
  static constexpr VuOpHandler dispatchFd10 = vu1Dispatch_fd10;
  static constexpr VuOpHandler dispatchFd11 = vu1Dispatch_fd11;
  static constexpr VuOpHandler dispatchLowerOp = vu1Dispatch_lowerOp;
  static constexpr VuOpHandler dispatchT3_00 = vu1Dispatch_t3_00;
  static constexpr VuOpHandler dispatchT3_01 = vu1Dispatch_t3_01;
  static constexpr VuOpHandler dispatchT3_10 = vu1Dispatch_t3_10;
  static constexpr VuOpHandler dispatchT3_11 = vu1Dispatch_t3_11;
};
#undef VU_NAME

// Mnemonic to register-usage group, shared by both regs sets.
#define VU_REGS_NAMES(P)                                                       \
  static constexpr VuRegsDecoder ADDx = P##ADDbc, ADDy = P##ADDbc,             \
      ADDz = P##ADDbc, ADDw = P##ADDbc, SUBx = P##ADDbc, SUBy = P##ADDbc,      \
      SUBz = P##ADDbc, SUBw = P##ADDbc, MADDx = P##ADDbc, MADDy = P##ADDbc,    \
      MADDz = P##ADDbc, MADDw = P##ADDbc, MSUBx = P##ADDbc, MSUBy = P##ADDbc,  \
      MSUBz = P##ADDbc, MSUBw = P##ADDbc, MAXx = P##ADDbc, MAXy = P##ADDbc,    \
      MAXz = P##ADDbc, MAXw = P##ADDbc, MINIx = P##ADDbc, MINIy = P##ADDbc,    \
      MINIz = P##ADDbc, MINIw = P##ADDbc, MULx = P##ADDbc, MULy = P##ADDbc,    \
      MULz = P##ADDbc, MULw = P##ADDbc;                                        \
  static constexpr VuRegsDecoder MULq = P##ADDq, ADDq = P##ADDq,               \
      MADDq = P##ADDq, SUBq = P##ADDq, MSUBq = P##ADDq;                        \
  static constexpr VuRegsDecoder MAXi = P##ADDi, MULi = P##ADDi,               \
      MINIi = P##ADDi, ADDi = P##ADDi, MADDi = P##ADDi, SUBi = P##ADDi,        \
      MSUBi = P##ADDi;                                                         \
  static constexpr VuRegsDecoder ADD = P##ADD, MADD = P##ADD, MUL = P##ADD,    \
      MAX = P##ADD, SUB = P##ADD, MSUB = P##ADD, MINI = P##ADD;                \
  static constexpr VuRegsDecoder OPMSUB = P##OPMSUB, OPMULA = P##OPMULA;       \
  static constexpr VuRegsDecoder ADDAx = P##ADDAbc, ADDAy = P##ADDAbc,         \
      ADDAz = P##ADDAbc, ADDAw = P##ADDAbc, SUBAx = P##ADDAbc,                 \
      SUBAy = P##ADDAbc, SUBAz = P##ADDAbc, SUBAw = P##ADDAbc,                 \
      MADDAx = P##ADDAbc, MADDAy = P##ADDAbc, MADDAz = P##ADDAbc,              \
      MADDAw = P##ADDAbc, MSUBAx = P##ADDAbc, MSUBAy = P##ADDAbc,              \
      MSUBAz = P##ADDAbc, MSUBAw = P##ADDAbc, MULAx = P##ADDAbc,               \
      MULAy = P##ADDAbc, MULAz = P##ADDAbc, MULAw = P##ADDAbc;                 \
  static constexpr VuRegsDecoder ITOF0 = P##FTOI, ITOF4 = P##FTOI,             \
      ITOF12 = P##FTOI, ITOF15 = P##FTOI, FTOI0 = P##FTOI, FTOI4 = P##FTOI,    \
      FTOI12 = P##FTOI, FTOI15 = P##FTOI, ABS = P##FTOI;                       \
  static constexpr VuRegsDecoder MULAq = P##ADDAq, ADDAq = P##ADDAq,           \
      MADDAq = P##ADDAq, SUBAq = P##ADDAq, MSUBAq = P##ADDAq;                  \
  static constexpr VuRegsDecoder MULAi = P##ADDAi, ADDAi = P##ADDAi,           \
      MADDAi = P##ADDAi, SUBAi = P##ADDAi, MSUBAi = P##ADDAi;                  \
  static constexpr VuRegsDecoder ADDA = P##ADDA, MADDA = P##ADDA,              \
      MULA = P##ADDA, SUBA = P##ADDA, MSUBA = P##ADDA;                         \
  static constexpr VuRegsDecoder CLIP = P##CLIP, NOP = P##NOP;                 \
  static constexpr VuRegsDecoder LQ = P##LQ, SQ = P##SQ, ILW = P##ILW,         \
      ISW = P##ISW, IADDIU = P##IADDI, ISUBIU = P##IADDI, IADDI = P##IADDI;    \
  static constexpr VuRegsDecoder FCEQ = P##FCAND, FCAND = P##FCAND,            \
      FCOR = P##FCAND, FCSET = P##FCSET, FCGET = P##FCGET;                     \
  static constexpr VuRegsDecoder FSEQ = P##FSAND, FSAND = P##FSAND,            \
      FSOR = P##FSAND, FSSET = P##FSSET;                                       \
  static constexpr VuRegsDecoder FMEQ = P##FMAND, FMAND = P##FMAND,            \
      FMOR = P##FMAND;                                                         \
  static constexpr VuRegsDecoder B = P##B, BAL = P##BAL, JR = P##JR,           \
      JALR = P##JALR, IBEQ = P##IBEQ, IBNE = P##IBEQ, IBLTZ = P##JR,           \
      IBGTZ = P##JR, IBLEZ = P##JR, IBGEZ = P##JR;                             \
  static constexpr VuRegsDecoder IADD = P##IADD, ISUB = P##IADD,               \
      IAND = P##IADD, IOR = P##IADD;                                           \
  static constexpr VuRegsDecoder MOVE = P##MOVE, MR32 = P##MR32,               \
      LQI = P##LQI, LQD = P##LQI, SQI = P##SQI, SQD = P##SQI;                  \
  static constexpr VuRegsDecoder DIV = P##DIV, SQRT = P##SQRT,                 \
      RSQRT = P##RSQRT, WAITQ = P##WAITQ;                                      \
  static constexpr VuRegsDecoder MTIR = P##MTIR, MFIR = P##MFIR,               \
      ILWR = P##ILW, ISWR = P##ISW;                                            \
  static constexpr VuRegsDecoder RNEXT = P##RNEXT, RGET = P##RGET,             \
      RINIT = P##RINIT, RXOR = P##RXOR, MFP = P##MFP;                          \
  static constexpr VuRegsDecoder XTOP = P##XTOP, XITOP = P##XTOP,              \
      XGKICK = P##XGKICK;                                                      \
  static constexpr VuRegsDecoder ESADD = P##ESADD, ERSADD = P##ERSADD,         \
      ELENG = P##ERSADD, ERLENG = P##ERLENG, EATANxy = P##EATANxy,             \
      EATANxz = P##EATANxy, ESUM = P##ESUM, ESQRT = P##ESQRT,                  \
      ERSQRT = P##ERSQRT, ERCPR = P##ESQRT, WAITP = P##WAITP,                  \
      ESIN = P##ESIN, EATAN = P##EATAN, EEXP = P##EEXP;

struct Vu0RegsNames {
  VU_REGS_NAMES(vu0Regs)
  static constexpr VuRegsDecoder dispatchFd00 = vu0RegsDispatch_fd00;
  static constexpr VuRegsDecoder dispatchFd01 = vu0RegsDispatch_fd01;
  static constexpr VuRegsDecoder dispatchFd10 = vu0RegsDispatch_fd10;
  static constexpr VuRegsDecoder dispatchFd11 = vu0RegsDispatch_fd11;
  static constexpr VuRegsDecoder dispatchLowerOp = vu0RegsDispatch_lowerOp;
  static constexpr VuRegsDecoder dispatchT3_00 = vu0RegsDispatch_t3_00;
  static constexpr VuRegsDecoder dispatchT3_01 = vu0RegsDispatch_t3_01;
  static constexpr VuRegsDecoder dispatchT3_10 = vu0RegsDispatch_t3_10;
  static constexpr VuRegsDecoder dispatchT3_11 = vu0RegsDispatch_t3_11;
};
struct Vu1RegsNames {
  VU_REGS_NAMES(vu1Regs)
  static constexpr VuRegsDecoder dispatchFd00 = vu1RegsDispatch_fd00;
  static constexpr VuRegsDecoder dispatchFd01 = vu1RegsDispatch_fd01;
  static constexpr VuRegsDecoder dispatchFd10 = vu1RegsDispatch_fd10;
  static constexpr VuRegsDecoder dispatchFd11 = vu1RegsDispatch_fd11;
  static constexpr VuRegsDecoder dispatchLowerOp = vu1RegsDispatch_lowerOp;
  static constexpr VuRegsDecoder dispatchT3_00 = vu1RegsDispatch_t3_00;
  static constexpr VuRegsDecoder dispatchT3_01 = vu1RegsDispatch_t3_01;
  static constexpr VuRegsDecoder dispatchT3_10 = vu1RegsDispatch_t3_10;
  static constexpr VuRegsDecoder dispatchT3_11 = vu1RegsDispatch_t3_11;
};
#undef VU_REGS_NAMES

}  // namespace

constinit const InterpOpcodeTable interpOpcodeTable = {
    makeSet<VuOpHandler, Vu0Names>(emptyHook),
    makeSet<VuOpHandler, Vu1Names>(emptyHook),
    makeSet<VuRegsDecoder, Vu0RegsNames>(interpEmptyRegs),
    makeSet<VuRegsDecoder, Vu1RegsNames>(interpEmptyRegs),
};
