// Broken invariants of the emitter: code that cannot be encoded as asked.
// The failure goes to the bridge's assertion handler, and the process ends
// even when the handler returns (Ignore, or Retry after a debugger): the
// emitter never goes on to write wrong or truncated code.
#pragma once

namespace x86Emitter {

[[noreturn]] void EmitterInvariantFailed(const char* file, int line, const char* function, const char* message);

}  // namespace x86Emitter
