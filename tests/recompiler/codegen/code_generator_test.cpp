/*
 * Checks the state a CodeGenerator is given through its constructor and setters, and what it makes
 * of an instruction it can't translate. Names come from function symbols or from
 * setFunctionNames(), jump tables and resumable entries are reduced to sorted lists without
 * duplicates, and an untranslatable word becomes a throw statement plus, when a report is
 * attached, one event.
 */
#include "codegen/code_generator.h"

#include <gtest/gtest.h>

#include "guest_fixture.h"
#include "records/diagnostics_report.h"
#include "records/dozoviiler_config.h"

namespace {

Symbol symbol(const std::string& name, uint32_t address, bool isFunction) {
  Symbol s;
  s.name = name;
  s.address = address;
  s.isFunction = isFunction;
  return s;
}

// A name set through setFunctionNames() wins over the symbol at the same address: 0x100100 has
// both and gives both_0x100100. Symbols that aren't functions and unknown addresses give an empty
// string.
TEST(CodeGeneratorNames, GeneratedNameThenFunctionSymbolThenNothing) {
  CodeGenerator gen({symbol("_start", 0x100000, true), symbol("second", 0x100000, true), symbol("both", 0x100100, true),
                     symbol("data", 0x200000, false), symbol("main", 0x100200, true)},
                    nullptr);
  gen.setFunctionNames({{0x100100, "both_0x100100"}});
  EXPECT_EQ(gen.getFunctionName(0x100000), "ps2_start");  // the first symbol at an address wins
  EXPECT_EQ(gen.getFunctionName(0x100100), "both_0x100100");
  EXPECT_EQ(gen.getFunctionName(0x200000), "");
  EXPECT_EQ(gen.getFunctionName(0x100200), "ps2_main");
  EXPECT_EQ(gen.getFunctionName(0x300000), "");
}

TEST(CodeGeneratorUnhandled, ThrowingStatementAndReportEntry) {
  // Opcode 0x3B is reserved on the R5900: no emitter will ever translate it.
  Instruction inst = fixture::decodeWord(0x100010, 0xEC000000);
  const std::string expected = "throw std::runtime_error(\"Unhandled opcode: 0x3B at 0x100010 raw=0xEC000000\");";

  // Without a report the statement is still produced, so diagnostics are optional.
  CodeGenerator quiet({}, nullptr);
  EXPECT_EQ(quiet.emitUnhandled(inst, "Unhandled opcode: 0x3B"), expected);

  CodeGenerator gen({}, nullptr);
  DiagnosticsReport report;
  gen.setDiagnostics(&report);
  gen.setFunctionNames({{0x100000, "guest_0x100000"}});
  Function f;
  f.name = "guest";
  f.start = 0x100000;
  // The end is exclusive: the single instruction at 0x100010 takes four bytes.
  f.end = 0x100014;
  const std::string text = gen.generateFunction(f, {inst}, false);
  EXPECT_NE(text.find("    ctx->pc = 0x100010u;\n    " + expected + "\n"), std::string::npos) << text;
  const auto events = report.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].category, "unhandled-instruction");
  // The event carries the address in its own field, so the message omits it.
  EXPECT_EQ(events[0].message, "Unhandled opcode: 0x3B raw=0xec000000");
  EXPECT_EQ(events[0].functionName, "guest");  // the guest name, not the generated one
  EXPECT_EQ(events[0].address, 0x100010u);
  EXPECT_EQ(report.counters().unhandledInstructions, 1u);
}

TEST(CodeGeneratorSetters, JumpTablesAndEntriesAreSortedUnions) {
  JumpTable a;
  a.address = 0x300000;
  a.entries = {{0, 0x100040}, {1, 0x100010}, {2, 0x100040}};
  JumpTable b;
  b.address = 0x300000;
  b.entries = {{0, 0x100020}, {5, 0x100010}};
  JumpTable c;
  c.address = 0x300100;
  c.entries = {{0, 0x100008}};
  CodeGenerator gen({}, nullptr);
  // Tables a and b share an address, so their targets merge; 0x100040 and 0x100010 each occur
  // twice and are kept once.
  gen.setJumpTables({a, b, c});
  EXPECT_EQ(gen.jumpTables().at(0x300000), (std::vector<uint32_t>{0x100010, 0x100020, 0x100040}));
  EXPECT_EQ(gen.jumpTables().at(0x300100), (std::vector<uint32_t>{0x100008}));
  // A second call replaces the earlier tables rather than adding to them.
  gen.setJumpTables({c});
  EXPECT_EQ(gen.jumpTables().count(0x300000), 0u);

  gen.setResumableEntries({{0x100000, {0x100020, 0x100008, 0x100020}}});
  EXPECT_EQ(gen.resumableEntries().at(0x100000), (std::vector<uint32_t>{0x100008, 0x100020}));
}

TEST(CodeGeneratorCopies, CopiesKeepTheirOwnState) {
  std::vector<Section> sections(1);
  DiagnosticsReport report;
  CodeGenerator gen({}, &sections);
  gen.setDiagnostics(&report);
  gen.setFunctionNames({{0x100000, "a_0x100000"}});
  CodeGenerator copy = gen;
  copy.setFunctionNames({{0x100000, "b_0x100000"}});
  EXPECT_EQ(gen.getFunctionName(0x100000), "a_0x100000");
  EXPECT_EQ(copy.getFunctionName(0x100000), "b_0x100000");
  // The copy holds the same pointers, so both generators share one section list and one report.
  EXPECT_EQ(copy.sections(), &sections);
  EXPECT_EQ(copy.report(), &report);
}

}  // namespace
