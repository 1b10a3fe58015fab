// How interpreter code reaches the two unit records: VU0's through the
// calling thread's state (set up on first use), VU1's directly.
#pragma once

#include "common/types.h"
#include "vu/vu_context.h"
#include "vu/vu_thread_state.h"

inline VUContext& interpVu0() { return vu0Context(); }
inline VUContext& interpVu1() { return vu1Regs; }

// Byte-address masks of the micro memories.
constexpr u32 kVu0MicroMask = 0xFFF;
constexpr u32 kVu1MicroMask = 0x3FFF;

inline u32 microMask(const VUContext& vu) { return vu.index == 0 ? kVu0MicroMask : kVu1MicroMask; }
