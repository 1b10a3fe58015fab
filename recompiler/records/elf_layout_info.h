#pragma once

#include <cstdint>
#include <string>

// Layout facts of the guest image that generated code needs: where it
// starts, where its BSS lies and the global-pointer value. All zero and
// invalid when the image has no entry point.
struct ElfLayoutInfo {
  bool valid = false;             // the ELF header gives a non-zero entry point
  uint32_t entry = 0;             // ELF entry point
  uint32_t bssStart = 0;          // lowest start of a non-empty BSS section, 0 if none
  uint32_t bssEnd = 0;            // highest end of a non-empty BSS section, 0 if none
  uint32_t gp = 0;                // value of the first "_gp" symbol, 0 if none
  std::string entryFunctionName;  // generated name of the entry function, set by the output stage
};
