/*
 * Writes minimal programs into micro memory and emits small host routines into an executable area
 * of their own.
 */
#include "run_support.h"

#include <cstring>

#include "common/emitter/x86_emitter.h"
#include "vu/code_cache.h"

namespace mvutest {

void writeNopProgram(u8* micro, u32 byteAddress, u32 pairs) {
  for (u32 i = 0; i < pairs; ++i) {
    // The E bit sits one pair before the last, which is its delay slot: pair 2 of 4. Fewer than
    // two pairs get no E bit.
    const u32 upper = i + 2 == pairs ? (kUpperNop | kEbit) : kUpperNop;
    std::memcpy(micro + byteAddress + 8 * i, &kLowerNop, 4);
    std::memcpy(micro + byteAddress + 8 * i + 4, &upper, 4);
  }
}

u8* emitHarness(const std::function<void()>& emit) {
  constexpr size_t kAreaBytes = 1 << 16;
  static u8* const area = static_cast<u8*>(allocateExecutableRegion(kAreaBytes).base);
  static size_t used = 0;
  u8* const savedPtr = x86Emitter::GetEmitPtr();
  const u8* const savedBase = x86Emitter::GetBaseAddress();
  u8* const start = area + used;
  x86Emitter::SetEmitPtr(start);
  x86Emitter::SetBaseAddress(nullptr);
  emit();
  // Rounded up so the next routine starts on a 64-byte step: 70 becomes 128.
  used = static_cast<size_t>(x86Emitter::GetEmitPtr() - area + 63) & ~size_t{63};
  x86Emitter::SetEmitPtr(savedPtr);
  x86Emitter::SetBaseAddress(savedBase);
  return start;
}

}  // namespace mvutest
