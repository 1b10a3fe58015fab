// The VU1 benchmark's micro programs and data: a batch of vertices
// transformed, divided, lit and sent with XGKICK, as the loop that games
// run and as the same work unrolled into straight-line code. The benchmark
// times them; the identical-code record compiles and runs them too.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/vu/vu_test_encoder.h"

namespace vu1bench {

using u32 = std::uint32_t;

constexpr u32 kVertices = 48;     // per batch (one program run)
constexpr u32 kPerIteration = 4;  // vertices per iteration of the loop
static_assert(kVertices % kPerIteration == 0);

// Both programs start at address 0 and end with an E bit after the kick.
std::vector<enc::Pair> loopProgram();
std::vector<enc::Pair> unrolledProgram();

// VU1 data memory (16 KB) as both programs expect it: vertices, matrix,
// light and the GIF tag in front of the output.
void loadData(uint8_t* data);

}  // namespace vu1bench
