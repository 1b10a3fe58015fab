// The part of a unit's state that compiled code keeps outside the VU context
// while it runs: Q and P in xmm15 (Q, pending Q, P, and pending P on VU1 or
// P again on VU0), the status instances in r12d-r15d, the MAC and clip
// instances in the unit's record.
#pragma once

#include "vu/microvu/microvu_vocabulary.h"

// Loads it from the context, as the entry routine does before a run.
void mVUemitLoadRunState(microVU& unit);
// Writes it back into the context. Needs the allocator's registers flushed
// and the Q/P instances in their canonical lanes.
void mVUemitStoreRunState(microVU& unit);
