// The DWARF pass over an image whose debugging sections are the fuzz input
// (dwarf_image.h): every function it adds starts in the code and ends
// above its start.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dwarf_image.h"
#include "frontend/dwarf_functions.h"
#include "frontend/elf_reader.h"
#include "frontend/section_index.h"
#include "fuzz_support.h"
#include "records/elf_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so one in-memory file serves the whole process; set() replaces its contents for each
  // input.
  static fuzz::MemoryFile file("dwarf.elf");
  const std::string image = fuzz::dwarfImage(std::string_view(reinterpret_cast<const char*>(data), size));
  file.set(image);

  ElfReader reader;
  std::string error;
  // The builder must give a loadable image for any input, so a refusal here counts as a failure
  // and not as an uninteresting input.
  fuzz::check(reader.load(file.path(), &error), "the built image does not load: " + error);
  std::vector<Section> sections;
  for (const ElfSectionHeader& header : reader.sections()) {
    if (header.name != ".text") continue;
    Section text;
    text.name = header.name;
    text.address = uint32_t(header.address);
    text.size = uint32_t(header.size);
    text.isCode = true;
    // The image's .text is NOBITS: it has an address range but no bytes, and that range is what
    // the index needs to judge function starts.
    text.isBss = true;
    sections.push_back(text);
  }
  const SectionIndex index(sections);
  std::vector<Function> functions;
  // Without DWARF sections the list stays empty and the checks below have nothing to test.
  if (hasDwarfSections(reader)) collectDwarfFunctions(file.path(), reader, index, functions);
  for (const Function& f : functions) {
    fuzz::check(index.inCode(f.start), "a DWARF function outside the code");
    fuzz::check(f.end > f.start, "a DWARF function that does not end above its start");
    fuzz::check(!f.name.empty(), "a DWARF function without a name");
  }
  return 0;
}
