// The stand-ins for the missing main-processor recompiler: each one reports
// its own name through the assertion handler and ends the process, also
// when the handler returns.
#include "external/zorvu/shim/ee_recompiler_placeholders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "common/assertion.h"
#include "tests/common/death_test_support.h"
#include "tests/common/scripted_assertion_prompt.h"

namespace {

struct Placeholder {
  const char* name;
  // One variadic type fits every row, so the same call can pass an int, a string and a null
  // pointer to each.
  void (*function)(...);
};

// The name must match the reported text: the eeRec scope is left out, inner scopes are kept.
const Placeholder kPlaceholders[] = {
    {"BaseVUmicroCPU::ExecuteBlockJIT", eeRec::BaseVUmicroCPU::ExecuteBlockJIT},
    {"R5900::Dynarec::recDoBranchImm", eeRec::R5900::Dynarec::recDoBranchImm},
    {"TrySwapDelaySlot", eeRec::TrySwapDelaySlot},
    {"VCALLMS", eeRec::VCALLMS},
    {"VCALLMSR", eeRec::VCALLMSR},
    {"_allocGPRtoXMMreg", eeRec::_allocGPRtoXMMreg},
    {"_allocIfUsedGPRtoX86", eeRec::_allocIfUsedGPRtoX86},
    {"_allocIfUsedGPRtoXMM", eeRec::_allocIfUsedGPRtoXMM},
    {"_allocIfUsedVItoX86", eeRec::_allocIfUsedVItoX86},
    {"_allocTempXMMreg", eeRec::_allocTempXMMreg},
    {"_allocVFtoXMMreg", eeRec::_allocVFtoXMMreg},
    {"_allocX86reg", eeRec::_allocX86reg},
    {"_checkXMMreg", eeRec::_checkXMMreg},
    {"_deleteEEreg128", eeRec::_deleteEEreg128},
    {"_eeFlushAllDirty", eeRec::_eeFlushAllDirty},
    {"_eeMoveGPRtoM", eeRec::_eeMoveGPRtoM},
    {"_eeMoveGPRtoR", eeRec::_eeMoveGPRtoR},
    {"_freeX86reg", eeRec::_freeX86reg},
    {"_freeX86regWithoutWriteback", eeRec::_freeX86regWithoutWriteback},
    {"_freeXMMreg", eeRec::_freeXMMreg},
    {"_freeXMMregWithoutWriteback", eeRec::_freeXMMregWithoutWriteback},
    {"_hasX86reg", eeRec::_hasX86reg},
    {"_reallocateXMMreg", eeRec::_reallocateXMMreg},
    {"_vu0FinishMicro", eeRec::_vu0FinishMicro},
    {"_vu0WaitMicro", eeRec::_vu0WaitMicro},
    {"iFlushCall", eeRec::iFlushCall},
    {"recCall", eeRec::recCall},
    {"scaleblockcycles_clear", eeRec::scaleblockcycles_clear},
    {"vu0ResetRegs", eeRec::vu0ResetRegs},
    {"vu1ExecMicro", eeRec::vu1ExecMicro},
    {"vu1Finish", eeRec::vu1Finish},
    {"vu1ResetRegs", eeRec::vu1ResetRegs},
};

TEST(EeRecompilerPlaceholdersDeathTest, EachReportsItsNameAndAbortsWhenTheHandlerReturns) {
  for (const Placeholder& p : kPlaceholders) {
    // The handler's line, ended right after the name (VCALLMS is a prefix
    // of VCALLMSR).
    const std::string report = std::string("external/zorvu/shim/ZorvuEeRecStubs:15: assertion ") +
                               "failed in function Unreachable: " + p.name + "\\s";
    EXPECT_EXIT(
        {
          setAssertionPrompt(scripted::prompt);
          p.function(7, "any", nullptr);
          std::fprintf(stderr, "the placeholder returned\n");
        },
        abortedThroughTheCRuntime, report)
        << p.name;
  }
}

}  // namespace
