#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "records/elf_types.h"

// Static initializers: the functions the guest runs before main, found by
// name and through the guest's initializer tables.

// Guest function-name prefixes that mark static initializers.
inline constexpr std::array<std::string_view, 6> kInitializerPrefixes = {
    "__ct__",
    "__sinit_",
    "_GLOBAL__sub_I_",
    "GLOBAL__sub_I_",
    "__static_initialization_and_destruction_",
    "__do_global_ctors",
};

// The name begins with one of kInitializerPrefixes.
bool isInitializerName(const std::string& name);

// Every word of the sections named ".ctors", ".init_array" and
// ".preinit_array", read as little-endian 32-bit addresses from offset 0;
// 0 and 0xFFFFFFFF (the tables' own markers) and a trailing part shorter
// than a word are left out.
std::unordered_set<uint32_t> initializerTableTargets(const std::vector<Section>& sections);
