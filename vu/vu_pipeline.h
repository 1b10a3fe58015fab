// Pipeline stall model of the interpreter: FMAC results (4 cycles), FDIV
// (Q), EFU (P) and integer loads. Before a pair, the tests move the unit's
// cycle over a stall; retirement commits what is due; after the pair, the
// issue operations record the new work.
#pragma once

#include "common/types.h"
#include "vu/vu_context.h"
#include "vu/vu_register_usage.h"

constexpr u32 kFmacLatency = 4;

// Stalls until every pending FMAC write of `mask` components of VF[reg] is
// complete.
void fmacStallOnRead(VUContext& vu, u32 reg, u32 mask);
void pipeTestUpper(VUContext& vu, const VURegisterUsage& upper);
void pipeTestLower(VUContext& vu, const VURegisterUsage& lower);

// Commits every due entry; on VU1 then advances a running XGKICK transfer.
void pipeRetire(VUContext& vu);
// The same without the XGKICK step (used after an XGKICK flush).
void pipeRetireEntries(VUContext& vu);

void fmacClaimEntry(VUContext& vu);
void pipeIssueUpper(VUContext& vu, const VURegisterUsage& upper);
void pipeIssueLower(VUContext& vu, const VURegisterUsage& lower);

// End of a program: commits everything in flight and moves the cycle to the
// end of the work that was still pending.
void pipeDrainAll(VUContext& vu);
// pipeDrainAll at a program's end or stop, adding the cycles it waited to
// `endWaitCycles`.
void pipeDrainAtProgramEnd(VUContext& vu);
