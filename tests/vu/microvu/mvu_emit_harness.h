// Runs what the recompiler's emitters write: a routine in the code cache,
// entered through a pointer of generated code's convention, with the
// recompiler's register conventions around the emitted body (rbx the base
// address, xmm15 Q/P, r12d-r15d the status instances), all loaded from and
// stored back to a static record. The unit records here are static too, as
// generated code addresses them absolutely.
#pragma once

#include <functional>
#include <vector>

#include "common/emitter/x86_emitter.h"
#include "common/types.h"
#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_register_alloc.h"

namespace mvutest {

// What the routine loads before its body and stores after it.
struct alignas(16) RoutineIo {
  u32 pq[4];      // xmm15
  u32 status[4];  // r12d-r15d
};
extern RoutineIo io;

// A test's unit record (VU0 or VU1), cleared, with a new allocator; the
// compile position is pair 0 with a cleared analysis record.
microVU& freshUnit(int index);

struct Emitted {
  const u8* entry;
  const u8* bodyStart;  // the body's bytes, without the routine's frame
  const u8* bodyEnd;
  size_t BodySize() const { return static_cast<size_t>(bodyEnd - bodyStart); }
};

// Emits a routine around `body` (VEX encodings when avx). The unit's
// allocator is reset inside, with the base address set, before the body.
Emitted emitRoutine(microVU& unit, bool avx, const std::function<void()>& body);
// Runs it under the VU floating-point mode.
void run(const Emitted& routine);
// Both at once.
inline void emitAndRun(microVU& unit, bool avx, const std::function<void()>& body) {
  run(emitRoutine(unit, avx, body));
}

// The encodings the host can run: legacy SSE, and VEX when it has AVX.
const std::vector<bool>& encodings();
const char* encodingName(bool avx);

// A place for test data within reach of generated code.
struct alignas(16) Scratch {
  u32 words[64];
};
extern Scratch scratch;

}  // namespace mvutest
