#include "url_rules.h"

#include "text_utf.h"

namespace {

// Four dot-separated decimal numbers without leading zeros, each up to 255,
// the first 127. Shorter, octal-looking or hexadecimal forms are not taken
// as local: resolvers read them in different ways.
bool isLoopbackIpv4(const std::string& host) {
  int parts = 0;
  std::size_t i = 0;
  int first = -1;
  while (i <= host.size()) {
    std::size_t digits = 0;
    int value = 0;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && digits < 4) {
      value = value * 10 + (host[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (digits > 1 && host[i - digits] == '0') return false;
    if (parts == 0) first = value;
    ++parts;
    if (i == host.size()) break;
    if (host[i] != '.') return false;
    ++i;
  }
  return parts == 4 && first == 127;
}

}  // namespace

bool isLoopbackHost(const std::string& host) {
  const std::string lower = toLower(host);
  return lower == "localhost" || lower == "::1" || lower == "[::1]" || isLoopbackIpv4(lower);
}

std::string queryAddressProblem(const std::string& url, const UrlParts& parts) {
  if (parts.https || isLoopbackHost(parts.host)) return {};
  return "the update address must use https (plain http only on this PC): " + url;
}

std::string installerAddressProblem(const std::string& url, const std::optional<UrlParts>& parts, bool prefixRule,
                                    const std::string& downloadPrefix) {
  // An address that cannot be split names no site the launcher downloads from.
  if ((prefixRule && url.compare(0, downloadPrefix.size(), downloadPrefix) != 0) || !parts)
    return "the release points to another site: " + url;
  if (!parts->https && !isLoopbackHost(parts->host)) return "the release's installer is not offered over https: " + url;
  return {};
}
