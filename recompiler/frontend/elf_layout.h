#pragma once

#include <cstdint>
#include <vector>

#include "records/elf_layout_info.h"
#include "records/elf_types.h"

// Where the guest's BSS lies: from the lowest start to the highest end of
// its non-empty BSS sections (32-bit arithmetic).
struct BssRange {
  bool found = false;
  uint32_t start = 0;
  uint32_t end = 0;
};
BssRange bssRange(const std::vector<Section>& sections);

// The value of the first symbol named exactly "_gp", 0 when there is none.
uint32_t globalPointer(const std::vector<Symbol>& symbols);
bool hasGlobalPointerSymbol(const std::vector<Symbol>& symbols);

// The layout facts generated code needs. With an entry point of 0 all of
// them stay false, 0 and empty; a BSS range with start >= end counts as
// none.
ElfLayoutInfo elfLayout(uint32_t entry, const BssRange& bss, uint32_t gp);
