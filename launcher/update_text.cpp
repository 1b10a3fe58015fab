/*
 * Builds the text of the update question from raw release notes, and reads and judges the time
 * stamp that spaces automatic checks. offerText calls releaseNotesText, which splits the notes,
 * strips each line, picks a section, joins the lines again and only then cuts to length.
 * lastCheckText and lastCheckTime are a pair: the number one writes is the number the other reads,
 * and checkIsDue takes 0 to mean no usable stamp. Nothing is kept between calls.
 */
#include "update_text.h"

#include "text_utf.h"

#include <limits>
#include <vector>

namespace {

constexpr std::uint64_t kMiB = 1048576;

// Text without a line feed gives one element, and a trailing line feed gives an empty last one,
// which joinNoteLines drops again.
std::vector<std::string> splitAtLineFeeds(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// Blank lines at either end vanish: "", "a", "", "", "b", "" becomes "a\n\nb".
std::string joinNoteLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!line.empty()) {
      text += line + '\n';
    } else if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\n\n") != 0)) {
      text += '\n';  // runs of blank lines collapse to one
    }
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::string stripMarkdown(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '*' && i + 1 < line.size() && line[i + 1] == '*') {
      ++i;
      continue;
    }
    if (c == '`') continue;
    if (c == '[' && i + 1 < line.size()) {
      // A bracket counts as a link only when "](" and a ")" after it both exist; otherwise it is
      // kept as an ordinary character.
      const std::size_t middle = line.find("](", i);
      const std::size_t close = middle == std::string::npos ? std::string::npos : line.find(')', middle);
      if (close != std::string::npos) {
        out.append(line, i + 1, middle - i - 1);
        i = close;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string releaseNotesText(const std::string& notes, std::size_t limit) {
  std::vector<std::string> all, section;
  bool found = false, open = false;
  for (std::string line : splitAtLineFeeds(notes)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line[0] == '#') {
      // Only the first matching heading opens the section; a second one with "new" finds found
      // already set and closes it.
      if (!found && toLower(line).find("new") != std::string::npos) {
        found = open = true;
        continue;  // the heading itself is not shown
      }
      open = false;                                 // any later heading closes the section
      line.erase(0, line.find_first_not_of("# "));  // all of it when only marks
    }
    const std::string kept = stripMarkdown(line);
    all.push_back(kept);
    if (open) section.push_back(kept);
  }
  std::string text = joinNoteLines(found ? section : all);
  if (text.size() <= limit) return text;
  // The text is longer than limit here, so limit is a valid index and a space exactly there still
  // leaves limit bytes.
  std::size_t cut = text.find_last_of(" \n", limit);
  if (cut == std::string::npos || cut == 0) cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

std::uint64_t mibRoundedUp(std::uint64_t bytes) { return bytes / kMiB + (bytes % kMiB != 0); }

std::string offerText(const update::Release& release, const std::string& installedVersion) {
  std::string text = "Vantor Deveda " + release.version + " is out. You have " + installedVersion + ".\n\n";
  const std::string notes = releaseNotesText(release.notes, 900);
  if (!notes.empty()) text += "What is new:\n" + notes + "\n\n";
  text += "Updating downloads ";
  text += release.size != 0 ? "about " + std::to_string(mibRoundedUp(release.size)) + " MB" : "the new version";
  text +=
      " and then REBUILDS THE GAME from your disc image. That takes a few minutes and shows its progress. Your "
      "saves, settings, texture packs and HD movies are kept.\n\nUpdate now?";
  return text;
}

std::string lastCheckText(std::int64_t now) { return std::to_string(now) + "\r\n"; }

std::int64_t lastCheckTime(const std::string& stamp) {
  std::size_t i = 0;
  const bool negative = !stamp.empty() && stamp[0] == '-';
  if (negative) ++i;
  std::int64_t value = 0;
  bool digits = false;
  for (; i < stamp.size() && stamp[i] >= '0' && stamp[i] <= '9'; ++i) {
    const int digit = stamp[i] - '0';
    // Tested before multiplying, because signed overflow is undefined. After 922337203685477580 a
    // digit 7 still fits (the 64-bit maximum), while a digit 8 lowers the bound to ...579 and
    // gives 0.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
    digits = true;
  }
  if (!digits) return 0;
  return negative ? -value : value;
}

bool checkIsDue(std::int64_t stamp, std::int64_t now) {
  // The first two tests also keep the subtraction from overflowing. With stamp 1000, a check is
  // not due at 87399 and is due at 87400.
  return !(stamp > 0 && now >= stamp && now - stamp < kCheckInterval);
}

bool updateCheckValueEnabled(const std::string& value) {
  return value != "0" && value != "off" && value != "false" && value != "no";
}
