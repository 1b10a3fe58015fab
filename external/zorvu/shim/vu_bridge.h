// The library state behind the VU exports and the operations that drive the
// providers: initialisation, the run loops with their budgets and caps, the
// force-stop of a unit that does not finish and VU0's register copies.
#pragma once

#include <string>

#include "common/types.h"
#include "external/zorvu/shim/zorbridge.h"
#include "vu/base_vu_micro_cpu.h"
#include "vu/vu_context.h"

// Start address that continues from the current TPC.
constexpr u32 kContinueFromTpc = 0xFFFFFFFF;
// Budget that finishes a VU1 program still running when a new one starts.
constexpr u32 kVu1FinishBudget = 3000000;
// Cap on Execute calls of one VU0 run loop.
constexpr u32 kVu0ExecuteCallCap = 0x100000;

struct VuBridgeState {
  bool vuInitialised = false;
  zorb_vu_config config{};  // the last configuration, clamp modes as stored
  BaseVUmicroCPU* activeVu0Provider = nullptr;
  BaseVUmicroCPU* activeVu1Provider = nullptr;
};
extern VuBridgeState vuBridge;

bool initVu(const zorb_vu_config* config, std::string* error);
void applyVuConfig(const zorb_vu_config& config);

u32 executeVu0(VUContext& vu0, u32 startAddress, u32 cycles);
u32 runVu0Loop(VUContext& vu0, u32 budget);
u32 executeVu1(u32 startAddress, u32 cycles);
u32 runVu1Slice(u32 cycles);
u32 continueVu1(u32 cycles);

struct Vu0CallResult {
  u32 pc;      // TPC x 8
  u32 status;  // VPU_STAT & 0xFF
};
Vu0CallResult callVu0(const zorb_vu0_regs& regs, u32 startAddress, u32 cycles, u32 fbrst);
void setVu0Flags(VUContext& vu0, u32 status, u32 mac, u32 clip, u32 r, u32 i, u32 q);
// VF1-VF31 (496 bytes).
void copyVfRegisters(void* destination, const void* source);

// Converts a status flag to the recompiler's status-instance layout.
u32 statusToMicroStatus(u32 status);

// Test seam: back to the state of a freshly loaded library.
void forgetVuInitialisationForTesting();
