// The emitters of the upper (FMAC unit) instructions, one per mnemonic:
// mVU_ADD, mVU_MADDAx, mVU_FTOI12 ... Most forward to the generic FMAC
// emitters with the operand form, the operation and the operand clamps of
// their instruction; ABS, OPMULA, OPMSUB and CLIP do their own work.
#pragma once

#include "vu/microvu/mvu_pass.h"
#include "vu/vu_instruction_set.h"

struct microVU;

#define MVU_DECLARE_UPPER_EMITTER(m) void mVU_##m(microVU& mVU, mVUpass pass);
VU_UPPER_MNEMONICS(MVU_DECLARE_UPPER_EMITTER)
#undef MVU_DECLARE_UPPER_EMITTER

// The upper NOP: nothing in any pass.
void mVU_NOP(microVU& mVU, mVUpass pass);
