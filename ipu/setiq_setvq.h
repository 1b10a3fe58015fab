// SETIQ and SETVQ: the quantiser matrices and the colour table of the
// vector-quantised output, loaded from the stream in 8-byte groups. A group
// is stored whole or not at all, so a command that runs out of input
// resumes at the group it lacked.
#pragma once

#include "common/types.h"
#include "ipu/ipu_state.h"

namespace ipu {

// true when the table is complete. SETIQ loads the non-intra matrix when
// IQM (bit 27) is set, else the intra matrix; bytes are stored in stream
// order (the decoder indexes them by scan position).
bool ipuLoadIq(State& s, u32 command);
bool ipuLoadVq(State& s, u32 command);

// The same as command bodies for the worker.
bool setiqBody(State& s);
bool setvqBody(State& s);

}  // namespace ipu
