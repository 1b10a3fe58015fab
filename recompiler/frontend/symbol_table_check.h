#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frontend/elf_reader.h"

// Whether a symbol table (SHT_SYMTAB or SHT_DYNSYM) and the string table it
// links to can be used as they stand. A damaged table read anyway loses
// symbols or invents them: names read from machine code, entries read from
// the section headers. Every message names the table by name and index.
struct SymbolTableUse {
  // Why no symbol of the table is used; empty when the table is usable.
  std::string unusable;
  // The entries that can be read, from the first one on.
  std::size_t entries = 0;
  // Why the table's other bytes are not read (a usable table only).
  std::vector<std::string> damage;
};

SymbolTableUse checkSymbolTable(const ElfReader& reader, std::size_t tableIndex);

// "name (section i)", or "section i (no name)" for a section without one.
std::string describeSection(const std::vector<ElfSectionHeader>& sections, std::size_t index);
