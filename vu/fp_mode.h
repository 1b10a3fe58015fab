// Floating-point mode around VU code. VU code runs with MXCSR 0xFFC0; each
// run export saves the host's MXCSR on entry and restores it on return, and
// every call out to the host runs with the host's MXCSR again.
#pragma once

#include "common/types.h"

u32 readMxcsr();
void writeMxcsr(u32 value);

// Stores the current MXCSR into `saved` and into the thread's hostMxcsr, then
// loads the VU setting.
void enterVuMxcsr(u32& saved);
void restoreHostMxcsr(u32 saved);
// Sets the thread's hostMxcsr.
void storeHostMxcsr(u32 value);

// Scope of a run export: VU mode inside, the host's MXCSR restored on every
// way out.
class VuMxcsrScope {
 public:
  VuMxcsrScope() { enterVuMxcsr(saved_); }
  ~VuMxcsrScope() { restoreHostMxcsr(saved_); }
  VuMxcsrScope(const VuMxcsrScope&) = delete;
  VuMxcsrScope& operator=(const VuMxcsrScope&) = delete;

 private:
  u32 saved_ = 0;
};

// Scope of a call out to the host: the thread's hostMxcsr inside, the MXCSR
// in force before restored afterwards.
class HostCallMxcsrScope {
 public:
  HostCallMxcsrScope();
  ~HostCallMxcsrScope() { writeMxcsr(saved_); }
  HostCallMxcsrScope(const HostCallMxcsrScope&) = delete;
  HostCallMxcsrScope& operator=(const HostCallMxcsrScope&) = delete;

 private:
  u32 saved_;
};
