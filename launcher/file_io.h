// Whole-file reads and writes for the launcher's small files (settings,
// markers, JSON, payload identity).
#pragma once

#include <string>

// The file's bytes; empty when it is missing, unopenable or empty.
std::string readFile(const std::wstring& path);

// Replaces the file with exactly these bytes; true when it was opened and
// every byte was written without a stream failure.
bool writeFile(const std::wstring& path, const std::string& bytes);
