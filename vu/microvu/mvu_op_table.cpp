#include "vu/microvu/mvu_op_table.h"

#include "vu/microvu/mvu_branch_ops.h"
#include "vu/microvu/mvu_diagnostics.h"
#include "vu/microvu/mvu_fdiv_efu.h"
#include "vu/microvu/mvu_flag_ops.h"
#include "vu/microvu/mvu_integer_ops.h"
#include "vu/microvu/mvu_load_store.h"
#include "vu/microvu/mvu_random_wait_vif.h"
#include "vu/microvu/mvu_upper_ops.h"
#include "vu/microvu/mvu_xgkick.h"

namespace {

constexpr u32 kLowerSlotNop = 0x8000033C;  // MOVE with an empty mask

// The nine sub-table dispatchers: the selected emitter returns straight to
// the dispatcher's caller.
void mVUdispatchT3_00(microVU& mVU, int pass) { mVUopTable.t3_00[(mVU.code >> 6) & 0x1F](mVU, pass); }
void mVUdispatchT3_01(microVU& mVU, int pass) { mVUopTable.t3_01[(mVU.code >> 6) & 0x1F](mVU, pass); }
void mVUdispatchT3_10(microVU& mVU, int pass) { mVUopTable.t3_10[(mVU.code >> 6) & 0x1F](mVU, pass); }
void mVUdispatchT3_11(microVU& mVU, int pass) { mVUopTable.t3_11[(mVU.code >> 6) & 0x1F](mVU, pass); }
void mVUdispatchLowerOP(microVU& mVU, int pass) { mVUopTable.lowerOp[mVU.code & 0x3F](mVU, pass); }
void mVUdispatchFD_00(microVU& mVU, int pass) { mVUopTable.fd00[(mVU.code >> 6) & 0x1F](mVU, pass); }
void mVUdispatchFD_01(microVU& mVU, int pass) { mVUopTable.fd01[(mVU.code >> 6) & 0x1F](mVU, pass); }
void mVUdispatchFD_10(microVU& mVU, int pass) { mVUopTable.fd10[(mVU.code >> 6) & 0x1F](mVU, pass); }
void mVUdispatchFD_11(microVU& mVU, int pass) { mVUopTable.fd11[(mVU.code >> 6) & 0x1F](mVU, pass); }

template <int N>
constexpr void Fill(mVUopEmitter (&table)[N]) {
  for (mVUopEmitter& e : table) e = mVU_Unknown;
}

// Every lower instruction has its emitter; the slots the instruction set
// leaves unassigned hold the unknown-opcode emitter.
constexpr mVUopTableSet BuildTable() {
  mVUopTableSet t{};
  Fill(t.lower);
  Fill(t.t3_00);
  Fill(t.t3_01);
  Fill(t.t3_10);
  Fill(t.t3_11);
  Fill(t.lowerOp);
  Fill(t.upper);
  Fill(t.fd00);
  Fill(t.fd01);
  Fill(t.fd10);
  Fill(t.fd11);

  t.lower[0] = mVU_LQ;
  t.lower[1] = mVU_SQ;
  t.lower[4] = mVU_ILW;
  t.lower[5] = mVU_ISW;
  t.t3_00[13] = mVU_LQI;
  t.t3_01[13] = mVU_SQI;
  t.t3_10[13] = mVU_LQD;
  t.t3_11[13] = mVU_SQD;
  t.t3_10[15] = mVU_ILWR;
  t.t3_11[15] = mVU_ISWR;
  t.t3_00[25] = mVU_MFP;
  t.t3_00[16] = mVU_RNEXT;
  t.t3_01[16] = mVU_RGET;
  t.t3_10[16] = mVU_RINIT;
  t.t3_11[16] = mVU_RXOR;
  t.t3_11[14] = mVU_WAITQ;
  t.t3_11[30] = mVU_WAITP;
  t.t3_00[26] = mVU_XTOP;
  t.t3_01[26] = mVU_XITOP;
  t.t3_00[27] = mVU_XGKICK;
  t.t3_00[14] = mVU_DIV;
  t.t3_01[14] = mVU_SQRT;
  t.t3_10[14] = mVU_RSQRT;
  t.t3_00[28] = mVU_ESADD;
  t.t3_01[28] = mVU_ERSADD;
  t.t3_10[28] = mVU_ELENG;
  t.t3_11[28] = mVU_ERLENG;
  t.t3_00[29] = mVU_EATANxy;
  t.t3_01[29] = mVU_EATANxz;
  t.t3_10[29] = mVU_ESUM;
  t.t3_00[30] = mVU_ESQRT;
  t.t3_01[30] = mVU_ERSQRT;
  t.t3_10[30] = mVU_ERCPR;
  t.t3_00[31] = mVU_ESIN;
  t.t3_01[31] = mVU_EATAN;
  t.t3_10[31] = mVU_EEXP;
  t.lower[16] = mVU_FCEQ;
  t.lower[17] = mVU_FCSET;
  t.lower[18] = mVU_FCAND;
  t.lower[19] = mVU_FCOR;
  t.lower[20] = mVU_FSEQ;
  t.lower[21] = mVU_FSSET;
  t.lower[22] = mVU_FSAND;
  t.lower[23] = mVU_FSOR;
  t.lower[24] = mVU_FMEQ;
  t.lower[26] = mVU_FMAND;
  t.lower[27] = mVU_FMOR;
  t.lower[28] = mVU_FCGET;
  t.lower[32] = mVU_B;
  t.lower[33] = mVU_BAL;
  t.lower[36] = mVU_JR;
  t.lower[37] = mVU_JALR;
  t.lower[40] = mVU_IBEQ;
  t.lower[41] = mVU_IBNE;
  t.lower[44] = mVU_IBLTZ;
  t.lower[45] = mVU_IBGTZ;
  t.lower[46] = mVU_IBLEZ;
  t.lower[47] = mVU_IBGEZ;
  t.lower[8] = mVU_IADDIU;
  t.lower[9] = mVU_ISUBIU;
  t.lower[64] = mVUdispatchLowerOP;
  t.lowerOp[48] = mVU_IADD;
  t.lowerOp[49] = mVU_ISUB;
  t.lowerOp[50] = mVU_IADDI;
  t.lowerOp[52] = mVU_IAND;
  t.lowerOp[53] = mVU_IOR;
  t.t3_00[12] = mVU_MOVE;
  t.t3_01[12] = mVU_MR32;
  t.t3_00[15] = mVU_MTIR;
  t.t3_01[15] = mVU_MFIR;
  t.lowerOp[60] = mVUdispatchT3_00;
  t.lowerOp[61] = mVUdispatchT3_01;
  t.lowerOp[62] = mVUdispatchT3_10;
  t.lowerOp[63] = mVUdispatchT3_11;

  const mVUopEmitter upper[48] = {
      mVU_ADDx,  mVU_ADDy,  mVU_ADDz,  mVU_ADDw,  mVU_SUBx,  mVU_SUBy,  mVU_SUBz,  mVU_SUBw,
      mVU_MADDx, mVU_MADDy, mVU_MADDz, mVU_MADDw, mVU_MSUBx, mVU_MSUBy, mVU_MSUBz, mVU_MSUBw,
      mVU_MAXx,  mVU_MAXy,  mVU_MAXz,  mVU_MAXw,  mVU_MINIx, mVU_MINIy, mVU_MINIz, mVU_MINIw,
      mVU_MULx,  mVU_MULy,  mVU_MULz,  mVU_MULw,  mVU_MULq,  mVU_MAXi,  mVU_MULi,  mVU_MINIi,
      mVU_ADDq,  mVU_MADDq, mVU_ADDi,  mVU_MADDi, mVU_SUBq,  mVU_MSUBq, mVU_SUBi,  mVU_MSUBi,
      mVU_ADD,   mVU_MADD,  mVU_MUL,   mVU_MAX,   mVU_SUB,   mVU_MSUB,  mVU_OPMSUB, mVU_MINI};
  for (int i = 0; i < 48; ++i) t.upper[i] = upper[i];
  t.upper[60] = mVUdispatchFD_00;
  t.upper[61] = mVUdispatchFD_01;
  t.upper[62] = mVUdispatchFD_10;
  t.upper[63] = mVUdispatchFD_11;

  // Indexes 0-11 of the four FD sub-tables, one row per index.
  const mVUopEmitter fd[12][4] = {
      {mVU_ADDAx, mVU_ADDAy, mVU_ADDAz, mVU_ADDAw},
      {mVU_SUBAx, mVU_SUBAy, mVU_SUBAz, mVU_SUBAw},
      {mVU_MADDAx, mVU_MADDAy, mVU_MADDAz, mVU_MADDAw},
      {mVU_MSUBAx, mVU_MSUBAy, mVU_MSUBAz, mVU_MSUBAw},
      {mVU_ITOF0, mVU_ITOF4, mVU_ITOF12, mVU_ITOF15},
      {mVU_FTOI0, mVU_FTOI4, mVU_FTOI12, mVU_FTOI15},
      {mVU_MULAx, mVU_MULAy, mVU_MULAz, mVU_MULAw},
      {mVU_MULAq, mVU_ABS, mVU_MULAi, mVU_CLIP},
      {mVU_ADDAq, mVU_MADDAq, mVU_ADDAi, mVU_MADDAi},
      {mVU_SUBAq, mVU_MSUBAq, mVU_SUBAi, mVU_MSUBAi},
      {mVU_ADDA, mVU_MADDA, mVU_MULA, mVU_Unknown},
      {mVU_SUBA, mVU_MSUBA, mVU_OPMULA, mVU_NOP},
  };
  for (int i = 0; i < 12; ++i) {
    t.fd00[i] = fd[i][0];
    t.fd01[i] = fd[i][1];
    t.fd10[i] = fd[i][2];
    t.fd11[i] = fd[i][3];
  }
  return t;
}

}  // namespace

constinit const mVUopTableSet mVUopTable = BuildTable();

void mVU_Unknown(microVU& mVU, int pass) {
  if (mVU.code == kLowerSlotNop) return;
  const u32 pairIndex = mVU.compile.wordIndex / 2;
  if (pass == kPassAnalyse) {
    mVU.compile.pairInfo[pairIndex].illegalOp = true;
  } else if (pass == kPassEmit) {
    logError("microVU%d: Unknown Micro VU opcode called (%x) [%04x]\n", mVU.index, mVU.code,
             pairIndex * 8);
  }
}
