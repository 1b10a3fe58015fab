// Decodes a form's bytes with Zydis and compares them with its meaning.
#pragma once

#include <string>

#include "tests/common/emitter/property_forms.h"

namespace emitter_property {

// "" when `bytes` (emitted at `buffer`) decode to exactly the instructions
// the form means; otherwise what differs.
std::string CheckWithDisassembler(const Form& form, u8* buffer, size_t length);

}  // namespace emitter_property
