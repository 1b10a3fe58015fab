// The bridge's per-thread variables. A thread's block is filled the first
// time the thread touches it (threads that existed before the library was
// loaded included): the saved host MXCSR starts as the thread's MXCSR then.
#pragma once

#include "common/types.h"
#include "vu/vu_context.h"

struct VuThreadState {
  u32 fbrstShadow = 0;        // FBRST as set by the host on this thread
  u32 pendingInterrupts = 0;  // bit n: interrupt n raised (6 VU0, 7 VU1)
  VUContext* vu0 = &vu0Regs;  // every thread designates the one VU0 record
  u32 hostMxcsr = 0;          // host MXCSR saved on entry to VU code

  VuThreadState();
};

// The calling thread's block.
VuThreadState& vuThread();

// VU0's record as the calling thread designates it.
inline VUContext& vu0Context() { return *vuThread().vu0; }

// Pending interrupts of the calling thread. They never reach the host: the
// bridge drops bit 6 after each VU0 call and never takes bit 7.
void intcRaise(u32 n);
u32 intcTakePending(u32 mask);
