// Emitters of the divide unit (DIV, SQRT, RSQRT: result in Q) and of the
// elementary-function unit (VU1 only: result in P).
//
// Q and P live in xmm15: lanes 0 and 1 are the two Q instances, lanes 2 and
// 3 the two P instances; a result goes to the instance the pair writes. The
// divide unit's flags go to microVU::divFlagWord in the internal status
// layout (0, I|IS or D|DS), merged into the status flag when they are due.
// On VU0 the EFU instructions are no-operations.
#pragma once

struct microVU;

void mVU_DIV(microVU& mVU, int pass);
void mVU_SQRT(microVU& mVU, int pass);
void mVU_RSQRT(microVU& mVU, int pass);

void mVU_ESADD(microVU& mVU, int pass);
void mVU_ERSADD(microVU& mVU, int pass);
void mVU_ELENG(microVU& mVU, int pass);
void mVU_ERLENG(microVU& mVU, int pass);
void mVU_ESUM(microVU& mVU, int pass);
void mVU_ERCPR(microVU& mVU, int pass);
void mVU_ESQRT(microVU& mVU, int pass);
void mVU_ERSQRT(microVU& mVU, int pass);
void mVU_ESIN(microVU& mVU, int pass);
void mVU_EATAN(microVU& mVU, int pass);
void mVU_EATANxy(microVU& mVU, int pass);
void mVU_EATANxz(microVU& mVU, int pass);
void mVU_EEXP(microVU& mVU, int pass);

// The divide-flag words.
constexpr unsigned kDivFlagInvalid = 0x1040000;     // I and IS
constexpr unsigned kDivFlagDivideZero = 0x2080000;  // D and DS
