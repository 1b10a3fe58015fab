#pragma once
// The step functions of the build's step table, and the tidy-up after the
// last step. Each takes the empty error text and returns success.
#include <string>

bool stepDisc(std::string& error);       // disc_check.cpp
bool stepTools(std::string& error);
bool stepFunctions(std::string& error);
bool stepDozoviile(std::string& error);
bool stepOverlays(std::string& error);
bool stepConfigure(std::string& error);
bool stepBuild(std::string& error);
bool stepInstall(std::string& error);

// Deletes the work folders of a finished build; the markers stay.
void tidyWorkFiles();
