// Per-thread state of the bridge: the host's MXCSR, the FBRST shadow and the
// pending interrupts.
#include <gtest/gtest.h>

#include <thread>

#include "vu/fp_mode.h"
#include "vu/vu_context.h"
#include "vu/vu_thread_state.h"

namespace {

TEST(ZorvuThreadStateTest, NewThreadStartsWithItsOwnMxcsrAndNothingPending) {
  struct Seen {
    u32 hostMxcsr, fbrst, pending;
    VUContext* vu0;
  } seen{};
  std::thread t([&] {
    writeMxcsr(0x1F80 | 0x6000);  // round toward zero
    VuThreadState& state = vuThread();
    seen = {state.hostMxcsr, state.fbrstShadow, state.pendingInterrupts, state.vu0};
  });
  t.join();
  EXPECT_EQ(seen.hostMxcsr, 0x1F80u | 0x6000u);
  EXPECT_EQ(seen.fbrst, 0u);
  EXPECT_EQ(seen.pending, 0u);
  EXPECT_EQ(seen.vu0, &vu0Regs);
}

TEST(ZorvuThreadStateTest, InterruptsAreRaisedAndTakenPerThread) {
  intcTakePending(~0u);
  intcRaise(6);
  intcRaise(7 + 32);  // taken modulo 32
  std::thread([] { intcRaise(3); }).join();
  EXPECT_EQ(intcTakePending(0x40), 0x40u);
  EXPECT_EQ(intcTakePending(~0u), 0x80u);
}

}  // namespace
