/*
 * Defines the per-thread output pointer and base address, both starting null.
 */
#include "common/emitter/emit_buffer.h"

namespace x86Emitter {

thread_local u8* EmitPtr = nullptr;
thread_local const u8* BaseAddress = nullptr;

}  // namespace x86Emitter
