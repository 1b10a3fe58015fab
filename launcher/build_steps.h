#pragma once
// The step functions of the build's step table, and the tidy-up after the
// last step. Each takes the empty error text and returns success.
#include <string>
#include <vector>

bool stepDisc(std::string& error);  // disc_check.cpp
bool stepTools(std::string& error);
bool stepFunctions(std::string& error);
bool stepDozoviile(std::string& error);
bool stepOverlays(std::string& error);
bool stepConfigure(std::string& error);
bool stepBuild(std::string& error);
bool stepInstall(std::string& error);

// Deletes the work folders of a finished build; the markers stay.
void tidyWorkFiles();

// The sixteen arguments of the CMake configuration: path values of the
// definitions with forward slashes, the -S and -B folders as they are.
std::vector<std::wstring> configureArguments();
