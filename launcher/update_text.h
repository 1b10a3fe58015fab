// The texts and small rules of the update check that need no platform:
// the offer with its release notes, the daily stamp, and the sizes shown.
// All text UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "release_pick.h"

// One line without inline Markdown: "**" and "`" dropped, [text](link) as text.
std::string stripMarkdown(const std::string& line);

// Release notes as plain text: the section under the first heading that
// mentions "new" when there is one, else everything; at most `limit` bytes
// plus "..." (cut at a space or line end, never inside a UTF-8 character).
std::string releaseNotesText(const std::string& notes, std::size_t limit);

// A size in whole MiB, rounded up, without overflowing near 2^64.
std::uint64_t mibRoundedUp(std::uint64_t bytes);

// The question of the update offer.
std::string offerText(const update::Release& release, const std::string& installedVersion);

// "last-check.txt": the Unix time in decimal and CR LF.
std::string lastCheckText(std::int64_t now);
// The leading decimal number of the stamp (with '-' when negative); 0 when
// there is none or it does not fit.
std::int64_t lastCheckTime(const std::string& stamp);
// An automatic check waits for a day after the last one, unless the stamp
// is missing, not positive or in the future.
constexpr std::int64_t kCheckInterval = 86400;
bool checkIsDue(std::int64_t stamp, std::int64_t now);

// "update_check=" switches the automatic check off with "0", "off", "false"
// or "no" (exact case); `value` is the trimmed text after the key.
bool updateCheckValueEnabled(const std::string& value);
