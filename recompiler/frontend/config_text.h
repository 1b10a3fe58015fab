#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The configuration file's text, read and checked before the TOML library
// sees it: the library reads a folder or a device as if it were a file,
// misreads some invalid UTF-8 (past the end of its buffer), and recurses
// once per level of nested arrays and inline tables.
inline constexpr std::size_t kMaxConfigBytes = 16u << 20;
inline constexpr std::size_t kMaxConfigNesting = 64;

// The whole file. Throws std::runtime_error naming the file when it cannot
// be opened (the library's own text), is not a regular file or is larger
// than kMaxConfigBytes.
std::string readConfigFile(const std::string& path);

// Throws std::runtime_error naming the file and the line when the text is
// not valid UTF-8 or nests arrays and inline tables (table headers count
// too) deeper than kMaxConfigNesting. Strings and comments do not count.
void checkConfigText(std::string_view text, const std::string& path);
