/*
 * Builds one ELF image from repeated return stubs, a zeroed data block and a hand-written symbol
 * table; symbols refer to sections by position and to names by byte offset, so reordering either
 * means renumbering them.
 */
#include "map_image.h"

#include <vector>

#include "fuzz_support.h"

namespace fuzz {

std::string functionMapImage() {
  constexpr uint32_t kShtSymtab = 2, kShtStrtab = 3, kSttFunc = 2, kStbGlobal = 1;
  // jr $ra; nop, repeated: every word decodes, returns end functions.
  std::string code;
  for (int i = 0; i < 64; ++i) {
    put32(code, 0x03E00008);
    put32(code, 0);
  }
  std::vector<ElfSectionSpec> sections(5);
  sections[0] = {".text", 1, kShfAlloc | kShfExec, 0x100000, code};
  sections[1] = {".text.more", 1, kShfAlloc | kShfExec, 0x200000, code.substr(0, 64)};
  sections[2] = {".data", 1, kShfAlloc | kShfWrite, 0x300000, std::string(64, '\0')};
  // Names start at offsets 1, 6, 13 and 26, as the symbols below give them. The explicit length
  // keeps the embedded nulls; without it the leading one would end the string at once.
  const std::string names = std::string("\0main\0helper\0sub_00100040\0table\0", 33);
  std::string symbols = elfSymbol(0, 0, 0, 0, 0);
  symbols += elfSymbol(1, 0x100000, 32, kStbGlobal << 4 | kSttFunc, 1);
  symbols += elfSymbol(6, 0x100020, 0, kStbGlobal << 4 | kSttFunc, 1);
  symbols += elfSymbol(13, 0x100040, 16, kSttFunc, 1);
  // Section numbers count from 1, after ELF's null section, so 3 is .data.
  symbols += elfSymbol(26, 0x300000, 8, kStbGlobal << 4 | kSttFunc, 3);
  sections[3] = {".symtab", kShtSymtab, 0, 0, symbols, 0, ".strtab", "", 16};
  sections[4] = {".strtab", kShtStrtab, 0, 0, names};
  return buildElf32(sections, 0x100000);
}

}  // namespace fuzz
