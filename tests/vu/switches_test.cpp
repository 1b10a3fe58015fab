// Load-time switches from the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "vu/switches.h"

namespace {

void setEnv(const char* name, const char* value) {
#if defined(_WIN32)
  // An empty value would remove the variable there; a lone '=' is not
  // possible either, so empty values are only tested on Linux.
  _putenv_s(name, value ? value : "");
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

// Absent and empty values give the default. Otherwise only a leading '0' turns a switch off, so
// "off" and "no" count as on, while "0yes" counts as off.
TEST(ZorvuSwitchesTest, OnlyTheFirstCharacterCounts) {
  struct Case {
    const char* value;  // null: absent
    bool defaultOn;
    bool expected;
  };
  const Case cases[] = {
      {nullptr, true, true}, {"", true, true},    {"0", true, false},      {"0yes", true, false},
      {"off", true, true},   {"1", true, true},   {nullptr, false, false}, {"", false, false},
      {"2", false, true},    {"0", false, false}, {"no", false, true},     {"00", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(switchFromValue(c.value, c.defaultOn), c.expected)
        << (c.value ? c.value : "(absent)") << " default " << c.defaultOn;
  }
}

TEST(ZorvuSwitchesTest, EnvironmentVariablesSetTheFourSwitches) {
  // The switches are global to the process, so they are kept here and put back at the end; the
  // checks are EXPECTs, so a failure still reaches that restore.
  const ZorvuSwitches saved = zorvuSwitches;
  // Each value is the opposite of that switch's default, so a variable that is ignored shows up as
  // a failure.
  setEnv("ZORVU_XGKICK_INPLACE", "0");
  setEnv("ZORVU_XGKICK_CHECK", "2");
  setEnv("ZORVU_STATE_MEMO", "0");
  setEnv("ZORVU_STATE_MEMO_VERIFY", "1");
  readZorvuSwitches();
  EXPECT_FALSE(zorvuSwitches.xgkickInPlace);
  EXPECT_TRUE(zorvuSwitches.xgkickCheck);
  EXPECT_FALSE(zorvuSwitches.stateMemo);
  EXPECT_TRUE(zorvuSwitches.stateMemoVerify);
  for (const char* name :
       {"ZORVU_XGKICK_INPLACE", "ZORVU_XGKICK_CHECK", "ZORVU_STATE_MEMO", "ZORVU_STATE_MEMO_VERIFY"}) {
    setEnv(name, nullptr);
  }
  // Removing the variables does not change values already read; this second read brings back the
  // defaults, on for the first and third switch and off for the two checking ones.
  readZorvuSwitches();
  EXPECT_TRUE(zorvuSwitches.xgkickInPlace);
  EXPECT_FALSE(zorvuSwitches.xgkickCheck);
  EXPECT_TRUE(zorvuSwitches.stateMemo);
  EXPECT_FALSE(zorvuSwitches.stateMemoVerify);
  zorvuSwitches = saved;
}

}  // namespace
