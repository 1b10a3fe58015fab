/*
 * Turns guest names, which may hold any bytes, into C++ identifiers, file names and comment text
 * for the generated source. Both sanitizers share the filtering and the reserved-word check and
 * differ in how they treat a leading '_'. outputFunctionName adds an address to the sanitized
 * name, and distinctOutputNames does so for a whole list and settles clashes. File paths are built
 * from the resulting map; a start without an entry falls back to its guest name.
 */
#include "codegen/names.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include <fmt/format.h>

namespace {

// Sorted so that lookups can use binary search.
constexpr std::array<std::string_view, 92> kReservedWords = [] {
  // The size must equal the number of words: a shorter list would leave empty views, which sort
  // first and make the empty string count as reserved, and a longer one would not compile.
  std::array<std::string_view, 92> words = {
      "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
      "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
      "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
      "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
      "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
      "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
      "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
      "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
      "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
      "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
      "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
      "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
      "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
      "xor_eq"};
  // The list above is not in byte order: '_' (0x5F) comes before the lower-case letters, so
  // "const_cast" belongs before "consteval". Without the sort, binary search could miss such
  // words.
  std::sort(words.begin(), words.end());
  return words;
}();

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// Steps shared by both sanitizers; gives true when the name is final.
bool sanitizeCommon(std::string_view name, std::string& out) {
  // Filtering comes first so that the checks see the final spelling: "not-eq" becomes "not_eq",
  // which is reserved, and ends as "ps2_not_eq".
  out = filterIdentifier(name);
  if (out.empty()) return true;
  if (out == "main") {
    out = "ps2_main";
    return true;
  }
  if (isReservedWord(out)) {
    out = "ps2_" + out;
    return true;
  }
  // Here out is not empty, which lets the callers read its first character.
  return false;
}

}  // namespace

bool isReservedWord(std::string_view word) {
  return std::binary_search(kReservedWords.begin(), kReservedWords.end(), word);
}

std::string filterIdentifier(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (unsigned char c : text) out.push_back(isAsciiLetter(c) || isAsciiDigit(c) || c == '_' ? char(c) : '_');
  // After the loop only a digit can meet this test: "3dInit" becomes "_3dInit".
  if (!out.empty() && !isAsciiLetter(static_cast<unsigned char>(out[0])) && out[0] != '_') out.insert(0, 1, '_');
  return out;
}

std::string sanitizeFunctionName(std::string_view name) {
  std::string f;
  if (sanitizeCommon(name, f)) return f;
  // C++ reserves these forms for the implementation: "__start" becomes "ps2___start" and "_Exit"
  // becomes "ps2__Exit", while "_start" stays as it is.
  if (f.size() >= 2 && f[0] == '_' && (f[1] == '_' || isUpper(static_cast<unsigned char>(f[1])))) return "ps2_" + f;
  return f;
}

std::string sanitizeSymbolName(std::string_view name) {
  std::string f;
  if (sanitizeCommon(name, f)) return f;
  if (f[0] == '_') return "ps2" + f;
  return f;
}

std::string outputFunctionName(std::string_view name, uint32_t start, uint32_t end) {
  std::string base = sanitizeFunctionName(name);
  if (base.empty()) base = "func";
  // A function "entry_100" from 0x100 to 0x140 becomes "entry_100_0x140". The comparison is exact,
  // so "entry_0100" there would become "entry_0100_0x100".
  if (base == fmt::format("entry_{:x}", start)) return fmt::format("{}_0x{:x}", base, end);
  return fmt::format("{}_0x{:x}", base, start);
}

std::string outputFunctionName(const Function& function) {
  return outputFunctionName(function.name, function.start, function.end);
}

std::unordered_map<uint32_t, std::string> distinctOutputNames(const std::vector<const Function*>& functions,
                                                              std::vector<RenamedFunction>* renamed) {
  std::unordered_map<uint32_t, std::string> names;
  std::unordered_map<std::string, std::vector<uint32_t>> owners;  // name -> the starts that have it
  names.reserve(functions.size());
  owners.reserve(functions.size());
  for (const Function* f : functions) owners[names[f->start] = outputFunctionName(*f)].push_back(f->start);
  for (const Function* f : functions) {
    // Say "entry_100" runs from 0x100 to 0x140 and another "entry_100" starts at 0x140: both first
    // get "entry_100_0x140". The first changes to "entry_100_0x100", the second keeps its name.
    // owners is not updated on a change, so the result does not depend on the order of the list.
    std::string& name = names[f->start];
    const std::vector<uint32_t>& sharing = owners[name];
    if (sharing.size() < 2) continue;
    std::string base = sanitizeFunctionName(f->name);
    if (base.empty()) base = "func";
    const std::string byStart = fmt::format("{}_0x{:x}", base, f->start);
    if (byStart == name) continue;  // the other one gives way
    const uint32_t other = sharing[0] != f->start ? sharing[0] : sharing[1];
    if (renamed) renamed->push_back({f->start, other, name, byStart});
    name = byStart;
  }
  return names;
}

std::string functionOutputPath(const Function& function, const std::unordered_map<uint32_t, std::string>& outputNames,
                               const std::string& outputFolder) {
  const auto it = outputNames.find(function.start);
  const std::string_view outputName = it != outputNames.end() ? std::string_view(it->second) : std::string_view();
  return (std::filesystem::path(outputFolder) / functionFileName(outputName, function.name, function.start)).string();
}

std::string functionFileName(std::string_view outputName, std::string_view guestName, uint32_t start) {
  const bool complete = !outputName.empty();
  std::string base = complete ? std::string(outputName) : sanitizeFunctionName(guestName);
  for (char& c : base) {
    if (std::string_view("\"$*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
  }
  // An empty guest name at 0x100 gives "func_100" here and "func_100_0x100.cpp" in the end.
  if (base.empty()) base = fmt::format("func_{:x}", start);
  // A generated name already carries an address, perhaps the end address, so only a guest name
  // gets the start, and not twice: "foo_0x100" at 0x100 stays as it is.
  const std::string suffix = fmt::format("_0x{:x}", start);
  if (!complete &&
      !(base.size() >= suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0))
    base += suffix;
  return fitFileName(base, ".cpp", kFunctionFileNameLimit);
}

std::string fitFileName(std::string_view base, std::string_view extension, std::size_t limit) {
  if (limit == 0 || base.size() + extension.size() <= limit) return std::string(base) + std::string(extension);
  std::string_view head = base;
  std::string_view suffix;
  if (base.size() >= 3) {
    const auto pos = base.rfind("_0x");
    if (pos != std::string_view::npos) {
      head = base.substr(0, pos);
      suffix = base.substr(pos);
    }
  }
  // A suffix and extension longer than the limit leave no room for the head.
  const std::size_t fixed = extension.size() + suffix.size();
  // Both values are unsigned, so a plain subtraction could wrap. With limit 100, ".cpp" and
  // "_0x100", 90 characters remain for the head.
  const std::size_t room = limit > fixed ? limit - fixed : 0;
  if (head.size() > room) head = head.substr(0, room);
  return std::string(head) + std::string(suffix) + std::string(extension);
}

std::string commentText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // As a signed char, bytes from 0x80 up would be negative, fall below 0x20 and turn into '?'.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  // A backslash before the line end (blanks may stand between them)
  // splices the next line into the comment.
  std::size_t last = out.find_last_not_of(' ');
  if (last != std::string::npos && out[last] == '\\') out[last] = '?';
  return out;
}
