// Where the bridge finds the providers that run each unit. The provider
// objects are static and register themselves when the library is loaded, so
// the bridge links whether or not a provider family is part of the build; a
// configuration that asks for a family that is absent fails in zorb_vu_init
// with a clear text instead of running nothing.
#pragma once

#include "common/types.h"
#include "vu/base_vu_micro_cpu.h"

// The interpreter's two providers (InterpVU0, InterpVU1).
void registerVuInterpreter(BaseVUmicroCPU* vu0, BaseVUmicroCPU* vu1);

// The recompiler's two providers (recMicroVU0, recMicroVU1) and the set-up
// and state-memo operations that initialisation and uploads drive.
struct VuRecompilerHooks {
  BaseVUmicroCPU* vu0 = nullptr;
  BaseVUmicroCPU* vu1 = nullptr;
  void (*setupVu0)() = nullptr;        // mVUsetupVU0
  void (*setupVu1)() = nullptr;        // mVUsetupVU1
  void (*stateMemoReset)() = nullptr;  // ZorvuStateMemo::Reset
  // ZorvuStateMemo::OnMicroWritten (address & 0x3FFF, size)
  void (*stateMemoOnMicroWritten)(u32 address, u32 size) = nullptr;
};
void registerVuRecompiler(const VuRecompilerHooks& hooks);

// What is registered (null members when a family is absent).
struct VuProviderRegistry {
  BaseVUmicroCPU* interp[2] = {nullptr, nullptr};
  VuRecompilerHooks rec;
};
const VuProviderRegistry& vuProviders();
