#pragma once

#include <vector>

#include "records/function.h"

class ElfParser;

// The finished function list of a loaded image: the function symbols and
// the discovered functions (DWARF, code scans, the function map) merged to
// one function per start, in address order. Sized function symbols and
// really named functions give trusted ends; a heuristic start inside a
// trusted range is a branch target, not a function; a real name beats a
// placeholder; an open end runs to the next function or the end of its
// section.
std::vector<Function> finalizeFunctionList(const ElfParser& parser);
