// A definition of every handler the generated code may call by name. Each
// only notes its name in the runtime, so that tests can see which handler a
// stub wrapper reached.
#include "ps2_stubs.h"
#include "ps2_syscalls.h"

#define PS2_HANDLER(name) \
  void name(uint8_t*, R5900Context*, PS2Runtime* runtime) { runtime->handlerCalls.push_back(#name); }
namespace ps2_syscalls {
#include "ps2_syscall_names.inc"
}  // namespace ps2_syscalls
namespace ps2_stubs {
#include "ps2_stub_names.inc"
}  // namespace ps2_stubs
#undef PS2_HANDLER
