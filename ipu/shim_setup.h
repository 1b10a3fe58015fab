// The IPU side taken over by a host, and the one option that acts on
// command writes afterwards.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

// Resets the whole IPU side for a host: callbacks and options taken, the
// register pages and the clock zeroed, the IPU hard-reset.
void initialise(State& s, const HostCallbacks& host, bool hostDrainsOutput, bool idecQscaleFix);

// After a handled CMD write: with the host's option on, an IDEC command's
// QSC field becomes its quantiser scale.
void applyIdecQscFix(State& s, u32 value);

}  // namespace ipu
