// Which addresses the update check may talk to. The query address and the
// installer's address must use https unless they are on this PC (the
// loopback interface); the installer must come from the built-in download
// prefix unless the query address itself was replaced by one on this PC.
// Free of platform headers; the parts come from the HTTP client's own
// splitting, so the rules judge the host that is really connected to.
#pragma once

#include <optional>
#include <string>

struct UrlParts {
  bool https = false;
  std::string host;  // as the URL names it; IPv6 in brackets or not
};

// "localhost", 127.x.y.z written as four decimal numbers, and ::1.
bool isLoopbackHost(const std::string& host);

// Empty when the replaced query address may be used, else the reason.
std::string queryAddressProblem(const std::string& url, const UrlParts& parts);

// Empty when the installer address may be used, else the error text:
// "the release points to another site: " + url when it lies outside the
// download prefix (while `prefixRule` holds) or cannot be split at all
// (`parts` empty), "the release's installer is not offered over https: " +
// url when it uses plain http to a host not on this PC. `prefixRule` is
// false only when the query address was replaced by one on the loopback
// interface.
std::string installerAddressProblem(const std::string& url, const std::optional<UrlParts>& parts, bool prefixRule,
                                    const std::string& downloadPrefix);
