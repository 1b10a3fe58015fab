// Emitters of the random-number register, the waits for Q and P and the
// VIF register reads.
#pragma once

struct microVU;

void mVU_RINIT(microVU& mVU, int pass);
void mVU_RXOR(microVU& mVU, int pass);
void mVU_RGET(microVU& mVU, int pass);
void mVU_RNEXT(microVU& mVU, int pass);
void mVU_WAITQ(microVU& mVU, int pass);
void mVU_WAITP(microVU& mVU, int pass);
void mVU_XTOP(microVU& mVU, int pass);
void mVU_XITOP(microVU& mVU, int pass);
