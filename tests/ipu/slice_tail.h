// What follows the last macroblock of a BDEC or IDEC command, and what the
// start-code check and the TOP load that end both commands make of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ipu/ipu_registers.h"
#include "tests/ipu/bit_writer.h"
#include "tests/ipu/ipu_fixture.h"
#include "tests/ipu/ipu_macroblock_writer.h"

namespace ipu_test {

struct TailCase {
  const char* what;
  std::vector<uint8_t> bytes;
  bool aligned;  // the bytes start at the next byte boundary
  bool scd, ecd;
  uint32_t top;
};

// The tail's bytes, then filler for the TOP load to read.
inline void putTail(BitWriter& w, const TailCase& c) {
  if (c.aligned) {
    putAligned(w, c.bytes);
  } else {
    w.bytes(c.bytes);
  }
  w.bytes({0xEE, 0xEE, 0xEE, 0xEE});
}

// The command has ended: SCD, ECD and TOP as the tail gives them, TOP and
// CMD no longer busy, one IPU interrupt.
inline void expectTailResult(IpuTestHost& host, const TailCase& c) {
  const uint32_t ctrl = host.read32(kCtrl);
  EXPECT_EQ((ctrl & ipu::kCtrlScd) != 0, c.scd);
  EXPECT_EQ((ctrl & ipu::kCtrlEcd) != 0, c.ecd);
  EXPECT_EQ(host.read32(kTop), c.top);
  EXPECT_EQ(host.read64(kTop) >> 63, 0u);
  EXPECT_EQ(host.read64(kCmd) >> 63, 0u);
  EXPECT_EQ(host.ipuInterrupts(), 1);
}

}  // namespace ipu_test
