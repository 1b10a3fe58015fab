// Shared set-up of the recompiler tests: both units set up and restarted in
// the real code cache, with a block compiler that counts what it is asked to
// build instead of translating VU code.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vu/microvu/microvu_vocabulary.h"
#include "vu/microvu/mvu_unit.h"

namespace mvutest {

struct BuiltBlock {
  u32 startPC;
  mVUpipeState state;
  u8* code;
};

// Compiles a block the way the block compiler's set-up does (program range
// opened at the start, state copied into the working and last state, block
// registered), covers `pairsPerBlock` pairs of micro memory, writes
// `codeBytes` bytes of INT3 and then runs `link` for the successors.
struct CountingBuilder {
  std::vector<BuiltBlock> built;
  u32 pairsPerBlock = 1;
  u32 codeBytes = 16;
  std::function<void(microVU& unit, u32 startPC)> link;
};

u8* countingBuild(microVU& unit, u32 startPC, const mVUpipeState* state);

class RecompilerTest : public ::testing::Test {
 public:
  // The recompiler's messages during the test, formatted, each after its
  // level and colour: "4/6 microVU1: ...".
  static std::vector<std::string> logged;

 protected:
  void SetUp() override;
  void TearDown() override;

  // What the entry routine and the exit routine do around a run, without
  // running anything: the entry's lookup, then the exit bookkeeping.
  u8* enter(microVU& unit, u32 startPC, u32 cycles = 1000);
  u8* enterVu1(u32 startPC, u32 cycles = 1000) { return enter(microVU1, startPC, cycles); }

  // Writes a 32-bit word into VU1 micro memory.
  static void pokeVu1(u32 byteAddress, u32 value);

  CountingBuilder builder;

 private:
  bool savedMemoSwitches_[2] = {};
};

// A state with the given quick-key bytes and the rest zero.
mVUpipeState stateWithKey(u8 exactFlagMask, u8 flagSlots = 0, u32 kickRun = 0);

// exactFlagMask of a state that must match all flag instances exactly.
constexpr u8 kExactFlagsForTest = 7;
constexpr u32 kVu1MicroSizeForTest = 0x4000;

}  // namespace mvutest
