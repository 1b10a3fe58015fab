#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "frontend/section_index.h"
#include "records/function.h"

// Heuristic function starts of an image without (or beyond) debugging
// information: the entry point, JAL targets, address constants, code
// pointers in data and chains of return stubs. Each start in a code section
// becomes an unnamed function "sub_XXXXXXXX" with an open end, appended in
// address order.
void discoverFunctionsHeuristically(const SectionIndex& sections, uint32_t entryPoint,
                                    std::vector<Function>& functions);

// Code pointers in data sections that look like function starts: every one
// in an initializer table, elsewhere those that sit beside another strong
// pointer or in a recognisable record.
void scanDataPointerTables(const SectionIndex& sections, std::unordered_set<uint32_t>& candidates);

// A two-word return stub (jr ra; jr ra in its slot) right after a known
// start begins another stub; runs of them are followed from the first.
void scanReturnStubChains(const SectionIndex& sections, std::unordered_set<uint32_t>& candidates);
