// XGKICK on the recompiler. Generated VU1 code never copies GS packets
// itself: it records the kick and calls one of the two run-time helpers
// (mVUxgkickAdvance, mVUxgkickAll, declared with the vocabulary), which hand
// the bytes to the GS packet delivery.
//
// Timed kicks (the xgkick_timed option) advance 8 bytes per VU1 cycle: the
// block compiler emits a kick step with flush false after every VU1 pair
// whose kickCredit is nonzero, and a program end emits one with the credit
// set to 99 and flush true. Untimed kicks deliver the whole chain at the
// pair marked kickHere: the XGKICK emitter does it when that pair is itself
// an XGKICK, the block compiler after the pair's own code otherwise, and a
// program end when a kick is still pending.
#pragma once

#include "common/types.h"
#include "vu/microvu/mvu_pass.h"

struct microVU;

// The XGKICK emitter (VU1; nothing on VU0).
void mVU_XGKICK(microVU& mVU, mVUpass pass);

// The kick step of the current pair, crediting its kickCredit cycles.
void mVUemitKickStep(microVU& mVU, bool flush);
// The whole-chain delivery of the VI value the last untimed XGKICK stored.
void mVUemitWholeKick(microVU& mVU);
