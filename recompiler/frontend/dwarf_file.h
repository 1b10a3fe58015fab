#pragma once

#include <string>

// The DWARF reader takes an open file descriptor of the C runtime; these
// two calls are the only place that opens and closes it, so each platform
// keeps its own flags (binary mode, sharing) in one file.

// Opens the file read-only in binary mode, letting others read and write
// it meanwhile. -1 when it cannot be opened.
int openDwarfFile(const std::string& path);
void closeDwarfFile(int descriptor);
