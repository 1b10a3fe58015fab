#include "vu/microvu/mvu_ee_recompiler.h"

#include "vu/microvu/mvu_checks.h"

namespace {

// Constant-initialised: registrations at load may run before anything here.
mVUeeRecompiler registered;

}  // namespace

void mVUregisterEeRecompiler(const mVUeeRecompiler& calls) { registered = calls; }

const mVUeeRecompiler& mVUeeRecompilerCalls() {
  MVU_CHECK(registered.allocVFtoXMMreg != nullptr && registered.allocX86reg != nullptr,
            "no EE recompiler registered for the COP2 macro mode");
  return registered;
}
