// The fixed image that the function-map target reads maps against: two
// code sections, a data section and a few function symbols (sized,
// unsized, one in the data).
#pragma once

#include <string>

namespace fuzz {

std::string functionMapImage();

}  // namespace fuzz
