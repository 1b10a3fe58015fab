#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "records/function.h"

class ElfParser;

// A function-map file, as a disassembler exports it: a header line, then
// one record per line, "name,start,end,<anything>" (start and end in C
// notation, 32 bits).
struct FunctionMapFile {
  bool opened = false;
  // Why a file that exists was not read: it is not a regular file (a
  // device or a pipe may never end), a file of the kernel's own file
  // systems, larger than kMaxFunctionMapBytes, or it failed to read.
  std::string refused;
  // The usable records, in file order: the start in a code section, the
  // end clamped to that section and above the start.
  std::vector<Function> functions;
  std::unordered_set<uint32_t> starts;
  std::size_t outsideCode = 0;  // records whose start lies in no code section
  std::size_t badRange = 0;     // records left without a range after clamping
  // Records whose start is not on an instruction boundary (a multiple of
  // 4): name and start, never used.
  std::vector<Function> unaligned;
};

// A map of a whole game takes a few MiB.
inline constexpr std::uintmax_t kMaxFunctionMapBytes = 64u << 20;

FunctionMapFile readFunctionMap(const std::string& path, const ElfParser& image);

// The map is the better source: its functions join the list, the heuristic
// placeholders it does not confirm go, and at each start the best entry in
// map order stays.
void mergeFunctionMap(std::vector<Function>& functions, const FunctionMapFile& map);
