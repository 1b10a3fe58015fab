#pragma once

#include "ps2_runtime.h"

// One handler per library function the recompiler knows by name, generated
// from the recompiler's own name table at build time, and the fallback for
// a stubbed function that no handler serves.
namespace ps2_stubs {
#define PS2_HANDLER(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "ps2_stub_names.inc"
#undef PS2_HANDLER
void TODO_NAMED(const char* name, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
}  // namespace ps2_stubs
