// VU1's XGKICK transfer progress: GS packets leave VU1 data memory one
// quadword per two cycles as the unit runs; a flush sends the rest of the
// packet chain at once.
#pragma once

#include "common/types.h"

void interpXgkickAdvance(s32 cycles, bool flush);
