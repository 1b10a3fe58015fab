// Whether the x86 emitter writes VEX (AVX) encodings or legacy SSE ones. Set
// once by the first initialisation from the processor probe, before the code
// cache is reserved; read for every SIMD instruction encoded afterwards.
#pragma once

namespace x86Emitter {
extern bool UseAvx;
}
