// Which registers hold values known while a function is rendered, and the
// constant addresses the loads and stores get from them.
#include "codegen/register_constants.h"

#include <gtest/gtest.h>

#include "guest_fixture.h"

namespace {

constexpr uint32_t kBase = 0x100000;

TEST(RegisterConstants, UpdateRulesAndConstantAddresses) {
  struct Case {
    std::string source;                           // the instructions, applied in order
    std::vector<std::pair<int, uint32_t>> known;  // registers known afterwards with their values
    std::vector<int> unknown;                     // registers not known afterwards
    ConstAddress lastAddress;                     // the constant address of the last instruction
  };
  const Case cases[] = {
      {"lui $8, 0x1000\nori $8, $8, 0xa000\nsw $4, 0($8)", {{8, 0x1000A000}}, {4}, {true, 0x1000A000}},
      {"lui $8, 0x8000\naddiu $9, $8, -16\nlw $2, 4($9)", {{8, 0x80000000}, {9, 0x7FFFFFF0}}, {2}, {true, 0x7FFFFFF4}},
      {"lui $8, 0x12\nlui $9, 0x34\naddu $10, $8, $9\nor $11, $8, $9", {{10, 0x460000}, {11, 0x360000}}, {}, {}},
      {"lui $8, 0x1\ndaddu $9, $8, $8", {{9, 0x20000}}, {}, {}},
      {"ori $8, $0, 0xff00\nandi $9, $8, 0x0ff0\nxori $10, $8, 0xffff", {{9, 0x0F00}, {10, 0x00FF}}, {}, {}},
      // a write to register 0 changes nothing
      {"lui $8, 0x12\naddu $0, $8, $8", {{0, 0}, {8, 0x120000}}, {}, {}},
      // an unknown operand makes the result unknown, the rest stays
      {"lui $8, 0x12\naddu $9, $8, $4", {{8, 0x120000}}, {9}, {}},
      // any other register write of SPECIAL, MULT (HI/LO) and other opcodes forget everything
      {"lui $8, 0x12\nsll $9, $8, 2", {}, {8, 9}, {}},
      {"lui $8, 0x12\nmult $4, $5", {}, {8}, {}},
      {"lui $8, 0x12\nslti $9, $4, 3", {}, {8, 9}, {}},
      // loads forget only their target; stores change nothing
      {"lui $8, 0x12\nlui $9, 0x34\nlw $9, 0($8)\nsw $8, 0($8)", {{8, 0x120000}}, {9}, {true, 0x120000}},
      // unaligned accesses never get a constant address
      {"lui $8, 0x12\nlwl $2, 3($8)", {{8, 0x120000}}, {2}, {}},
      {"lui $8, 0x12\nswr $2, 0($8)", {{8, 0x120000}}, {}, {}},
      // an unknown base gives no address
      {"lw $2, 0($4)", {}, {2}, {}},
  };
  for (const Case& c : cases) {
    const auto insts = fixture::assemble(c.source, kBase);
    ASSERT_FALSE(insts.empty()) << c.source;
    RegisterConstants constants;
    resetConstants(constants);
    ConstAddress last;
    for (const Instruction& inst : insts) {
      last = constAddressFor(inst, constants);
      updateConstants(inst, constants);
    }
    for (const auto& [reg, value] : c.known) {
      EXPECT_TRUE(constants.known[reg]) << c.source << "\nregister " << reg;
      EXPECT_EQ(constants.value[reg], value) << c.source << "\nregister " << reg;
    }
    for (int reg : c.unknown) EXPECT_FALSE(constants.known[reg]) << c.source << "\nregister " << reg;
    EXPECT_EQ(last.known, c.lastAddress.known) << c.source;
    if (c.lastAddress.known) EXPECT_EQ(last.address, c.lastAddress.address) << c.source;
  }
}

}  // namespace
