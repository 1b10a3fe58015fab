// Names that the tool step deletes after unpacking: patterns relative to
// the tools folder whose last component may hold up to two asterisks.
// Free of platform headers.
#pragma once

#include <span>
#include <string_view>

// The 28 patterns, each starting with its tool's id and a backslash.
std::span<const wchar_t* const> prunePatterns();

// Whether a file or folder name matches a last component with one or two
// asterisks: head*tail or head*middle*tail. The name must be at least as
// long as head, middle and tail together, begin with head, end with tail
// and, when there is a middle, contain it anywhere. Exact, case-sensitive.
bool matchesPruneComponent(std::wstring_view name, std::wstring_view component);
