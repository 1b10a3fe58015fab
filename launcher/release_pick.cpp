/*
 * Turns the JSON text of a releases list into the one release to offer. pickRelease walks the
 * array, skips drafts and tags without a leading number, and keeps the highest version that has a
 * qualifying asset. Versions are compared group by group as numbers, so the order of the list
 * matters only between equal versions, where the earlier entry stays.
 */
#include "release_pick.h"

#include "json_reader.h"
#include "text_utf.h"

#include <algorithm>

namespace {

// Low enough that one more digit cannot overflow an int: 99999999 * 10 + 9 is 999999999.
constexpr int kGroupCap = 99999999;
constexpr char kInstallerPrefix[] = "Vantor-Deveda-Setup-";
constexpr char kDigestPrefix[] = "sha256:";
constexpr std::size_t kDigestLength = 7 + 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string withoutLeadingV(const std::string& tag) {
  return !tag.empty() && (tag[0] == 'v' || tag[0] == 'V') ? tag.substr(1) : tag;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The prefix must match in exact case, while extension and digest may use either. Slashes and
// colons are refused so that the name stays a plain file name without folder or drive.
bool qualifies(const JsonValue& asset) {
  const std::string name = asset.stringMember("name");
  if (name.rfind(kInstallerPrefix, 0) != 0) return false;
  if (!endsWith(toLower(name), ".exe")) return false;
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  const std::string digest = toLower(asset.stringMember("digest"));
  return digest.size() == kDigestLength && digest.rfind(kDigestPrefix, 0) == 0;
}

}  // namespace

std::vector<int> parseVersion(const std::string& version) {
  std::vector<int> groups;
  std::size_t i = !version.empty() && (version[0] == 'v' || version[0] == 'V') ? 1 : 0;
  while (i < version.size() && isDigit(version[i])) {
    int number = 0;
    for (; i < version.size() && isDigit(version[i]); ++i)
      number = std::min(number * 10 + (version[i] - '0'), kGroupCap);
    groups.push_back(number);
    // A dot is passed only when something follows it: "1.2." gives 1, 2, and "1..2" stops after 1.
    if (i + 1 < version.size() && version[i] == '.')
      ++i;
    else
      break;
  }
  return groups;
}

// Text after the numbers does not count, so "1.2.3-rc1" equals "1.2.3", and "1.10" is above "1.9".
int compareVersions(const std::string& a, const std::string& b) {
  const std::vector<int> left = parseVersion(a), right = parseVersion(b);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const int l = i < left.size() ? left[i] : 0;
    const int r = i < right.size() ? right[i] : 0;
    if (l != r) return l < r ? -1 : 1;
  }
  return 0;
}

std::uint64_t assetSize(double number) {
  // 2^64 is the first double that does not fit; NaN fails both tests.
  constexpr double kLimit = 18446744073709551616.0;
  // This check must precede the cast, because converting a double outside the integer's range is
  // undefined.
  if (!(number > 0) || !(number < kLimit)) return 0;
  return static_cast<std::uint64_t>(number);
}

bool pickRelease(const std::string& json, update::Release& release) {
  JsonValue root;
  if (!parseJsonDocument(json, root) || root.kind != JsonValue::Kind::Array) return false;
  bool chosen = false;
  for (const JsonValue& entry : root.items) {
    std::string tag = entry.stringMember("tag_name");
    const JsonValue* draft = entry.member("draft");
    if (draft && draft->kind == JsonValue::Kind::Bool && draft->flag) continue;
    if (parseVersion(tag).empty()) continue;
    tag = withoutLeadingV(tag);
    const JsonValue* assets = entry.member("assets");
    if (!assets) continue;
    // release.version is read only once something was chosen; before that it is still the
    // caller's.
    if (chosen && compareVersions(tag, release.version) <= 0) continue;
    for (const JsonValue& asset : assets->items) {
      if (!qualifies(asset)) continue;
      // Clears what an earlier choice left, such as a size that this asset may not state.
      release = update::Release{};
      release.version = tag;
      release.notes = entry.stringMember("body");
      release.installerUrl = asset.stringMember("browser_download_url");
      release.assetName = asset.stringMember("name");
      // qualifies has already checked the length and the prefix, so cutting 7 characters leaves
      // exactly 64.
      release.sha256 = toLower(asset.stringMember("digest")).substr(7);
      const JsonValue* size = asset.member("size");
      if (size && size->kind == JsonValue::Kind::Number) release.size = assetSize(size->number);
      chosen = true;
      break;
    }
  }
  return chosen;
}
