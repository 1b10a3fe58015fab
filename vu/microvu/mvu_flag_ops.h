// Emitters of the lower instructions that read or set the status, MAC and
// clip flags. Each reads the flag instance that the block compiler's flag
// pass chose for its pair (the value the pipeline shows at the pair's
// cycle) and writes the instance it chose for a write.
//
// The status instances are kept in an internal layout (per-component zero
// and sign bits, U/O/I/D in bits 16-19, their sticky twins in bits 22-25);
// the readers convert to the VU's 12-bit status layout or translate their
// immediate into the internal one.
#pragma once

#include "vu/microvu/mvu_pass.h"

struct microVU;

void mVU_FSAND(microVU& mVU, mVUpass pass);
void mVU_FSEQ(microVU& mVU, mVUpass pass);
void mVU_FSOR(microVU& mVU, mVUpass pass);
void mVU_FSSET(microVU& mVU, mVUpass pass);
void mVU_FMAND(microVU& mVU, mVUpass pass);
void mVU_FMEQ(microVU& mVU, mVUpass pass);
void mVU_FMOR(microVU& mVU, mVUpass pass);
void mVU_FCAND(microVU& mVU, mVUpass pass);
void mVU_FCEQ(microVU& mVU, mVUpass pass);
void mVU_FCOR(microVU& mVU, mVUpass pass);
void mVU_FCSET(microVU& mVU, mVUpass pass);
void mVU_FCGET(microVU& mVU, mVUpass pass);
