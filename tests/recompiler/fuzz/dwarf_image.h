// The DWARF target's input format, shared with its seed maker: one flag
// byte (bit 0: a relocatable object), then records of
//   [section id: 1][length: 2, little-endian][bytes]
// each giving one section of the image by its id in kDwarfSectionNames.
// The image around them is fixed: code at 0x100000 (.text, 64 KiB, no
// bytes), a symbol table for the relocation sections to name.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace fuzz {

inline constexpr std::array<std::string_view, 16> kDwarfSectionNames = {
    ".debug_info", ".debug_abbrev",      ".debug_str",      ".debug_line",     ".debug_ranges",  ".debug_rnglists",
    ".debug_addr", ".debug_str_offsets", ".debug_line_str", ".debug_loclists", ".debug_aranges", ".debug_types",
    ".debug_loc",  ".rel.debug_info",    ".symtab",         ".strtab",
};

// The ELF image the record list describes.
std::string dwarfImage(std::string_view input);

}  // namespace fuzz
