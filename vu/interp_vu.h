// The interpreter's providers: they run a micro program one instruction
// pair at a time and keep all their state in the unit's VUContext.
#pragma once

#include "common/types.h"
#include "vu/base_vu_micro_cpu.h"
#include "vu/vu_context.h"

class InterpVU0 final : public BaseVUmicroCPU {
 public:
  const char* ShortName() const override { return "intVU0"; }
  const char* LongName() const override { return "VU0 Interpreter"; }
  u32 CacheBytes() const override { return 0; }
  void Teardown() override;
  void Reset() override;
  void SetStartPC(u32 startPC) override;
  void Execute(u32 cycles) override;
  void SingleStep() override;
  void ClearRange(u32 address, u32 size) override;
  void ResumeAfterXgkick() override;
};

class InterpVU1 final : public BaseVUmicroCPU {
 public:
  const char* ShortName() const override { return "intVU1"; }
  const char* LongName() const override { return "VU1 Interpreter"; }
  u32 CacheBytes() const override { return 0; }
  void Teardown() override;
  void Reset() override;
  void SetStartPC(u32 startPC) override;
  void Execute(u32 cycles) override;
  void SingleStep() override;
  void ClearRange(u32 address, u32 size) override;
  void ResumeAfterXgkick() override;
};

extern InterpVU0 interpVU0;
extern InterpVU1 interpVU1;

// One instruction pair at TPC (a byte address, already masked; the caller
// has counted the pair's cycle).
void execVu0Instruction(VUContext& vu);
void execVu1Instruction(VUContext& vu);
