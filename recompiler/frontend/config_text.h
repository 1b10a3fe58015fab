#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The configuration file's text, read and checked before the TOML library
// sees it: the library reads a folder or a device as if it were a file,
// misreads some invalid UTF-8 (past the end of its buffer), and recurses
// once per level of nested arrays, inline tables and dotted keys.
inline constexpr std::size_t kMaxConfigBytes = 16u << 20;
// The library's time grows with the square of a line's length (it looks
// over the whole line again for every value on it). A file of lines this
// long still parses in a moment; hand-written and generated configurations
// stay far below it.
inline constexpr std::size_t kMaxConfigLineBytes = 4096;
inline constexpr std::size_t kMaxConfigNesting = 64;

// The whole file. Throws std::runtime_error naming the file when it cannot
// be opened (the library's own text), is not a regular file or is larger
// than kMaxConfigBytes.
std::string readConfigFile(const std::string& path);

// Throws std::runtime_error naming the file and the line when a line is
// longer than kMaxConfigLineBytes (line end not counted), the text is not
// valid UTF-8 or it nests deeper than kMaxConfigNesting: every open
// bracket or brace and every part of the dotted keys that lead to a value
// (its table header's included) is a level. Strings and comments do not
// count.
void checkConfigText(std::string_view text, const std::string& path);
