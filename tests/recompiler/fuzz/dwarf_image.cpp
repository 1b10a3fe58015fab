/*
 * Turns fuzz input into a small ELF image by cutting it into records, turning those into section
 * specs behind a fixed code section, and handing the list to buildElf32(). Any input is accepted,
 * since ids wrap and lengths are cut to what is left.
 */
#include "dwarf_image.h"

#include <map>
#include <vector>

#include "fuzz_support.h"

namespace fuzz {

namespace {

constexpr uint32_t kCodeBase = 0x100000, kCodeSize = 0x10000;
constexpr uint32_t kShtSymtab = 2, kShtStrtab = 3, kShtNobits = 8, kShtRel = 9;

}  // namespace

std::string dwarfImage(std::string_view input) {
  const bool relocatable = !input.empty() && (input[0] & 1);
  size_t at = input.empty() ? 0 : 1;
  // A later record of one id replaces the earlier one.
  std::map<size_t, std::string> records;
  // A tail shorter than a record header is ignored. The subtraction cannot wrap, because at never
  // passes the end. Length bytes 02 01 mean 258, and id 16 wraps to 0, .debug_info.
  while (input.size() - at >= 3) {
    const size_t id = uint8_t(input[at]) % kDwarfSectionNames.size();
    const size_t length = uint8_t(input[at + 1]) | size_t(uint8_t(input[at + 2])) << 8;
    at += 3;
    const size_t taken = std::min(length, input.size() - at);
    records[id] = std::string(input.substr(at, taken));
    at += taken;
  }

  std::vector<ElfSectionSpec> sections;
  ElfSectionSpec text;
  text.name = ".text";
  text.type = kShtNobits;
  text.flags = kShfAlloc | kShfExec;
  text.address = relocatable ? 0 : kCodeBase;
  text.nobitsSize = kCodeSize;
  sections.push_back(text);
  // The map is walked by id, so section order does not depend on record order.
  for (const auto& [id, bytes] : records) {
    ElfSectionSpec s;
    s.name = std::string(kDwarfSectionNames[id]);
    s.bytes = bytes;
    if (s.name == ".symtab") {
      s.type = kShtSymtab;
      s.entrySize = 16;
      // Links are given by name; buildElf32() turns a name that is absent into index 0.
      s.link = ".strtab";
    } else if (s.name == ".strtab") {
      s.type = kShtStrtab;
    } else if (s.name == ".rel.debug_info") {
      s.type = kShtRel;
      s.entrySize = 8;
      s.link = ".symtab";
      s.info = ".debug_info";
    }
    sections.push_back(std::move(s));
  }
  return buildElf32(sections, relocatable ? 0 : kCodeBase, relocatable ? 1 : 2);
}

}  // namespace fuzz
