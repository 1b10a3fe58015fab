#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/function.h"

// Guest names become identifiers and file names of the generated code here.
// Guest names may hold any bytes (ELF strings, DWARF, the function map);
// every byte outside ASCII letters, digits and '_' counts as neither.

// True for the C++ keywords and alternative tokens that no generated
// identifier may take. "main" is not one of them; the sanitizers treat it
// on their own.
bool isReservedWord(std::string_view word);

// Keeps ASCII letters, digits and '_', puts '_' in place of every other
// byte, and puts '_' in front of a leading digit.
std::string filterIdentifier(std::string_view text);

// The identifier of a function's generated name. Names beginning "__" or
// "_" and an upper-case letter get the prefix "ps2_".
std::string sanitizeFunctionName(std::string_view name);

// The identifier of a symbol that has no generated name: every name that
// begins with '_' gets the prefix "ps2".
std::string sanitizeSymbolName(std::string_view name);

// The generated name of a function: sanitized name (or "func"), "_0x" and
// the start address; a synthesized "entry_<start>" function takes its end
// address instead.
std::string outputFunctionName(std::string_view name, uint32_t start, uint32_t end);

std::string outputFunctionName(const Function& function);

// A function whose generated name had to change: its start, the start of
// the function that has that name too, the name it would have had, the
// one it got.
struct RenamedFunction {
  uint32_t start = 0, other = 0;
  std::string wanted, given;
};

// The generated names of the given functions (one per start), all
// distinct. Names end in the start address, so only the "entry_" rule can
// give one name twice: a function named "entry_<X>" at X ending at Y and a
// function of the same name starting at Y. The function the rule named
// then ends its name in its start instead, and is listed in `renamed`.
std::unordered_map<uint32_t, std::string> distinctOutputNames(const std::vector<const Function*>& functions,
                                                              std::vector<RenamedFunction>* renamed);

// Function file names are shortened to this many characters.
inline constexpr std::size_t kFunctionFileNameLimit = 100;

// The path of a function's own source file in the output folder: its
// generated name from outputNames (else its sanitized guest name with the
// address) and ".cpp", shortened to 100 characters.
std::string functionOutputPath(const Function& function, const std::unordered_map<uint32_t, std::string>& outputNames,
                               const std::string& outputFolder);

// The file name (no folder) of a function's own source file. outputName is
// the function's generated name when it has one, else empty.
std::string functionFileName(std::string_view outputName, std::string_view guestName, uint32_t start);

// Cuts base so that base + extension holds at most limit characters,
// keeping the last "_0x..." address part of base whole. A limit of 0 means
// no limit.
std::string fitFileName(std::string_view base, std::string_view extension, std::size_t limit);

// Text that is safe inside a generated "//" comment: control characters
// would end the comment (or, for a trailing backslash, continue it onto the
// next line) and let guest strings inject code into the generated source.
std::string commentText(std::string_view text);
