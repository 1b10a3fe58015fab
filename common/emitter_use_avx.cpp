/*
 * Holds the encoding switch, legacy SSE until initVu sets it.
 */
#include "common/emitter_use_avx.h"

namespace x86Emitter {
bool UseAvx = false;
}
