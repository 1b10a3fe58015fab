// The console log calls of the bridge.
#include <gtest/gtest.h>

#include "common/log.h"

namespace {

TEST(ZorvuLogTest, MessagesAreDroppedUnformatted) {
  // A bad pointer for %s: formatting it would crash.
  const char* unformattable = reinterpret_cast<const char*>(16);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  logWarn("zorvu: force-stopping VU1, it ran for too long %s", unformattable);
  logDev("Gif Unit - GS packet size exceeded VU memory size! %s", unformattable);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
