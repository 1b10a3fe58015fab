// Puts the built game in place: the executable with its .pdb, every DLL of
// the build folder and the two resource folders go into the launcher
// folder, which is also the game's folder.
#pragma once

#include <string>

// Copies when the destination is missing or older than the source; a
// destination as new or newer is left alone and counts as success.
bool copyIntoGameFolder(const std::wstring& source, const std::wstring& destination, std::string& error);
