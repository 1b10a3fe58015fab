// Choosing the release to offer from the releases list: the newest release
// that is not a draft and carries an installer with a SHA-256 digest.
// Free of platform headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace update {

// One release as the releases service describes it (all text UTF-8).
struct Release {
  std::string version;       // the tag without one leading 'v' or 'V'
  std::string notes;         // the release's "body" (Markdown)
  std::string installerUrl;  // the asset's "browser_download_url"
  std::string assetName;     // the installer's file name
  std::string sha256;        // 64 characters, lower case, without "sha256:"
  std::uint64_t size = 0;    // bytes; 0 when absent, not a number, not above 0 or too large
};

}  // namespace update

// The numeric groups of a version text: "v1.2.3" and "1.2.3-rc1" give 1, 2, 3;
// a group is capped at 99999999.
std::vector<int> parseVersion(const std::string& version);
// -1, 0 or 1; missing groups count as 0, so "1.2" equals "1.2.0".
int compareVersions(const std::string& a, const std::string& b);

// An asset "size" as a byte count: a number above 0 that fits in 64 bits,
// truncated; 0 for anything else (1e30, infinity and NaN included).
std::uint64_t assetSize(double number);

// True when a release was chosen from the JSON text, then filled in.
bool pickRelease(const std::string& json, update::Release& release);
