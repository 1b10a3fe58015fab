// A function-map CSV read against a fixed image (map_image.h): the
// records it keeps start in code and end inside their section, and the
// function list built with it keeps its promise.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/elf_parser.h"
#include "frontend/function_map.h"
#include "function_list_check.h"
#include "fuzz_support.h"
#include "map_image.h"
#include "records/diagnostics_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The image is loaded once; each input starts from what discovery found.
  static fuzz::MemoryFile image("map_image.elf");
  static fuzz::MemoryFile map("functions.csv");
  static ElfParser parser((image.set(fuzz::functionMapImage()), image.path()));
  static const std::vector<Function> discovered = [] {
    fuzz::check(parser.parse(), "the fixed image does not load");
    return parser.functions();
  }();
  map.set(std::string_view(reinterpret_cast<const char*>(data), size));
  DiagnosticsReport report;
  parser.setDiagnostics(&report);
  parser.functions() = discovered;

  const FunctionMapFile file = readFunctionMap(map.path(), parser);
  fuzz::check(file.opened, "the map does not open");
  for (const Function& f : file.functions) {
    const Section* section = parser.findSection(f.start);
    fuzz::check(section != nullptr, "a kept record outside the code");
    fuzz::check(f.end > f.start && uint64_t(f.end) <= uint64_t(section->address) + section->size,
                "a kept record that does not end inside its section");
    fuzz::check(file.starts.count(f.start) == 1, "a kept start missing from the start set");
  }

  parser.loadGhidraFunctionMap(map.path());
  fuzz::checkFunctionList(parser, parser.finalizeFunctions());
  return 0;
}
