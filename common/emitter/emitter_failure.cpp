/*
 * Passes a broken emitter invariant to the assertion handler, then ends the process, so the caller
 * never regains control.
 */
#include "common/emitter/emitter_failure.h"

#include "common/assertion.h"
#include "common/assertion_platform.h"

namespace x86Emitter {

void EmitterInvariantFailed(const char* file, int line, const char* function, const char* message) {
  reportAssertionFailure(file, line, function, message);
  terminateProcessNow(kAssertionAbortExitCode);
}

}  // namespace x86Emitter
