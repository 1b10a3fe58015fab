// Emitters of the loads and stores between the registers and the unit's data
// memory (VU0's register window onto VU1 included).
#pragma once

struct microVU;

void mVU_LQ(microVU& mVU, int pass);
void mVU_LQI(microVU& mVU, int pass);
void mVU_LQD(microVU& mVU, int pass);
void mVU_SQ(microVU& mVU, int pass);
void mVU_SQI(microVU& mVU, int pass);
void mVU_SQD(microVU& mVU, int pass);
void mVU_ILW(microVU& mVU, int pass);
void mVU_ILWR(microVU& mVU, int pass);
void mVU_ISW(microVU& mVU, int pass);
void mVU_ISWR(microVU& mVU, int pass);
