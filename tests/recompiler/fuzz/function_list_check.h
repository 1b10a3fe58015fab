// The promise of a finished function list, checked by the targets that
// build one: one function per start, in address order, each starting in a
// code section on a word boundary and ending above its start.
#pragma once

#include <vector>

#include "frontend/elf_parser.h"
#include "fuzz_support.h"
#include "records/function.h"

namespace fuzz {

inline void checkFunctionList(const ElfParser& image, const std::vector<Function>& functions) {
  for (size_t i = 0; i < functions.size(); ++i) {
    const Function& f = functions[i];
    check(f.end > f.start, "a function that does not end above its start");
    check(f.start % 4 == 0, "an unaligned function start");
    check(image.findSection(f.start) != nullptr, "a function outside the code");
    check(i == 0 || functions[i - 1].start < f.start, "functions out of order or twice at one start");
  }
}

}  // namespace fuzz
