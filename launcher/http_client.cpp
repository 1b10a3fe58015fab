/*
 * Fetches a URL over WinHTTP with a blocking GET and streams the body to a file in chunks.
 * httpDownload splits the address, opens session, connection and request in that order, accepts
 * only status 200, then loops over reads while watching the size limit and the shared stop flag.
 * Success is reported only after the length was compared with the announced one and the file was
 * closed without error. Each failure returns false with a sentence in `error`; once the file has
 * been opened, a failure leaves the partial file in place.
 */
#include "http_client.h"

#include "launcher_version.h"
#include "progress_state.h"
#include "text_utf.h"

#include <windows.h>
#include <winhttp.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr DWORD kHostChars = 256;
constexpr DWORD kPathChars = 2048;
constexpr DWORD kChunk = 65536;

struct CrackedUrl {
  INTERNET_SCHEME scheme = INTERNET_SCHEME_HTTP;
  INTERNET_PORT port = 0;
  wchar_t host[kHostChars] = {};
  wchar_t path[kPathChars] = {};  // path with its query string
};

bool crack(const std::wstring& url, CrackedUrl& out) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // The lengths passed in are the buffer sizes in characters; a host or path that does not fit
  // makes the call fail instead of being cut.
  parts.lpszHostName = out.host;
  parts.dwHostNameLength = kHostChars;
  parts.lpszUrlPath = out.path;
  parts.dwUrlPathLength = kPathChars;
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return false;
  // `out.scheme` and `out.port` are set only for an accepted scheme.
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
  out.scheme = parts.nScheme;
  out.port = parts.nPort;
  return true;
}

// One WinHTTP handle, closed when it goes out of scope. Declared session,
// connection, request, they close in the order request, connection, session.
class Handle {
 public:
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  // Takes ownership but does not close a handle already held, so call it only on an empty Handle.
  void reset(HINTERNET handle) { handle_ = handle; }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_ = nullptr;
};

// Reads the code at once: closing a handle overwrites it.
bool connectionFailed(std::string& error) {
  error = "no connection (Windows error " + std::to_string(GetLastError()) + ")";
  return false;
}

// The Content-Length header as a number; 0 means missing or unusable, and the caller then skips
// both progress and the completeness check. Read as text because the numeric query yields only 32
// bits, too few for bodies of 4 GiB and more.
std::uint64_t announcedLength(HINTERNET request) {
  wchar_t text[32] = {};
  // WinHTTP counts this buffer in bytes, not characters.
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return 0;
  std::uint64_t length = 0;
  const wchar_t* c = text;
  if (!*c) return 0;
  for (; *c; ++c) {
    if (*c < L'0' || *c > L'9') return 0;
    const unsigned digit = *c - L'0';
    // Tests before multiplying, so the sum cannot wrap: after 1844674407370955161 a digit 5 still
    // gives exactly UINT64_MAX, while a 6 is refused.
    if (length > (UINT64_MAX - digit) / 10) return 0;  // unreadable
    length = length * 10 + digit;
  }
  return length;
}

}  // namespace

// Leaves `parts` untouched when the address is refused.
bool splitUrl(const std::wstring& url, UrlParts& parts) {
  CrackedUrl cracked;
  if (!crack(url, cracked)) return false;
  parts.https = cracked.scheme == INTERNET_SCHEME_HTTPS;
  parts.host = toUtf8(cracked.host);
  return true;
}

bool httpDownload(const std::wstring& url, const std::wstring& destination, const DownloadProgress& progress,
                  std::string& error, std::uint32_t timeoutMs, std::uint64_t maxBytes) {
  CrackedUrl cracked;
  if (!crack(url, cracked)) {
    error = "bad download address";
    return false;
  }

  static const std::wstring agent = L"Vantor-Deveda-Launcher/" + fromUtf8(kLauncherVersion);
  Handle session, connection, request;
  // Automatic proxy detection is unknown to Windows before 8.1, where the call fails; the older
  // default proxy setting is then tried.
  session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session)
    session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return connectionFailed(error);
  if (timeoutMs != 0) {
    const int t = static_cast<int>(timeoutMs);
    // The four values limit resolving, connecting, sending and receiving separately, so the whole
    // download may take longer. With 0, WinHTTP's defaults stay.
    WinHttpSetTimeouts(session.get(), t, t, t, t);
  }

  connection.reset(WinHttpConnect(session.get(), cracked.host, cracked.port, 0));
  if (!connection) return connectionFailed(error);
  // TLS is switched on by this flag alone; the port number does not imply it.
  const DWORD secure = cracked.scheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  request.reset(WinHttpOpenRequest(connection.get(), L"GET", cracked.path, nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
  if (!request) return connectionFailed(error);
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return connectionFailed(error);
  if (!WinHttpReceiveResponse(request.get(), nullptr)) return connectionFailed(error);

  DWORD status = 0;
  DWORD statusSize = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX))
    status = 0;
  // A failed status query counts as 0 and is refused here too, before the destination is touched.
  if (status != 200) {
    error = "the server answered " + std::to_string(status);
    return false;
  }
  const std::uint64_t announced = announcedLength(request.get());

  // A stream that failed to open is caught when the body is complete.
  std::ofstream out(std::filesystem::path(destination), std::ios::binary | std::ios::trunc);
  std::vector<char> buffer(kChunk, '\0');
  const std::atomic<bool>& stop = progressState().stop;
  if (stop.load()) {
    error = "stopped";
    return false;
  }
  std::uint64_t received = 0;
  for (;;) {
    DWORD got = 0;
    // Blocks until data arrives, so a stop request takes effect only after the current read
    // returns.
    if (!WinHttpReadData(request.get(), buffer.data(), kChunk, &got)) {
      error = "the download broke off (Windows error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    if (got == 0) break;
    // `received` never exceeds `maxBytes` here, so the subtraction cannot wrap. With a limit of
    // 100000 and 65536 received, 34464 more bytes pass and 34465 are refused, before they are
    // written.
    if (maxBytes != 0 && got > maxBytes - received) {
      error = "the answer is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    out.write(buffer.data(), got);
    received += got;
    // Without an announced length there is no total to divide by, so no progress is reported.
    if (announced != 0) progress(static_cast<double>(received) / static_cast<double>(announced));
    if (stop.load()) {
      error = "stopped";
      return false;
    }
  }
  // Some HTTP stacks end a body that was cut short as if it were complete:
  // a body shorter than its announced length is a broken download.
  if (announced != 0 && received < announced) {
    error = "the download broke off after " + std::to_string(received) + " of " + std::to_string(announced) + " bytes";
    return false;
  }
  // Bytes still buffered are written at close; a full disk must not pass.
  out.close();
  if (out.fail()) {
    error = "could not write " + toUtf8(destination);
    return false;
  }
  return true;
}
