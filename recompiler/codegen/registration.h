#pragma once

#include <string>
#include <vector>

#include "records/function.h"

class CodeGenerator;

// The text of "register_functions.cpp": the table that maps every
// registered guest address (entry point, function starts, resumable
// entries, stubs, skipped functions) to its generated function, one slot
// per 4-byte guest word between the lowest and the highest of them.
// Throws std::runtime_error for an unaligned address (recorded under
// "function-table") or an entry point without a name.
std::string registrationSource(const CodeGenerator& generator, const std::vector<Function>& functions);
