// Running compiled code in tests: NOP programs that the block compiler
// translates, and a small executable area for harness routines.
#pragma once

#include <functional>

#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"

namespace mvutest {

constexpr u32 kUpperNop = 0x000002FF;
constexpr u32 kLowerNop = 0x8000033C;
constexpr u32 kEbit = 1u << 30;

// Writes `pairs` NOP pairs into a unit's micro memory from byteAddress on,
// the E bit on the last but one, so the program runs exactly `pairs` cycles
// and stops at byteAddress + 8 * pairs (pairs >= 2).
void writeNopProgram(u8* micro, u32 byteAddress, u32 pairs);

// Emits code into an executable area owned by the tests (the emitter's
// thread state is restored afterwards) and returns its start.
u8* emitHarness(const std::function<void()>& emit);

}  // namespace mvutest
