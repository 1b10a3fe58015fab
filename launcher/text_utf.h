// Text helpers shared by the whole launcher. Window texts and paths are
// UTF-16; files, logs, JSON, settings and error sentences are UTF-8, and
// toUtf8/fromUtf8 are the only bridge between the two.
#pragma once

#include <string>

// UTF-16 -> UTF-8 and back with the system conversion; invalid input is
// converted the way the system does by default, never rejected.
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

// Drops trailing CR, LF, blanks and tabs and leading blanks and tabs
// (a leading CR or LF is kept).
std::string trim(std::string text);

// ASCII A-Z to a-z; every other byte, UTF-8 included, is left alone.
std::string toLower(std::string text);

// Seconds as "m:ss", rounded to the nearest second; minutes are unbounded.
std::wstring formatMinutes(double seconds);
