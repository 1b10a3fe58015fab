// Saving and restoring, around a call from generated code into the host, the
// caller-saved registers that the allocator still holds after
// flushCallerSavedRegs: general registers that hold a VI value or are in use
// (pushed), and xmm0-xmm5 that hold a VF value (stored below the 32-byte
// shadow area). The stack stays 16-byte aligned at the call.
#pragma once

struct microVU;

// A temporary in use in xmm0-xmm5 would not be saved and the call could
// change it: that is a broken invariant, reported through the assertion
// handler and never emitted.
void mVUpushLiveRegs(microVU& mVU);
// The reverse of mVUpushLiveRegs for the same allocator state.
void mVUpopLiveRegs(microVU& mVU);
