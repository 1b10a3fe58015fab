#pragma once

#include <string>
#include <vector>

#include "frontend/elf_reader.h"
#include "frontend/section_index.h"
#include "records/function.h"

// The file carries debugging information: a section named ".debug_..." or
// ".zdebug_...".
bool hasDwarfSections(const ElfReader& reader);

// Appends one function per DWARF subprogram (at any nesting depth) whose
// address range is known and starts in a code section: named by its linkage
// name, else its name, else "sub_XXXXXXXX"; the range is exact.
// A file that cannot be opened or whose debugging information cannot be
// read adds nothing; a damaged entry is passed over. Damage that ends the
// reading of a unit early is answered, one line each, naming the file and
// the offset.
// `reader` holds the same file, already loaded. Relocation sections of a
// linked image (kept by --emit-relocs) describe values that are already
// final, so they are applied only for a relocatable object.
std::vector<std::string> collectDwarfFunctions(const std::string& path, const ElfReader& reader,
                                               const SectionIndex& sections, std::vector<Function>& functions);
