/*
 * Switches the calling thread's MXCSR between host and VU settings; enterVuMxcsr records the
 * host's value in the thread state, where HostCallMxcsrScope finds it for calls out.
 */
#include "vu/fp_mode.h"

#include <xmmintrin.h>

#include "vu/vu_settings.h"
#include "vu/vu_thread_state.h"

u32 readMxcsr() { return _mm_getcsr(); }
void writeMxcsr(u32 value) { _mm_setcsr(value); }

void enterVuMxcsr(u32& saved) {
  saved = readMxcsr();
  vuThread().hostMxcsr = saved;
  writeMxcsr(kVuMxcsr);
}

void restoreHostMxcsr(u32 saved) { writeMxcsr(saved); }

void storeHostMxcsr(u32 value) { vuThread().hostMxcsr = value; }

HostCallMxcsrScope::HostCallMxcsrScope() : saved_(readMxcsr()) { writeMxcsr(vuThread().hostMxcsr); }
