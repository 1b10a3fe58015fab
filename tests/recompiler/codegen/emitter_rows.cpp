/*
 * Checks instruction words against the C++ statements the generator writes for them. Both
 * translating functions decode at kAddress and start a new generator without sections, so neither
 * depends on earlier calls. The strings from translateAll can go straight to expectCompiles, which
 * wraps them in a function.
 */
#include "emitter_rows.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "guest_fixture.h"

namespace emitter_rows {

std::string expectedStatement(const GoldenRow& row) {
  // An empty statement selects the throwing form, with the word padded to eight digits: 0x1F gives
  // raw=0x0000001F.
  if (row.statement[0]) return row.statement;
  return fmt::format("throw std::runtime_error(\"{} at 0x{:X} raw=0x{:08X}\");", row.reason, kAddress, row.word);
}

std::size_t expectRows(std::span<const GoldenRow> rows, const std::function<void(const Instruction&)>& check) {
  CodeGenerator gen({}, nullptr);
  std::size_t translated = 0;
  for (const auto& row : rows) {
    const Instruction inst = fixture::decodeWord(kAddress, row.word);
    if (check) check(inst);
    EXPECT_EQ(gen.translateInstruction(inst), expectedStatement(row)) << fmt::format("word 0x{:08X}", row.word);
    // Counted from the row's own text, so a failed comparison does not change the total.
    translated += row.statement[0] != 0;
  }
  return translated;
}

std::vector<std::string> translateAll(std::span<const GoldenRow> rows) {
  CodeGenerator gen({}, nullptr);
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(gen.translateInstruction(fixture::decodeWord(kAddress, row.word)));
  return out;
}

void expectCompiles(const std::string& function, const std::vector<std::string>& statements) {
  std::string source = "#include \"ps2_runtime_macros.h\"\n#include \"ps2_runtime.h\"\nvoid " + function +
                       "(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {\n";
  for (const auto& statement : statements) source += "    " + statement + "\n";
  source += "}\n";
  for (const auto& compiler : fixture::compilers()) EXPECT_EQ(fixture::compileErrors(compiler, source), "") << compiler;
}

}  // namespace emitter_rows
