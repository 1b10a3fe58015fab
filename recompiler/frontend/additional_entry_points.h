#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "records/elf_types.h"
#include "records/function.h"
#include "records/instruction.h"

class CodeGenerator;

// Places where execution may enter a generated function in the middle:
// returns from calls, jumps from other functions, configured entry points.
// Trnspiler::discoverAdditionalEntryPoints collects them per owning
// function; these are its steps, in the order it takes them.

using DecodedBodies = std::unordered_map<uint32_t, std::vector<Instruction>>;
using ResumableEntries = std::unordered_map<uint32_t, std::vector<uint32_t>>;

// A function made for a configured entry that no function covered:
// "entry_" and its address.
bool isSynthesizedEntryName(const std::string& name);

// The configured places where the guest may enter its code: the entry
// points, and the stubbed addresses whose handler the runtime does not have
// (they stay guest code). Sorted, without duplicates.
std::vector<uint32_t> configuredEntryCandidates(const std::unordered_set<uint32_t>& entryAddresses,
                                                const std::unordered_set<uint32_t>& stubAddresses,
                                                const std::unordered_map<uint32_t, std::string>& stubBindings);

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

// The candidates that are neither a function start nor already an entry of
// some owner, in candidate order.
std::vector<uint32_t> orphanCandidates(const std::vector<Function>& functions, const std::vector<uint32_t>& candidates,
                                       const ResumableEntries& entries);

// Analyses every recompiled function (a synthesized one only when no
// ordinary function holds it) and adds its resume points and fallback
// entries to its own list, and each target inside another function to that
// function's list.
void collectAnalysedEntries(const std::vector<Function>& functions, const DecodedBodies& decoded,
                            const CodeGenerator& generator, ResumableEntries& entries);

// Sorts every list, drops duplicates and empty lists; gives the number of
// entries left.
std::size_t normalizeResumableEntries(ResumableEntries& entries);
