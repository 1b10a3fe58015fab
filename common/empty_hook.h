// The shared do-nothing hook: every empty provider slot, the interpreter's
// unassigned opcodes and the empty hooks of other parts end here.
#pragma once

void emptyHook();
