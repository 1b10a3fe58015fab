#pragma once

#include "ps2_runtime.h"

// One handler per kernel call the recompiler knows by name; the list is
// generated from the recompiler's own name table at build time.
namespace ps2_syscalls {
#define PS2_HANDLER(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "ps2_syscall_names.inc"
#undef PS2_HANDLER
}  // namespace ps2_syscalls
