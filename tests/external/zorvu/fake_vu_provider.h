// A scriptable provider for driving the bridge through its exports: each
// Execute call runs the test's script and is recorded.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vu/base_vu_micro_cpu.h"
#include "vu/ee_state.h"
#include "vu/fp_mode.h"
#include "vu/vu_context.h"
#include "vu/vu_providers.h"

class FakeVuProvider : public BaseVUmicroCPU {
 public:
  FakeVuProvider(std::string name, VUContext& unit, std::vector<std::string>* events)
      : name_(std::move(name)), unit_(unit), events_(events) {}

  const char* ShortName() const override { return name_.c_str(); }
  const char* LongName() const override { return name_.c_str(); }
  u32 CacheBytes() const override { return 0; }
  void Teardown() override {}
  void Reset() override { events_->push_back(name_ + ".Reset"); }
  void SetStartPC(u32 pc) override { startPCs.push_back(pc); }
  void Execute(u32 cycles) override {
    budgets.push_back(cycles);
    eeCyclesSeen.push_back(vuEeCpu.cycle);
    fbrstSeen.push_back(fbrstRegister());
    mxcsrSeen.push_back(readMxcsr());
    if (script) script(unit_, cycles);
  }
  void SingleStep() override {}
  void ClearRange(u32 address, u32 size) override {
    events_->push_back(name_ + ".ClearRange(" + std::to_string(address) + "," + std::to_string(size) + ")");
  }
  void ResumeAfterXgkick() override {}

  // Script of one Execute call: (unit record, budget).
  std::function<void(VUContext&, u32)> script;
  std::vector<u32> budgets;
  std::vector<u32> startPCs;
  std::vector<u64> eeCyclesSeen;
  std::vector<u32> fbrstSeen;
  std::vector<u32> mxcsrSeen;

 private:
  std::string name_;
  VUContext& unit_;
  std::vector<std::string>* events_;
};

// Scripts.
// Runs the whole budget and never ends.
inline void runForever(VUContext& vu, u32 cycles) { vu.cycle += cycles; }

// Runs `length` cycles in total, then ends the program (clears `runningBit`).
inline std::function<void(VUContext&, u32)> runThenEnd(u64 length, u32 runningBit) {
  auto done = std::make_shared<u64>(0);
  return [=](VUContext& vu, u32 cycles) {
    const u64 step = std::min<u64>(cycles, length - *done);
    vu.cycle += step;
    *done += step;
    if (*done >= length) vpuStat() &= ~runningBit;
  };
}
