// The processor probe: the AVX level from CPUID and XGETBV.
#include <gtest/gtest.h>

#include "vu/cpu_probe.h"

namespace {

// A scripted processor for the probe.
struct FakeCpu {
  u32 highestLeaf;
  bool avx, osxsave, avx2;
  u64 xcr0;
};
FakeCpu fakeCpu;
int xgetbvCalls = 0;

CpuidResult fakeCpuid(u32 leaf, u32 subleaf) {
  CpuidResult r{};
  if (leaf == 0) r.eax = fakeCpu.highestLeaf;
  if (leaf == 1) r.ecx = (fakeCpu.avx ? 1u << 28 : 0) | (fakeCpu.osxsave ? 1u << 27 : 0);
  if (leaf == 7 && subleaf == 0) r.ebx = fakeCpu.avx2 ? 1u << 5 : 0;
  return r;
}
u64 fakeXgetbv(u32) {
  ++xgetbvCalls;
  return fakeCpu.xcr0;
}

TEST(ZorvuCpuProbeTest, AvxLevelNeedsProcessorAndSystemSupport) {
  struct Case {
    FakeCpu cpu;
    s32 level;
    int xgetbvCalls;
  };
  const Case cases[] = {
      {{0xD, true, true, true, 0x7}, 2, 1},  {{0xD, true, true, false, 0x7}, 1, 1},
      {{0x6, true, true, true, 0x7}, 1, 1},   // no leaf 7: no AVX2
      {{0xD, true, true, true, 0x3}, 0, 1},   // the system does not save AVX state
      {{0xD, true, false, true, 0x7}, 0, 0},  // no OSXSAVE: XGETBV must not run
      {{0xD, false, true, true, 0x7}, 0, 1},  // AVX2 alone counts for nothing
  };
  const CpuProbeSource source{fakeCpuid, fakeXgetbv};
  for (const Case& c : cases) {
    fakeCpu = c.cpu;
    xgetbvCalls = 0;
    EXPECT_EQ(probeHostCpu(source).avxLevel, c.level);
    EXPECT_EQ(xgetbvCalls, c.xgetbvCalls);
  }
}

TEST(ZorvuCpuProbeTest, ThisProcessorAgreesWithTheCompilersView) {
  __builtin_cpu_init();
  const s32 expected = __builtin_cpu_supports("avx") ? (__builtin_cpu_supports("avx2") ? 2 : 1) : 0;
  EXPECT_EQ(probeHostCpu(hostCpuProbeSource()).avxLevel, expected);
  EXPECT_EQ(hostCpuInfo.avxLevel, expected);  // probed when the library was loaded
}

}  // namespace
