// Environment switches, read once when the library is loaded; changing a
// variable later has no effect. Only a value's first character counts: '0'
// switches off, anything else on; an empty value is the switch's default.
#pragma once

struct ZorvuSwitches {
  bool xgkickInPlace = true;     // "ZORVU_XGKICK_INPLACE"
  bool xgkickCheck = false;      // "ZORVU_XGKICK_CHECK"
  bool stateMemo = true;         // "ZORVU_STATE_MEMO"
  bool stateMemoVerify = false;  // "ZORVU_STATE_MEMO_VERIFY"
};

extern ZorvuSwitches zorvuSwitches;

// A switch's state from its variable's value (null when absent).
bool switchFromValue(const char* value, bool defaultOn);

// Reads the XGKICK switches, then the state-memo switches.
void readZorvuSwitches();
