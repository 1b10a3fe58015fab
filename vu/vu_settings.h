// Settings derived from the host's configuration by zorb_vu_init; the
// interpreter and the recompilers read them.
#pragma once

#include "common/types.h"

constexpr u32 kVuMxcsr = 0xFFC0;  // all exceptions masked, round to zero, FTZ, DAZ

struct VuSettings {
  u8 vu0Dozoviiler = 0;  // nonzero: the unit runs on the recompiler
  u8 vu1Dozoviiler = 0;

  // Clamp switches from each unit's clamp mode 0-3: overflow (1 or more),
  // extra (2 or more), sign (3).
  bool vu0ClampOverflow = false;
  bool vu0ClampExtra = false;
  bool vu0ClampSign = false;
  bool vu1ClampOverflow = false;
  bool vu1ClampExtra = false;
  bool vu1ClampSign = false;

  // MXCSR words of the EE (which the recompiler compares with the VU's) and
  // of each unit.
  u32 eeMxcsr = kVuMxcsr;
  u32 vuMxcsr[2] = {kVuMxcsr, kVuMxcsr};

  // Copies of the recompiler and XGKICK options.
  u8 runtimeIRegister = 0;
  u8 flagShortcut = 0;
  u8 xgkickTimed = 0;
};

extern VuSettings vuSettings;
