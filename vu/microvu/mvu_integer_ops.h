// Emitters of the lower instructions that work on registers only: the
// integer ALU and the register moves.
#pragma once

struct microVU;

void mVU_IADD(microVU& mVU, int pass);
void mVU_ISUB(microVU& mVU, int pass);
void mVU_IAND(microVU& mVU, int pass);
void mVU_IOR(microVU& mVU, int pass);
void mVU_IADDI(microVU& mVU, int pass);
void mVU_IADDIU(microVU& mVU, int pass);
void mVU_ISUBIU(microVU& mVU, int pass);
void mVU_MOVE(microVU& mVU, int pass);
void mVU_MR32(microVU& mVU, int pass);
void mVU_MFIR(microVU& mVU, int pass);
void mVU_MTIR(microVU& mVU, int pass);
void mVU_MFP(microVU& mVU, int pass);
