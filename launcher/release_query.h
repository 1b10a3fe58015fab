// Asks the releases service for the newest release with an installer. The
// query runs on a detached thread and is waited for at most a time-out,
// however the network behaves.
#pragma once

#include <string>

#include "release_pick.h"

// The releases list read is capped: a longer answer is refused.
constexpr unsigned long long kReleaseListLimit = 4ull << 20;

// True with the chosen release; false with the reason in `error` (UTF-8).
// Writes "last-check.txt" first, whatever the outcome. VANTOR_UPDATE_URL
// (1 to 1023 characters) replaces the query address.
bool askForRelease(update::Release& release, int timeoutMs, std::string& error);

// The built-in query address of these settings' repository.
std::wstring builtInQueryUrl();
