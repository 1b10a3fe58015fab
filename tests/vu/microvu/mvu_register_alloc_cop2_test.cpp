// The register allocator in COP2 mode, which nothing in this library
// enters: choosing a register there belongs to the main processor's
// recompiler, which is missing, so the first choice ends the process through
// its placeholder instead of handing out a register.
#include "vu/microvu/mvu_register_alloc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "common/assertion.h"
#include "tests/common/death_test_support.h"
#include "tests/common/scripted_assertion_prompt.h"
#include "tests/vu/microvu/mvu_emit_harness.h"
#include "tests/vu/vu_test_support.h"

namespace {

using MvuRegisterAllocCop2DeathTest = vutest::VuModeTest;

TEST_F(MvuRegisterAllocCop2DeathTest, TakingARegisterReachesTheMainProcessorPlaceholder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::function<void(mVUregAlloc&)> take;
    const char* placeholder;
  };
  const Case cases[] = {
      {"an XMM register for a VF read", [](mVUregAlloc& a) { a.bindVF(4); }, "_allocVFtoXMMreg"},
      {"an XMM register for a VF write", [](mVUregAlloc& a) { a.bindVF(3, 7, 8); }, "_allocVFtoXMMreg"},
      {"an XMM temporary", [](mVUregAlloc& a) { a.bindVF(-1); }, "_allocVFtoXMMreg"},
      {"a general register for a VI read", [](mVUregAlloc& a) { a.bindVI(3); }, "_allocX86reg"},
      {"a general register for a VI write", [](mVUregAlloc& a) { a.bindVI(-1, 5); }, "_allocX86reg"},
  };
  for (const Case& c : cases) {
    const std::string report =
        std::string("ZorvuEeRecStubs:15: assertion failed in function Unreachable: ") + c.placeholder + "\\s";
    EXPECT_EXIT(
        {
          setAssertionPrompt(scripted::prompt);
          microVU& unit = mvutest::freshUnit(0);
          mvutest::emitRoutine(unit, false, [&] {
            unit.allocator->resetRegs(true);
            c.take(*unit.allocator);
            std::fprintf(stderr, "the allocator handed out a register\n");
          });
        },
        abortedThroughTheCRuntime, report)
        << c.what;
  }
}

}  // namespace
