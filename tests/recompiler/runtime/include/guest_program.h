#pragma once

// Loading and running a whole recompiled guest program on the test runtime:
// the ELF's loadable segments go into guest memory, then the generated
// functions run from the entry point until the program calls exit.

#include <cstdint>
#include <string>

#include "ps2_runtime.h"

// Copies every loadable segment of a 32-bit little-endian MIPS ELF into
// guest memory (the part beyond the file's bytes stays zero). Gives the
// entry point, or false with a message.
bool loadGuestElf(const std::string& path, PS2Runtime& runtime, uint32_t* entry, std::string* error);

// Runs from entry with a fresh stack until the guest exits; gives its exit
// status. Errors of the run (an access outside memory, an address without
// generated code) are thrown as std::runtime_error.
int runGuestProgram(PS2Runtime& runtime, uint32_t entry, PS2Runtime::DozoviiledFunction (*lookup)(uint32_t));
