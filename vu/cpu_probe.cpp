/*
 * Works out the usable AVX level from CPUID and XGETBV, both reached through a CpuProbeSource so
 * that the decision can also run on supplied answers.
 */
#include "vu/cpu_probe.h"

#include <cpuid.h>

HostCpuInfo hostCpuInfo;

namespace {

CpuidResult realCpuid(u32 leaf, u32 subleaf) {
  CpuidResult r{};
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

u64 realXgetbv(u32 index) {
  u32 lo = 0;
  u32 hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
  return (static_cast<u64>(hi) << 32) | lo;
}

constexpr u32 kCpuid1EcxOsxsave = 1u << 27;
constexpr u32 kCpuid1EcxAvx = 1u << 28;
constexpr u32 kCpuid7EbxAvx2 = 1u << 5;
constexpr u64 kXcr0SseAndAvxState = 0x6;  // bits 1 (SSE) and 2 (AVX)

}  // namespace

const CpuProbeSource& hostCpuProbeSource() {
  static constexpr CpuProbeSource source{realCpuid, realXgetbv};
  return source;
}

HostCpuInfo probeHostCpu(const CpuProbeSource& source) {
  const u32 highestLeaf = source.cpuid(0, 0).eax;
  const CpuidResult leaf1 = source.cpuid(1, 0);
  const bool avx = (leaf1.ecx & kCpuid1EcxAvx) != 0;
  const bool osxsave = (leaf1.ecx & kCpuid1EcxOsxsave) != 0;
  // XGETBV faults without OSXSAVE, so it runs only when the flag is set.
  const bool osSupport = osxsave && (source.xgetbv(0) & kXcr0SseAndAvxState) == kXcr0SseAndAvxState;
  // Leaf 7 is read only if leaf 0 reports it, because a leaf above the highest can return another
  // leaf's data.
  const bool avx2 = highestLeaf >= 7 && (source.cpuid(7, 0).ebx & kCpuid7EbxAvx2) != 0;
  HostCpuInfo info;
  // AVX2 counts only on top of usable AVX. If XCR0 reads 0x3, masking with 0x6 leaves 0x2, so the
  // level is 0 even when both processor flags are set.
  info.avxLevel = (avx && osSupport) ? 1 + (avx2 ? 1 : 0) : 0;
  return info;
}

void probeHostCpu() { hostCpuInfo = probeHostCpu(hostCpuProbeSource()); }
