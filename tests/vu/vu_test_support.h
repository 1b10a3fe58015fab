// Shared set-up of the interpreter tests: a clean pair of units, programs
// written into micro memory, and the VU floating-point mode around direct
// handler calls.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>

#include "vu/fp_mode.h"
#include "vu/vu_context.h"
#include "vu/vu_memory.h"
#include "vu/vu_settings.h"
#include "vu/vu_thread_state.h"
#include "vu_test_encoder.h"

namespace vutest {

inline u32 bits(float f) { return std::bit_cast<u32>(f); }
inline float flt(u32 b) { return std::bit_cast<float>(b); }

// Both records in their start state, default settings, no FBRST enables.
inline void resetUnits() {
  std::memset(&vuMemory, 0, sizeof vuMemory);  // no program of an earlier test
  resetVuState();
  vuSettings = VuSettings{};
  vuThread().fbrstShadow = 0;
  vuThread().pendingInterrupts = 0;
}

// Writes pairs into the unit's micro memory from pair index `at` on.
inline void loadProgram(VUContext& vu, std::initializer_list<enc::Pair> pairs, u32 at = 0) {
  u32 offset = at * 8;
  for (const enc::Pair& p : pairs) {
    std::memcpy(vu.micro + offset, &p.lower, 4);
    std::memcpy(vu.micro + offset + 4, &p.upper, 4);
    offset += 8;
  }
}

inline void setVector(VUContext& vu, int r, float x, float y, float z, float w) {
  vu.VF[r].F[0] = x;
  vu.VF[r].F[1] = y;
  vu.VF[r].F[2] = z;
  vu.VF[r].F[3] = w;
}

// Direct handler calls run under the VU floating-point mode, and the host's
// mode comes back afterwards.
class VuModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetUnits();
    saved_ = readMxcsr();
    writeMxcsr(kVuMxcsr);
  }
  void TearDown() override { writeMxcsr(saved_); }

 private:
  u32 saved_ = 0;
};

}  // namespace vutest
