// The IPU state behind the zorb_ipu_ exports. The library does not export
// it; code linked with the bridge's objects (the tests, the benchmark) reads
// it to look inside, and assigns it a fresh ipu::State{} to start from the
// IPU side as loaded.
#pragma once

#include "ipu/ipu_state.h"

ipu::State& ipuExportState();
