#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// One configured jump-table slot: its index as written and the guest code
// address it sends control to.
struct JumpTableEntry {
  uint32_t index = 0;
  uint32_t target = 0;
};

// A jump table named in the configuration. The code generator uses the
// address and the targets; the base register and the indexes are kept as
// read.
struct JumpTable {
  uint32_t address = 0;
  uint32_t baseRegister = 0;
  std::vector<JumpTableEntry> entries;
};

// Everything one recompiler run takes from its TOML file; one field per key,
// defaults as a freshly constructed record.
struct DozoviilerConfig {
  std::string input;          // guest ELF path
  std::string output;         // output folder
  std::string ghidra_output;  // function-map CSV, unused when empty
  bool single_file_output = false;
  bool low_memory_mode = false;
  int32_t output_worker_threads = 0;  // 0: the output driver decides
  bool patch_syscalls = false;
  bool patch_cop0 = true;
  bool patch_cache = true;
  std::vector<std::string> skip;
  std::unordered_map<uint32_t, std::string> patches;  // address -> replacement word as text
  std::vector<std::string> stubs;
  std::vector<std::string> entries;             // entry_points and untracked_stubs, sorted, unique
  std::unordered_map<uint32_t, uint32_t> mmio;  // instruction address -> MMIO address
  std::vector<JumpTable> jump_tables;
};
