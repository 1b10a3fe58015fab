// Analysis of an upper instruction's register use in the pipeline model: the
// stall until the components it reads are ready, and the components it
// writes with their latency of 4 cycles.
#pragma once

#include "common/types.h"

struct microVU;

// Operand forms of the FMAC instructions: 1 VF[ft], 2 a broadcast component
// of VF[ft], 3 I, 4 Q.
enum mVUoperandForm : int { kFormVector = 1, kFormBroadcast = 2, kFormI = 3, kFormQ = 4 };

// Forms 1-4 mark the pair's status update; accDest means ACC is written
// instead of fd; noFlagUpdate (MAX, MINI) clears the mark again.
void mVUanalyzeUpperOp(microVU& mVU, int form, bool accDest, bool noFlagUpdate);

// One read of the components in `lanes` of VF[reg] into upVfIn[slot]
// (nothing for VF0), and one write of them into VF[reg] (nothing for VF0).
void mVUanalyzeUpperRead(microVU& mVU, int slot, s32 reg, s32 lanes);
void mVUanalyzeUpperWrite(microVU& mVU, s32 reg, s32 lanes);
