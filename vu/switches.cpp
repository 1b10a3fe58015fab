/*
 * Turns environment variables into the global switch record; readZorvuSwitches must run before the
 * first zorvuStateMemo call, which copies two of them.
 */
#include "vu/switches.h"

#include <cstdlib>

ZorvuSwitches zorvuSwitches;

bool switchFromValue(const char* value, bool defaultOn) {
  if (value == nullptr || value[0] == '\0') return defaultOn;
  // "off" and "no" therefore switch on, while "01" switches off.
  return value[0] != '0';
}

void readZorvuSwitches() {
  zorvuSwitches.xgkickInPlace = switchFromValue(std::getenv("ZORVU_XGKICK_INPLACE"), true);
  zorvuSwitches.xgkickCheck = switchFromValue(std::getenv("ZORVU_XGKICK_CHECK"), false);
  zorvuSwitches.stateMemo = switchFromValue(std::getenv("ZORVU_STATE_MEMO"), true);
  zorvuSwitches.stateMemoVerify = switchFromValue(std::getenv("ZORVU_STATE_MEMO_VERIFY"), false);
}
