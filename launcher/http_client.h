// The launcher's one network operation: a GET of an http or https address
// whose body is streamed into a file, with progress, the stop flag of the
// progress record and an optional time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "url_rules.h"

// Receives the fraction of the body received (only when its length was
// announced).
using DownloadProgress = std::function<void(double fraction)>;

// True when the whole body came with status 200 and was written. On failure
// `error` gets an English text (UTF-8): "bad download address", "no
// connection (Windows error N)", "the server answered N", "the download
// broke off (...)", "could not write PATH", "stopped", or, with a limit,
// "the answer is larger than N bytes". The file is created only after a 200
// answer and left as it is on a later failure: callers download into
// temporary names and delete them.
// timeoutMs 0 keeps the system's time-outs; maxBytes 0 sets no limit.
bool httpDownload(const std::wstring& url, const std::wstring& destination, const DownloadProgress& progress,
                  std::string& error, std::uint32_t timeoutMs, std::uint64_t maxBytes = 0);

// Splits an http or https address the way httpDownload does; false for
// anything else.
bool splitUrl(const std::wstring& url, UrlParts& parts);
