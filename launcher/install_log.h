// The install log "install.log" in the launcher folder: appended to, never
// rewritten. Each process that opens it writes one run header; each logged
// text is one entry ending in "\n". The last 14 entries also go to the
// progress window's log ring.
#pragma once

#include <ctime>
#include <deque>
#include <string>

void openLog();                         // once per process; later calls do nothing
void logLine(const std::string& text);  // file (when open), ring, window
void flushLog();
void closeLog();  // at the end of the process

// "\n##### Vantor Deveda launcher <version>, YYYY-MM-DD hh:mm:ss\nFolder: <folder>\n"
std::string runHeader(const char* version, const std::tm& local, const std::wstring& folder);

// Appends and drops the oldest entries beyond kLogRingLines.
void appendToRing(std::deque<std::string>& ring, std::string text);
