/*
 * Gathers the guest memory facts that generated code needs. bssRange and globalPointer scan the
 * parsed lists, and elfLayout packs their results.
 */
#include "frontend/elf_layout.h"

#include <algorithm>

BssRange bssRange(const std::vector<Section>& sections) {
  BssRange range;
  for (const Section& section : sections) {
    if (!section.isBss || section.size == 0) continue;
    const uint32_t end = section.address + section.size;
    if (!range.found) {
      range = {true, section.address, end};
    } else {
      // BSS at 0x1000-0x1100 and 0x1200-0x1280 gives 0x1000-0x1280, gap included.
      range.start = std::min(range.start, section.address);
      range.end = std::max(range.end, end);
    }
  }
  return range;
}

uint32_t globalPointer(const std::vector<Symbol>& symbols) {
  for (const Symbol& symbol : symbols) {
    // A symbol at address 0 looks like a missing one here; hasGlobalPointerSymbol tells them
    // apart.
    if (symbol.name == "_gp") return symbol.address;
  }
  return 0;
}

bool hasGlobalPointerSymbol(const std::vector<Symbol>& symbols) {
  return std::any_of(symbols.begin(), symbols.end(), [](const Symbol& symbol) { return symbol.name == "_gp"; });
}

ElfLayoutInfo elfLayout(uint32_t entry, const BssRange& bss, uint32_t gp) {
  ElfLayoutInfo layout;
  if (entry == 0) return layout;
  layout.valid = true;
  layout.entry = entry;
  if (bss.found && bss.start < bss.end) {
    layout.bssStart = bss.start;
    layout.bssEnd = bss.end;
  }
  layout.gp = gp;
  return layout;
}
