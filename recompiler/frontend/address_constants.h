#pragma once

#include <cstdint>
#include <unordered_set>

#include "frontend/section_index.h"

// Finds code addresses that the guest builds in registers: a LUI followed,
// along every path inside its region, to the ADDIU/ORI/DADDIU that completes
// an address or to a LW/LWU that loads a code pointer from a table. An
// address counts when it looks like a function start; when the value is
// stored, jumped or called through, or passed to a call, the looser shape
// tests count too.
//
// A register scan never leaves its region: from the last candidate at or
// before the LUI to the next one after it, so it stays inside one function.
void scanAddressConstants(const SectionIndex& sections, std::unordered_set<uint32_t>& candidates);

// Result of a load of a code pointer through a register that holds `hi`.
struct LoadedPointer {
  bool ok = false;
  uint32_t pointer = 0;
  uint32_t destination = 0;  // register the pointer is loaded into
};
LoadedPointer loadedCodePointer(const SectionIndex& sections, uint32_t word, uint32_t hi, uint32_t mask);

// The value in the registers of `mask` at `offset` is used as code on some
// path inside [regionStart, regionEnd): stored, jumped or called through,
// or passed to a call in an argument register.
bool valueReachesIndirectUse(const Section& section, uint32_t offset, uint32_t mask, uint32_t regionStart,
                             uint32_t regionEnd);
