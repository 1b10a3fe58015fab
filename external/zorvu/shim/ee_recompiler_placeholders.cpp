/*
 * Defines the EE recompiler entry points through one macro, so that each ends in Unreachable with
 * its own name. During static initialisation two of them are handed to the register allocator's
 * registry, which makes its macro-mode calls end here as well.
 */
#include "external/zorvu/shim/ee_recompiler_placeholders.h"

#include <cstdlib>

#include "common/assertion.h"
#include "vu/microvu/mvu_ee_recompiler.h"

namespace eeRec {

void Unreachable(const char* name) {
  // The file and line are the ones the users of this library know these
  // reports by.
  reportAssertionFailure("external/zorvu/shim/ZorvuEeRecStubs", 15, "Unreachable", name);
  // Returning from a noreturn function is undefined behaviour, so the abort has to stay the last
  // step.
  std::abort();
}

// The argument is both defined and turned into text, so a qualified name is reported in full, as
// in "BaseVUmicroCPU::ExecuteBlockJIT". The noreturn attribute comes from the header's
// declarations.
#define EE_REC_PLACEHOLDER(function) \
  void function(...) { Unreachable(#function); }

EE_REC_PLACEHOLDER(BaseVUmicroCPU::ExecuteBlockJIT)
EE_REC_PLACEHOLDER(R5900::Dynarec::recDoBranchImm)
EE_REC_PLACEHOLDER(TrySwapDelaySlot)
EE_REC_PLACEHOLDER(VCALLMS)
EE_REC_PLACEHOLDER(VCALLMSR)
EE_REC_PLACEHOLDER(_allocGPRtoXMMreg)
EE_REC_PLACEHOLDER(_allocIfUsedGPRtoX86)
EE_REC_PLACEHOLDER(_allocIfUsedGPRtoXMM)
EE_REC_PLACEHOLDER(_allocIfUsedVItoX86)
EE_REC_PLACEHOLDER(_allocTempXMMreg)
EE_REC_PLACEHOLDER(_allocVFtoXMMreg)
EE_REC_PLACEHOLDER(_allocX86reg)
EE_REC_PLACEHOLDER(_checkXMMreg)
EE_REC_PLACEHOLDER(_deleteEEreg128)
EE_REC_PLACEHOLDER(_eeFlushAllDirty)
EE_REC_PLACEHOLDER(_eeMoveGPRtoM)
EE_REC_PLACEHOLDER(_eeMoveGPRtoR)
EE_REC_PLACEHOLDER(_freeX86reg)
EE_REC_PLACEHOLDER(_freeX86regWithoutWriteback)
EE_REC_PLACEHOLDER(_freeXMMreg)
EE_REC_PLACEHOLDER(_freeXMMregWithoutWriteback)
EE_REC_PLACEHOLDER(_hasX86reg)
EE_REC_PLACEHOLDER(_reallocateXMMreg)
EE_REC_PLACEHOLDER(_vu0FinishMicro)
EE_REC_PLACEHOLDER(_vu0WaitMicro)
EE_REC_PLACEHOLDER(iFlushCall)
EE_REC_PLACEHOLDER(recCall)
EE_REC_PLACEHOLDER(scaleblockcycles_clear)
EE_REC_PLACEHOLDER(vu0ResetRegs)
EE_REC_PLACEHOLDER(vu1ExecMicro)
EE_REC_PLACEHOLDER(vu1Finish)
EE_REC_PLACEHOLDER(vu1ResetRegs)

#undef EE_REC_PLACEHOLDER

}  // namespace eeRec

namespace {

// The register allocator's macro-mode paths reach their two placeholders
// through its registry.
const bool kRegistered = [] {
  // The bool only gives this call a place to run at load.
  mVUregisterEeRecompiler({eeRec::_allocVFtoXMMreg, eeRec::_allocX86reg});
  return true;
}();

}  // namespace
