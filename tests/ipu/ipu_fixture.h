// Every IPU test starts from a freshly loaded library, initialised by the
// game-like host, with nothing recorded yet.
#pragma once

#include <gtest/gtest.h>

#include "external/zorvu/shim/ipu_exports.h"
#include "tests/ipu/ipu_test_host.h"

namespace ipu_test {

constexpr uint32_t kCmd = 0x10002000;
constexpr uint32_t kCtrl = 0x10002010;
constexpr uint32_t kBp = 0x10002020;
constexpr uint32_t kTop = 0x10002030;
constexpr uint32_t kCh3 = 0x1000B000;
constexpr uint32_t kCh4 = 0x1000B400;
constexpr uint32_t kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30;

// A store the guest makes past the register rules: a 64-bit write, or a
// 32-bit one at an address that straddles registers.
struct RawStore {
  const char* how;
  uint32_t address;
  uint64_t value;
  bool wide;
};
inline void store(IpuTestHost& host, const RawStore& s) {
  if (s.wide) {
    host.write64(s.address, s.value);
  } else {
    host.write32(s.address, static_cast<uint32_t>(s.value));
  }
}

class IpuCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freshExportState();
    ASSERT_EQ(host.init(hostDrains(), true), 1);
    host.clearRecord();
  }
  virtual bool hostDrains() const { return false; }

  IpuTestHost host;
  // What the exports work on, for a test to look at or to set up.
  ipu::State& s = ipuExportState();
};

class IpuHostDrainTest : public IpuCoreTest {
 protected:
  bool hostDrains() const override { return true; }
};

}  // namespace ipu_test
