#pragma once
// The texts that the progress window shows, built from the shared record.
#include <deque>
#include <string>

// A log line longer than this many bytes is shown cut, followed by "...".
constexpr std::size_t kWindowLineBytes = 300;

std::string windowLogLine(const std::string& entry);
// The log ring as the window's log text: entries oldest first, "\r\n" between
// them, no line end after the last.
std::wstring windowLogText(const std::deque<std::string>& ring);

std::wstring timeLabelText(bool updateMode, double seconds);
std::wstring builtStatusText(double seconds);
// The failure box after a build run, and after an update run.
std::wstring buildFailedText(const std::string& error, const std::wstring& logPath, const std::string& failedStep);
std::wstring updateFailedText(const std::string& error, const std::string& releasePage);
std::wstring stopQuestionText(bool updateMode);
