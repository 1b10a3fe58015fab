// The recompiler's two providers and the unit bookkeeping around a run:
// set-up, restart, the exit bookkeeping when generated code stops, and the
// helpers with which generated code forgets the last pipeline state.
#pragma once

#include "common/types.h"
#include "vu/base_vu_micro_cpu.h"

#include "vu/microvu/microvu_vocabulary.h"

class recMicroVU0 final : public BaseVUmicroCPU {
 public:
  ~recMicroVU0() override;
  const char* ShortName() const override { return "mVU0"; }
  const char* LongName() const override { return "microVU0 Dozoviiler"; }
  u32 CacheBytes() const override { return 0; }
  void Teardown() override;
  void Reset() override;
  void SetStartPC(u32 startPC) override;
  void Execute(u32 cycles) override;
  void SingleStep() override;
  void ClearRange(u32 address, u32 size) override;
  void ResumeAfterXgkick() override;
};

class recMicroVU1 final : public BaseVUmicroCPU {
 public:
  ~recMicroVU1() override;
  const char* ShortName() const override { return "mVU1"; }
  const char* LongName() const override { return "microVU1 Dozoviiler"; }
  u32 CacheBytes() const override { return 0; }
  void Teardown() override;
  void Reset() override;
  void SetStartPC(u32 startPC) override;
  void Execute(u32 cycles) override;
  void SingleStep() override;
  void ClearRange(u32 address, u32 size) override;
  void ResumeAfterXgkick() override;
};

extern recMicroVU0 recVU0;
extern recMicroVU1 recVU1;

// Budgets are counted in a signed 32-bit word by generated code.
constexpr u32 kMaxCycleBudget = 0x7FFFFFFF;
// Room every unit keeps between its cache limit and the end of its region.
constexpr u32 kCacheHeadroom = 0x300000;

void mVUsetupVU0();
void mVUsetupVU1();
// Regenerates the unit's routines at cacheBase and forgets every program.
void mVUrestart(microVU& unit);

// The bodies of ClearRange and of the exit bookkeeping, per unit.
void mVUclearRange(microVU& unit);
void mVUleaveProgram(microVU& unit);
