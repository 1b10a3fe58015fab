// Emitters of the divide unit (DIV, SQRT, RSQRT: result in Q) and of the
// elementary-function unit (VU1 only: result in P).
//
// Q and P live in xmm15: lanes 0 and 1 are the two Q instances, lanes 2 and
// 3 the two P instances; a result goes to the instance the pair writes. The
// divide unit's flags go to microVU::divFlagWord in the internal status
// layout (0, I|IS or D|DS), merged into the status flag when they are due.
// On VU0 the EFU instructions are no-operations.
#pragma once

#include "vu/microvu/mvu_pass.h"

struct microVU;

void mVU_DIV(microVU& mVU, mVUpass pass);
void mVU_SQRT(microVU& mVU, mVUpass pass);
void mVU_RSQRT(microVU& mVU, mVUpass pass);

void mVU_ESADD(microVU& mVU, mVUpass pass);
void mVU_ERSADD(microVU& mVU, mVUpass pass);
void mVU_ELENG(microVU& mVU, mVUpass pass);
void mVU_ERLENG(microVU& mVU, mVUpass pass);
void mVU_ESUM(microVU& mVU, mVUpass pass);
void mVU_ERCPR(microVU& mVU, mVUpass pass);
void mVU_ESQRT(microVU& mVU, mVUpass pass);
void mVU_ERSQRT(microVU& mVU, mVUpass pass);
void mVU_ESIN(microVU& mVU, mVUpass pass);
void mVU_EATAN(microVU& mVU, mVUpass pass);
void mVU_EATANxy(microVU& mVU, mVUpass pass);
void mVU_EATANxz(microVU& mVU, mVUpass pass);
void mVU_EEXP(microVU& mVU, mVUpass pass);

// The divide-flag words.
constexpr unsigned kDivFlagInvalid = 0x1040000;     // I and IS
constexpr unsigned kDivFlagDivideZero = 0x2080000;  // D and DS
