// Host processor probe: how much AVX the processor and the system support.
#pragma once

#include "common/types.h"

struct HostCpuInfo {
  s32 avxLevel = 0;  // 0: no usable AVX; 1: AVX; 2: AVX and AVX2
};

extern HostCpuInfo hostCpuInfo;

struct CpuidResult {
  u32 eax, ebx, ecx, edx;
};

// Seam for the two instructions the probe runs.
struct CpuProbeSource {
  CpuidResult (*cpuid)(u32 leaf, u32 subleaf);
  u64 (*xgetbv)(u32 index);
};

// The processor's own CPUID and XGETBV.
const CpuProbeSource& hostCpuProbeSource();

HostCpuInfo probeHostCpu(const CpuProbeSource& source);
// Probes this processor into hostCpuInfo.
void probeHostCpu();
