// The MAC and status flag instances that an upper instruction writes, from
// its result register, for the pair being compiled. Status instances live in
// r12d-r15d (slot 0-3), MAC instances in microVU::macInstances.
//
// Status instance: [3..0 sticky zero w z y x][7..4 sticky sign]
//                  [11..8 zero][15..12 sign][19..18 divide flags]
// MAC instance:    [3..0 zero w z y x][7..4 sign w z y x]
#pragma once

#include "common/emitter/registers.h"

struct microVU;

// Nothing unless the pair updates the status or the MAC flag. Temporaries
// given as NoRegister are taken from the allocator and released again; t1 is
// overwritten. singleLane: a single selected lane sits in lane 0 of result.
void mVUemitFlagUpdate(microVU& mVU, const x86Emitter::Register& result, x86Emitter::Register t1,
                       x86Emitter::Register t2, bool singleLane);
