// The vector-unit processor interface. Each unit runs on one provider: the
// interpreter (InterpVU0, InterpVU1) or the recompiler (recMicroVU0,
// recMicroVU1). The providers are static objects that live as long as the
// library; the virtual slots keep this order.
#pragma once

#include "common/types.h"

class BaseVUmicroCPU {
 public:
  // Slot 0. Never called through the interface: the providers are static.
  virtual ~BaseVUmicroCPU() = default;
  // Slot 1: "intVU0", "intVU1", "mVU0", "mVU1".
  virtual const char* ShortName() const = 0;
  // Slot 2: display name.
  virtual const char* LongName() const = 0;
  // Slot 3: 0 for every provider.
  virtual u32 CacheBytes() const = 0;
  // Slot 4: releases compiled code (recompilers).
  virtual void Teardown() = 0;
  // Slot 5: back to the start state.
  virtual void Reset() = 0;
  // Slot 6: start byte address of the next program.
  virtual void SetStartPC(u32 startPC) = 0;
  // Slot 7: runs while the unit's VPU_STAT running bit is set and the budget
  // lasts (the pair in progress may overrun it); advances the unit's cycle by
  // exactly what it ran; leaves TPC (a pair index) where execution continues.
  virtual void Execute(u32 cycles) = 0;
  // Slot 8: one instruction pair (interpreters).
  virtual void SingleStep() = 0;
  // Slot 9: forgets compiled programs after micro memory changed.
  virtual void ClearRange(u32 address, u32 size) = 0;
  // Slot 10: resumes a VU1 program stopped at an XGKICK (recMicroVU1 only).
  virtual void ResumeAfterXgkick() = 0;
};
