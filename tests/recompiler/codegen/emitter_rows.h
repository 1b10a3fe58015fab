#pragma once

// Shared by the emitter table tests: a row pairs one instruction word with
// the statement its emitter writes, or with the run-time error of a word
// that has no translation, and the emitted statements are compiled against
// the test runtime with every host compiler.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "records/instruction.h"

namespace emitter_rows {

// Where every row's word is decoded.
constexpr uint32_t kAddress = 0x100000;

struct GoldenRow {
  uint32_t word;
  const char* statement;  // empty: the word has no translation
  const char* reason;     // the run-time error of an untranslated word
};

// The row's statement, or the generator's throwing statement for a word
// without a translation.
std::string expectedStatement(const GoldenRow& row);

// Translates every row's word and expects its statement; check (if given)
// sees each decoded instruction first. Gives the number of rows that have
// a translation.
std::size_t expectRows(std::span<const GoldenRow> rows, const std::function<void(const Instruction&)>& check = {});

// The translations of the rows' words, in order.
std::vector<std::string> translateAll(std::span<const GoldenRow> rows);

// Puts the statements, one a line, into a generated function of that name
// and expects it to compile against the test runtime with every host
// compiler.
void expectCompiles(const std::string& function, const std::vector<std::string>& statements);

}  // namespace emitter_rows
