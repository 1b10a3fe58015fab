// Emitters of the ten control-transfer instructions of the lower slot: B,
// BAL, the six IB branches, JR and JALR. None of them emits the jump itself:
// they record the branch kind, so that the block compiler ends the block
// after the delay slot, and emit code that leaves the condition value or the
// target in the unit's run-time words and writes the link of BAL and JALR.
// A branch met in another branch's delay slot routes its destinations
// through slotTarget, slotTarget2 and slotTarget3.
#pragma once

#include "vu/microvu/mvu_pass.h"

struct microVU;

void mVU_B(microVU& mVU, mVUpass pass);
void mVU_BAL(microVU& mVU, mVUpass pass);
void mVU_IBEQ(microVU& mVU, mVUpass pass);
void mVU_IBGEZ(microVU& mVU, mVUpass pass);
void mVU_IBGTZ(microVU& mVU, mVUpass pass);
void mVU_IBLEZ(microVU& mVU, mVUpass pass);
void mVU_IBLTZ(microVU& mVU, mVUpass pass);
void mVU_IBNE(microVU& mVU, mVUpass pass);
void mVU_JR(microVU& mVU, mVUpass pass);
void mVU_JALR(microVU& mVU, mVUpass pass);

// Emission of a conditional branch that has a branch in its delay slot or
// sits in one, word index at its lower word: the condition value is in the
// low 16 bits of eax, and the branch is taken when comparing them with 0
// meets the host condition cc. Stores where the branch actually continues.
void mVUemitSlotBranchTarget(microVU& mVU, int cc);

// Names of the branch kinds for messages, by kind & 15.
extern const char mVUbranchNames[16][8];
