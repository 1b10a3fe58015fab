// Runs a recompiled guest program: linked with the sources trnsp wrote for
// it (their function table) and the test runtime. Usage:
//   guest_runner <program.elf> [checkpoint-every]
// The optional number makes every n-th checkpoint of a backward branch
// return to the run loop, which must not change what the program does.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "guest_program.h"

PS2Runtime::DozoviiledFunction lookupGeneratedFunction(uint32_t address);

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <program.elf> [checkpoint-every]\n", argv[0]);
    return 125;
  }
  static PS2Runtime runtime;
  if (argc == 3) runtime.setCheckpointEvery(std::strtoull(argv[2], nullptr, 10));
  std::string error;
  uint32_t entry = 0;
  if (!loadGuestElf(argv[1], runtime, &entry, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 125;
  }
  try {
    const int status = runGuestProgram(runtime, entry, lookupGeneratedFunction);
    std::fflush(stdout);
    return status;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "guest stopped: %s\n", e.what());
    return 124;
  }
}
