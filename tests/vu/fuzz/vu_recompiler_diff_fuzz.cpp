// Differential fuzzing of the VU recompiler against the interpreter: the
// fuzzer's bytes make the choices of the random-program generator (unit,
// program, options of the campaign), a generator seeded from the input
// fills data memory and the registers, and the case runs on both engines
// through the library's exports. A recompiled end that differs from the
// interpreted one is printed with its program and aborts the run.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/vu/microvu/random_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vurandom;
  FuzzedDataProvider input(data, size);
  const int unit = input.ConsumeBool() ? 1 : 0;
  std::mt19937 bulk(input.ConsumeIntegral<u32>());
  Generator gen([&input] { return input.ConsumeIntegral<u32>(); }, unit == 0);
  gen.bulk = [&bulk] { return static_cast<u32>(bulk()); };
  const Case c = makeCase(gen, unit, true);
  const Comparison result = compareCase(c);
  if (result.outcome == Outcome::kMismatch) {
    std::fprintf(stderr, "recompiled and interpreted ends differ:\n%s", result.report.c_str());
    std::abort();
  }
  return 0;
}
