// Emitters of the loads and stores between the registers and the unit's data
// memory (VU0's register window onto VU1 included).
#pragma once

#include "vu/microvu/mvu_pass.h"

struct microVU;

void mVU_LQ(microVU& mVU, mVUpass pass);
void mVU_LQI(microVU& mVU, mVUpass pass);
void mVU_LQD(microVU& mVU, mVUpass pass);
void mVU_SQ(microVU& mVU, mVUpass pass);
void mVU_SQI(microVU& mVU, mVUpass pass);
void mVU_SQD(microVU& mVU, mVUpass pass);
void mVU_ILW(microVU& mVU, mVUpass pass);
void mVU_ILWR(microVU& mVU, mVUpass pass);
void mVU_ISW(microVU& mVU, mVUpass pass);
void mVU_ISWR(microVU& mVU, mVUpass pass);
