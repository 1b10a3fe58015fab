// Emitters of the random-number register, the waits for Q and P and the
// VIF register reads.
#pragma once

#include "vu/microvu/mvu_pass.h"

struct microVU;

void mVU_RINIT(microVU& mVU, mVUpass pass);
void mVU_RXOR(microVU& mVU, mVUpass pass);
void mVU_RGET(microVU& mVU, mVUpass pass);
void mVU_RNEXT(microVU& mVU, mVUpass pass);
void mVU_WAITQ(microVU& mVU, mVUpass pass);
void mVU_WAITP(microVU& mVU, mVUpass pass);
void mVU_XTOP(microVU& mVU, mVUpass pass);
void mVU_XITOP(microVU& mVU, mVUpass pass);
