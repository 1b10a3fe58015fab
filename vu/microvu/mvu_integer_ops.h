// Emitters of the lower instructions that work on registers only: the
// integer ALU and the register moves.
#pragma once

#include "vu/microvu/mvu_pass.h"

struct microVU;

void mVU_IADD(microVU& mVU, mVUpass pass);
void mVU_ISUB(microVU& mVU, mVUpass pass);
void mVU_IAND(microVU& mVU, mVUpass pass);
void mVU_IOR(microVU& mVU, mVUpass pass);
void mVU_IADDI(microVU& mVU, mVUpass pass);
void mVU_IADDIU(microVU& mVU, mVUpass pass);
void mVU_ISUBIU(microVU& mVU, mVUpass pass);
void mVU_MOVE(microVU& mVU, mVUpass pass);
void mVU_MR32(microVU& mVU, mVUpass pass);
void mVU_MFIR(microVU& mVU, mVUpass pass);
void mVU_MTIR(microVU& mVU, mVUpass pass);
void mVU_MFP(microVU& mVU, mVUpass pass);
