// Leaving generated code: the part of the unit's state that generated code
// keeps in host registers and in the unit's record (Q and P in xmm15, the
// status instances in r12d-r15d, the MAC and clip instances, cached VF and
// VI values) goes back into the unit's context with the PC to resume at.
#pragma once

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"

enum mVUendType : int {
  kEndResumable = 0,      // budget or M-bit stop: the program resumes later
  kEndProgram = 1,        // E bit, or a T stop taken at run time
  kEndProgramNoJump = 2,  // as 1, but the caller stores TPC and jumps
  kEndResumableNoJump = 3,
};

// The regular end. TPC is the byte address of the compile position's pair.
// The working state is left as found.
void mVUemitProgramEnd(microVU& mVU, const mVUflagTimeline& timeline, int type);
// The end of a T stop (type 1 or 2): registers are written back and kept.
void mVUemitTbitProgramEnd(microVU& mVU, const mVUflagTimeline& timeline, int type);

// Brings the flag instances and Q/P into the order every block expects at
// its start (for a successor that needs the instances exactly), after
// flushing and releasing the allocator's registers.
void mVUprepareBranch(microVU& mVU, const mVUflagTimeline& timeline);
// The timeline of the instances as mVUprepareBranch leaves them, for an end
// emitted behind it: slot k of every kind it reorders holds what the block
// shows k cycles after its last pair, the latest value in slot 3.
mVUflagTimeline mVUpreparedTimeline(const microVU& mVU, const mVUflagTimeline& timeline);
