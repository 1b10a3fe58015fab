/*
 * Fetches the releases list within a bounded wait and returns the release chosen from it.
 * askForRelease settles the address, then starts a detached thread that downloads the list to a
 * temporary file, runs pickRelease on it and raises a flag. The caller polls that flag, copies the
 * result and accepts it only after its installer address passes the check.
 */
#include "release_query.h"

#include "build_settings.h"
#include "file_io.h"
#include "http_client.h"
#include "launcher_paths.h"
#include "text_utf.h"
#include "update_check.h"
#include "url_rules.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

constexpr DWORD kOverrideChars = 1024;
constexpr int kPollMs = 20;

// Shared by the caller and the query thread; whichever lets go last frees it.
struct Asked {
  // Hands the other fields over without a lock: the thread writes them before setting this, and
  // the caller reads them only after seeing it true.
  std::atomic<bool> done{false};
  bool found = false;
  std::string error;
  update::Release release;
};

// Takes its arguments by value because the thread can outlive a caller that timed out.
void releaseQueryThread(std::shared_ptr<Asked> asked, std::wstring url, std::wstring file, int timeoutMs) {
  if (httpDownload(
          url, file, [](double) {}, asked->error, static_cast<std::uint32_t>(timeoutMs), kReleaseListLimit)) {
    asked->found = pickRelease(readFile(file), asked->release);
    if (!asked->found) asked->error = "no release with an installer was found";
  }
  // The error code overload keeps a failed delete from throwing out of the thread, which would end
  // the process.
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(file), ignored);
  asked->done.exchange(true);
}

// The replacing address, or empty when VANTOR_UPDATE_URL is unset, empty
// or too long.
std::wstring overrideUrl() {
  wchar_t value[kOverrideChars] = {};
  const DWORD length = GetEnvironmentVariableW(L"VANTOR_UPDATE_URL", value, kOverrideChars);
  // When the buffer is too small the call returns the size needed, so 1024 or more means the value
  // did not fit.
  return length >= 1 && length < kOverrideChars ? std::wstring(value, length) : std::wstring();
}

}  // namespace

std::wstring builtInQueryUrl() {
  const BuildSettings& s = buildSettings();
  return fromUtf8(std::string("https://") + s.releasesHost + "/repos/" + s.releasesOwner + "/" + s.releasesRepository +
                  "/releases?per_page=20");
}

bool askForRelease(update::Release& release, int timeoutMs, std::string& error) {
  writeLastCheck();
  const std::wstring override = overrideUrl();
  const std::wstring url = override.empty() ? builtInQueryUrl() : override;

  // A replaced address lifts the download-prefix rule only when it is on
  // this PC; elsewhere it must at least use https.
  bool prefixRule = true;
  UrlParts queryParts;
  if (!override.empty() && splitUrl(override, queryParts)) {
    error = queryAddressProblem(toUtf8(override), queryParts);
    if (!error.empty()) return false;
    prefixRule = !isLoopbackHost(queryParts.host);
  }

  // The process id keeps two running launchers from writing the same file.
  const std::wstring file = joinPath(updatesDir(), L"releases-" + std::to_wstring(GetCurrentProcessId()) + L".json");
  auto asked = std::make_shared<Asked>();
  try {
    std::thread(releaseQueryThread, asked, url, file, timeoutMs).detach();
  } catch (const std::system_error&) {
    error = "could not start the release query";
    return false;
  }

  // Waits in whole steps: a time-out of 50 sleeps three times, about 60 ms.
  for (int waited = 0; waited < timeoutMs && !asked->done.load(); waited += kPollMs) Sleep(kPollMs);
  if (!asked->done.load()) {
    error = "GitHub did not answer in time";
    return false;
  }
  if (!asked->found) {
    error = asked->error;
    return false;
  }
  // Copied before the address check, so a false return can still leave release filled; callers
  // must go by the return value.
  release = asked->release;
  UrlParts installerParts;
  const bool split = splitUrl(fromUtf8(release.installerUrl), installerParts);
  error = installerAddressProblem(release.installerUrl, split ? std::optional(installerParts) : std::nullopt,
                                  prefixRule, buildSettings().downloadPrefix);
  return error.empty();
}
