#include "vu/vu_thread_state.h"

#include "vu/fp_mode.h"

VuThreadState::VuThreadState() : hostMxcsr(readMxcsr()) {}

VuThreadState& vuThread() {
  // Constructed on the thread's first use, so threads that existed before
  // the library was loaded are covered as well.
  thread_local VuThreadState state;
  return state;
}

void intcRaise(u32 n) { vuThread().pendingInterrupts |= 1u << (n & 31); }

u32 intcTakePending(u32 mask) {
  VuThreadState& t = vuThread();
  const u32 taken = t.pendingInterrupts & mask;
  t.pendingInterrupts &= ~mask;
  return taken;
}
