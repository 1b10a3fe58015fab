// Compiled (not run) by the tests: generated code may call only functions of
// its own convention, noexcept and not variadic. Each REFUSE_* variant must
// fail to compile at the marked call; without one the file compiles.
#include "common/emitter/jumps_calls.h"
#include <type_traits>

#include "vu/microvu/microvu_vocabulary.h"

using namespace x86Emitter;

u64 hostConvention(u64 a, u64) noexcept { return a; }
ZORVU_HOSTCALL u64 generatedConvention(u64 a, u64) noexcept { return a; }
ZORVU_HOSTCALL u64 mayThrow(u64 a, u64) { return a; }
ZORVU_HOSTCALL u64 variadic(u64 a, ...) noexcept { return a; }

// The entry points that generated code calls have the convention's type.
static_assert(std::is_same_v<decltype(&mVUxgkickAll), HostFunction<void, u32>>);
static_assert(std::is_same_v<decltype(&mVUenterProgramVU1), HostFunction<u8*, u32, u32>>);

void emitCalls() {
  EmitCallWithRegArgs64(generatedConvention, rcx, rdx);
  EmitCallWithImmArgs(mVUxgkickAll, 0, NoRegister);
#if defined(REFUSE_HOST_CONVENTION)
  EmitCallWithRegArgs64(hostConvention, rcx, rdx);  // refused
#elif defined(REFUSE_THROWING)
  EmitCallWithRegArgs64(mayThrow, rcx, rdx);  // refused
#elif defined(REFUSE_VARIADIC)
  EmitCallWithRegArgs64(variadic, rcx, rdx);  // refused
#endif
}
