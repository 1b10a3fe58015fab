#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/elf_types.h"
#include "records/function.h"
#include "records/instruction.h"

// Places where execution may enter a generated function in the middle:
// returns from calls, jumps from other functions, configured entry points.
// Trnspiler::discoverAdditionalEntryPoints collects them per owning
// function; these are its steps.

using DecodedBodies = std::unordered_map<uint32_t, std::vector<Instruction>>;
using ResumableEntries = std::unordered_map<uint32_t, std::vector<uint32_t>>;

// A function made for a configured entry that no function covered:
// "entry_" and its address.
bool isSynthesizedEntryName(const std::string& name);

// Adds every candidate that is not a function start to the list of its
// owner: the innermost decoded function holding an instruction exactly at
// that address. Gives the number of entries added.
std::size_t collectConfiguredResumableEntries(const std::vector<Function>& functions, const DecodedBodies& decoded,
                                              const std::vector<uint32_t>& candidates, ResumableEntries& entries);

// Makes a function "entry_<address>" for every orphan inside a code section
// that is no function start yet, reaching to the next function start, the
// next orphan or the section end, and decodes it with `decode` (which stores
// its body). Kept functions join the list, which is then sorted by start.
// Gives the number kept.
std::size_t synthesizeEntryFunctions(std::vector<Function>& functions, const std::vector<Section>& sections,
                                     const std::vector<uint32_t>& orphans,
                                     const std::function<bool(Function&)>& decode);
