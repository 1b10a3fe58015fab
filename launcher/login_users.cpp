/*
 * Scans the text line by line, remembering the last account id seen so that a mark further down
 * can be tied to it.
 */
#include "login_users.h"

#include "vdf.h"

#include <sstream>

std::optional<uint64_t> mostRecentSteamAccount(const std::string& loginUsers) {
  std::istringstream lines(loginUsers);
  std::string line;
  std::optional<uint64_t> current, mostRecent;
  size_t idCount = 0;
  while (std::getline(lines, line)) {
    std::string stripped;
    for (char c : line)
      if (c != '\t' && c != '\r' && c != ' ' && c != '"') stripped += c;
    bool digits = stripped.size() == 17;
    for (char c : stripped) digits = digits && c >= '0' && c <= '9';
    if (digits) {
      current = std::stoull(stripped);
      ++idCount;
    } else if (current && equalIgnoringAsciiCase(stripped, "MostRecent1")) {
      mostRecent = current;
    }
  }
  // With two or more ids and no mark there is no way to choose, so nothing is returned.
  if (!mostRecent && idCount == 1) mostRecent = current;
  if (!mostRecent) return std::nullopt;
  // The id 76561197960265733 gives 5.
  return *mostRecent - kSteamIdBase;
}
