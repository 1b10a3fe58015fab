// Shared helpers of the emitter tests: emitting into a scratch buffer under a
// chosen encoding and base address, and hex text of what was written.
#pragma once

#include <cstdio>
#include <string>

#include "common/emitter/x86_emitter.h"
#include "common/types.h"

namespace emitter_test {

// Sets the emitter's per-thread state and the AVX switch for one emission
// and puts the previous values back afterwards.
class EmitScope {
 public:
  EmitScope(u8* buffer, bool avx, const void* base)
      : savedPtr_(x86Emitter::GetEmitPtr()),
        savedBase_(x86Emitter::GetBaseAddress()),
        savedAvx_(x86Emitter::UseAvx),
        start_(buffer) {
    x86Emitter::SetEmitPtr(buffer);
    x86Emitter::SetBaseAddress(base);
    x86Emitter::UseAvx = avx;
  }
  ~EmitScope() {
    x86Emitter::SetEmitPtr(savedPtr_);
    x86Emitter::SetBaseAddress(savedBase_);
    x86Emitter::UseAvx = savedAvx_;
  }
  EmitScope(const EmitScope&) = delete;
  EmitScope& operator=(const EmitScope&) = delete;

  const u8* Start() const { return start_; }
  size_t Written() const { return static_cast<size_t>(x86Emitter::GetEmitPtr() - start_); }

 private:
  u8* savedPtr_;
  const u8* savedBase_;
  bool savedAvx_;
  u8* start_;
};

inline std::string Hex(const u8* bytes, size_t count) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(two, sizeof(two), "%02X", bytes[i]);
    out += two;
  }
  return out;
}

// "48 89 C8" -> "4889C8", so expectations can be written as the manuals
// print them.
inline std::string Packed(const char* spaced) {
  std::string out;
  for (const char* p = spaced; *p; ++p) {
    if (*p != ' ') out += *p;
  }
  return out;
}

// Pointer from a plain address (only compared and encoded, never read).
inline const void* AddressAsPointer(u64 address) { return reinterpret_cast<const void*>(address); }

}  // namespace emitter_test
